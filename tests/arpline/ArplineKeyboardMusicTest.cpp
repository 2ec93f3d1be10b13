// Nalto Arpline under a pianist's hands: the pieces of KeyboardMusic.h played into the library as
// a host delivers them (every message at its own sample, the host's calls split there, blocks of
// 512 samples) against a gate of sixteenth notes that starts once the first keys are down, in
// Up, Down and Random1. What a musician hears must hold all through each piece:
// - no silent step: every gate that is high while the arpeggio holds keys starts one note, at its
//   rise, or at the sample of the press when the keys came while it was high;
// - every held key plays in every pass, and every pass is marked: while the arpeggio holds the
//   same keys, any run of as many steps as keys held (from the first step on) plays each key once
//   (Up, Down) and marks exactly one pass on "Pulse Out" (Random1 too);
// - every note a step starts ends at the gate's fall or, switched off, at the first message;
// - switched off and on with keys down nothing is lost: every message while off goes through,
//   the end of every note that went through follows when its key is let go, and no step's note
//   starts or ends on a key that went through while the player holds it.
// The arpeggio holds the keys struck while on and not let go since; a message while off empties
// it. Keys struck while off sound as they went through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ArplineHost.h"
#include "KeyboardMusic.h"

namespace arpline_test {
namespace {

using nalto::host::HostInstance;
using nalto::host::SentMessage;
using Keys = std::multiset<int32_t>;
using MusicCase = std::tuple<Piece, int16_t>;  // a piece and the order it is played in

constexpr int32_t kBlock = 512;
constexpr int64_t kGatePeriod = kBeat / 4;
constexpr int64_t kGateHigh = kGatePeriod / 2;
constexpr float kGateLevel = 0.5f;  // a clock's high level

bool gateHigh(int64_t clock) { return clock >= kGatePeriod && clock % kGatePeriod < kGateHigh; }

int32_t kindOf(int32_t message) { return message & 0xF0; }
int32_t keyOf(int32_t message) { return (message >> 8) & 0xFF; }
int32_t secondOf(int32_t message) { return (message >> 16) & 0xFF; }
bool pressesKey(int32_t message) { return kindOf(message) == 0x90 && secondOf(message) > 0; }
bool releasesKey(int32_t message) {
  return kindOf(message) == 0x80 || (kindOf(message) == 0x90 && secondOf(message) == 0);
}
// The pianist never presses with velocity 100 nor ends a note with a note-on.
bool isStepNote(int32_t message) {
  return kindOf(message) == 0x90 && (secondOf(message) == kStepVelocity || secondOf(message) == 0);
}

// What the arpeggio and the pass-through must do, from the pianist's messages alone.
struct Expected {
  std::vector<std::pair<int64_t, Keys>> held;  // the keys the arpeggio holds from each clock on
  std::vector<int64_t> offMessages;            // clocks of the messages that find the switch off
  std::vector<SentMessage> passed;             // what goes through, in order
  struct PassedNote {
    int32_t key;
    int64_t from, to;  // its start and end as they went through
  };
  std::vector<PassedNote> passedNotes;

  Keys heldAt(int64_t clock) const {  // messages at a sample come before it
    const auto after = std::upper_bound(
        held.begin(), held.end(), clock,
        [](int64_t c, const std::pair<int64_t, Keys>& entry) { return c < entry.first; });
    return std::prev(after)->second;
  }
};

Expected expect(const std::vector<TimedInput>& inputs) {
  Expected e;
  Keys held;
  std::map<int32_t, int64_t> sounding;  // key → start of a note that went through
  int32_t onOff = 1;
  e.held.push_back({INT64_MIN, held});
  for (const TimedInput& in : inputs) {
    if (in.kind == TimedInput::Switch) {
      onOff = in.value;
      continue;
    }
    const int32_t key = keyOf(in.value);
    const auto clock = static_cast<int32_t>(in.clock);
    const bool endsPassed = releasesKey(in.value) && sounding.count(key) > 0;
    if (onOff == 0 || endsPassed) e.passed.push_back({MidiOut, in.value, clock});
    if (endsPassed) {
      e.passedNotes.push_back({key, sounding[key], in.clock});
      sounding.erase(key);
    }
    if (onOff == 0) {
      held.clear();
      e.offMessages.push_back(in.clock);
      if (pressesKey(in.value)) sounding[key] = in.clock;
    } else if (pressesKey(in.value)) {
      EXPECT_EQ(held.count(key), 0u) << "the music strikes a key that is down at " << clock;
      held.insert(key);
    } else if (releasesKey(in.value) && held.count(key) > 0) {
      held.erase(held.find(key));
    }
    e.held.push_back({in.clock, held});
  }
  EXPECT_TRUE(sounding.empty()) << "every key is let go by the end";
  return e;
}

// One step as it must be: where its note starts and ends, the keys held then.
struct StepPlan {
  int64_t period;  // number of the gate pulse it runs in
  int64_t start, end, fall;
  Keys atStart, atFall;
};

std::vector<StepPlan> stepsOf(const Expected& e, int64_t length) {
  std::vector<StepPlan> steps;
  for (int64_t period = 1; (period + 1) * kGatePeriod <= length; ++period) {
    const int64_t rise = period * kGatePeriod;
    const int64_t fall = rise + kGateHigh;
    int64_t start = rise;
    // A gate that rose while the arpeggio held nothing starts its step at the first press.
    for (auto it = e.held.begin(); e.heldAt(start).empty() && it != e.held.end(); ++it) {
      if (it->first > start && it->first < fall) start = it->first;
    }
    if (e.heldAt(start).empty()) continue;
    const auto off = std::upper_bound(e.offMessages.begin(), e.offMessages.end(), start);
    const int64_t end = off != e.offMessages.end() && *off < fall ? *off : fall;
    steps.push_back({period, start, end, fall, e.heldAt(start), e.heldAt(fall)});
  }
  return steps;
}

struct Render {
  std::vector<SentMessage> out;  // "MIDI Out", in the order sent
  std::vector<float> pulse;      // "Pulse Out", sample by sample
};

class ArplineKeyboardMusic : public ArplineTest, public testing::WithParamInterface<MusicCase> {
 protected:
  Render play(const std::vector<TimedInput>& inputs, int64_t length) {
    Render render;
    size_t next = 0;
    for (int64_t block = 0; block < length; block += kBlock) {
      float* gate = host.buffer(Gate);
      for (int32_t i = 0; i < kBlock; ++i) gate[i] = gateHigh(block + i) ? kGateLevel : 0.0f;
      host.setBlockStartClock(static_cast<int32_t>(block));
      host.clearLog();
      for (int64_t clock = block; clock < block + kBlock;) {
        for (; next < inputs.size() && inputs[next].clock <= clock; ++next) deliver(inputs[next]);
        int64_t until = block + kBlock;
        if (next < inputs.size()) until = std::min(until, inputs[next].clock);
        host.process(static_cast<int32_t>(clock - block), static_cast<int32_t>(until - clock));
        clock = until;
      }
      const std::vector<SentMessage> sent = host.midiSent();
      render.out.insert(render.out.end(), sent.begin(), sent.end());
      const float* pulse = host.pin(PulseOut).samples;
      render.pulse.insert(render.pulse.end(), pulse, pulse + kBlock);
    }
    return render;
  }

  void deliver(const TimedInput& in) {
    const auto clock = static_cast<int32_t>(in.clock);
    host.setSampleClock(clock);
    if (in.kind == TimedInput::Switch) {
      setOnOff(static_cast<int16_t>(in.value));
    } else {
      host.sendMidi(clock, in.value);
    }
  }
};

TEST_P(ArplineKeyboardMusic, SoundsAsPlayed) {
  const Piece& piece = std::get<0>(GetParam());
  const int16_t order = std::get<1>(GetParam());
  setMode(order);
  const std::vector<TimedInput> inputs = perform(piece);
  const int64_t length = (inputs.back().clock + 2 * kBeat) / kBlock * kBlock;
  const Expected expected = expect(inputs);
  const std::vector<StepPlan> steps = stepsOf(expected, length);
  const Render render = play(inputs, length);

  // The messages that went through, and the step notes, each in their order.
  std::vector<SentMessage> passed;
  std::vector<size_t> stepNotes;  // indexes into render.out
  for (size_t i = 0; i < render.out.size(); ++i) {
    if (isStepNote(render.out[i].value)) {
      stepNotes.push_back(i);
    } else {
      passed.push_back(render.out[i]);
    }
  }
  EXPECT_EQ(passed, expected.passed) << "every message while off goes through, and every end of "
                                        "a note that went through follows, nothing else";

  // Every step starts one note on a held key and ends it; nothing else is sent.
  ASSERT_EQ(stepNotes.size(), 2 * steps.size()) << "one note-on and one note-off per step";
  std::vector<int32_t> played;
  int32_t startedByAPress = 0;
  int32_t endedBySwitch = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    const StepPlan& s = steps[k];
    const SentMessage& on = render.out[stepNotes[2 * k]];
    const SentMessage& off = render.out[stepNotes[2 * k + 1]];
    const int32_t key = keyOf(on.value);
    SCOPED_TRACE("step at " + std::to_string(s.start) + " playing " + std::to_string(key));
    ASSERT_EQ(on,
              (SentMessage{MidiOut, noteOn(key, piece.channel), static_cast<int32_t>(s.start)}));
    EXPECT_EQ(s.atStart.count(key), 1u) << "a step plays a key that is held";
    ASSERT_EQ(off,
              (SentMessage{MidiOut, noteOff(key, piece.channel), static_cast<int32_t>(s.end)}));
    played.push_back(key);
    if (s.start > s.period * kGatePeriod) ++startedByAPress;
    if (s.end == s.fall) continue;
    ++endedBySwitch;
    // Switched off, the step's note ends before the message that found the switch off goes on.
    const auto through = std::find_if(
        render.out.begin(), render.out.end(),
        [&](const SentMessage& m) { return !isStepNote(m.value) && m.clock == s.end; });
    EXPECT_GT(through - render.out.begin(), static_cast<std::ptrdiff_t>(stepNotes[2 * k + 1]));
  }
  EXPECT_EQ(endedBySwitch > 0, piece.offWhileAStepSounds);
  EXPECT_EQ(startedByAPress > 0, piece.keysWhileTheGateIsHigh);

  // A note that went through sounds until its key is let go: between its start and its end as
  // they went through, no step starts or ends that key.
  const auto passedAt = [&](int32_t key, int64_t clock, bool start) {
    return std::find_if(render.out.begin(), render.out.end(),
                        [&](const SentMessage& m) {
                          return !isStepNote(m.value) && keyOf(m.value) == key &&
                                 m.clock == clock &&
                                 (start ? pressesKey(m.value) : releasesKey(m.value));
                        }) -
           render.out.begin();
  };
  for (const Expected::PassedNote& note : expected.passedNotes) {
    const auto from = static_cast<size_t>(passedAt(note.key, note.from, true));
    const auto to = static_cast<size_t>(passedAt(note.key, note.to, false));
    for (size_t index : stepNotes) {
      const SentMessage& m = render.out[index];
      EXPECT_FALSE(keyOf(m.value) == note.key && index > from && index < to)
          << "key " << note.key << ", held from " << note.from << " to " << note.to
          << ", touched by a step at " << m.clock;
    }
  }

  // Passes: while the same keys are held from a step's start to its fall, step after step, any
  // run of as many steps as keys held plays each once (Up, Down) and marks one pass.
  const auto stable = [&](size_t k) { return steps[k].atStart == steps[k].atFall; };
  for (size_t first = 0; first < steps.size(); ++first) {
    const Keys& keys = steps[first].atStart;
    const size_t count = keys.size();
    bool same = true;
    for (size_t k = first; same && k < first + count; ++k) {
      same = k < steps.size() && stable(k) && steps[k].atStart == keys &&
             steps[k].period == steps[first].period + static_cast<int64_t>(k - first);
    }
    if (!same) continue;
    SCOPED_TRACE("steps from " + std::to_string(steps[first].start));
    int32_t passes = 0;
    for (size_t k = first; k < first + count; ++k) {
      if (render.pulse[static_cast<size_t>(steps[k].fall)] == 1.0f) ++passes;
    }
    EXPECT_EQ(passes, 1) << "one pass marked in " << count << " steps";
    if (order == Random1) continue;
    const Keys run(played.begin() + static_cast<std::ptrdiff_t>(first),
                   played.begin() + static_cast<std::ptrdiff_t>(first + count));
    EXPECT_EQ(run, keys) << "each held key once in " << count << " steps";
  }
}

std::string caseName(const testing::TestParamInfo<MusicCase>& info) {
  static const char* const kOrders[] = {"", "Up", "Down", "Random1"};
  return std::string(std::get<0>(info.param).name) + kOrders[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Pieces, ArplineKeyboardMusic,
                         testing::Combine(testing::ValuesIn(keyboardPieces()),
                                          testing::Values(Up, Down, Random1)),
                         caseName);

}  // namespace
}  // namespace arpline_test
