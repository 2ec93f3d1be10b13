// Nalto Arpline at a chord change: keys let go or pressed between steps never make a step play a
// key nobody holds, nor a silent step while keys are held, nor a note end without its start; a
// key struck again plays again; a key held twice leaves rests exactly until its own further
// releases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ArplineHost.h"

namespace arpline_test {
namespace {

using nalto::host::SentMessage;

constexpr int32_t kRest = -1;     // a step that sends nothing at all
constexpr int32_t kAnyHeld = -2;  // a step of a random order: any key held, never a rest

// What happens between steps, and what each step must play.
struct Action {
  enum Kind { Press, Release, Switch, Play } kind;
  std::vector<int32_t> keys;  // Press, Release: the keys; Switch: the "On/Off" value
  int32_t channel = 0;
  // Play: per step, the key played (or kRest, kAnyHeld) and the cycle pulse (expectedPulse), or
  // '?' where a random draw decides it.
  std::string pulses = "";
};

Action press(std::vector<int32_t> keys, int32_t channel = 0) {
  return {Action::Press, std::move(keys), channel};
}
Action release(std::vector<int32_t> keys, int32_t channel = 0) {
  return {Action::Release, std::move(keys), channel};
}
Action onOff(int32_t value) { return {Action::Switch, {value}}; }
Action play(std::vector<int32_t> keys, std::string pulses) {
  return {Action::Play, std::move(keys), 0, std::move(pulses)};
}

struct ChordCase {
  const char* name;
  int16_t mode;
  std::vector<Action> actions;
};

class ArplineChordChange : public ArplineTest, public testing::WithParamInterface<ChordCase> {
 protected:
  void apply(const Action& action) {
    switch (action.kind) {
      case Action::Press:
        for (int32_t key : action.keys) follow(pack(0x90 + action.channel, key, 90));
        break;
      case Action::Release:
        for (int32_t key : action.keys) follow(pack(0x80 + action.channel, key, 0));
        break;
      case Action::Switch:
        setOnOff(static_cast<int16_t>(action.keys.front()));
        break;
      case Action::Play:
        for (size_t i = 0; i < action.keys.size(); ++i) {
          SCOPED_TRACE("step " + std::to_string(i));
          expectStep(step(), action.keys[i], action.pulses.at(i));
        }
        break;
    }
  }

  // Sends a message and keeps the keys a musician holds by then, on any channel.
  void follow(int32_t message) {
    midi(message);
    const int32_t key = (message >> 8) & 0xFF;
    if ((message & 0xF0) == 0x90) {
      held.insert(key);
    } else {
      const auto found = held.find(key);
      if (found != held.end()) held.erase(found);
    }
  }

  void expectStep(const Step& s, int32_t expected, char pulse) const {
    if (pulse != '?') {
      EXPECT_EQ(s.pulse, expectedPulse(pulse)) << "pulse code " << pulse;
    }
    if (expected == kRest) {
      EXPECT_THAT(s.midi, testing::IsEmpty()) << "a rest starts no note and ends none";
    } else {
      const int32_t key = s.playedKey();
      if (expected == kAnyHeld) {
        EXPECT_GT(held.count(key), 0u) << "played " << key << ", which nobody holds";
      } else {
        EXPECT_EQ(key, expected);
      }
      ASSERT_EQ(s.midi.size(), 2u) << "the step's note-on and its note-off";
      EXPECT_EQ((s.midi[1].value >> 8) & 0xFF, key);
      EXPECT_EQ(s.midi[1].value >> 16, 0) << "a note-off";
    }
  }

  // '.' no pulse; 'F' from the gate's fall; 'R' from its rise until the fall, where the step's
  // own end moves on without a wrap; 'B' from the rise to the end of the call.
  static std::vector<float> expectedPulse(char code) {
    std::vector<float> pulse(Step::kLength, 0.0f);
    const int32_t from = code == 'F' ? Step::kFall : Step::kRise;
    const int32_t to = code == 'R' ? Step::kFall : Step::kLength;
    if (code != '.') std::fill(pulse.begin() + from, pulse.begin() + to, 1.0f);
    return pulse;
  }

  std::multiset<int32_t> held;
};

TEST_P(ArplineChordChange, PlaysOnlyHeldKeys) {
  setMode(GetParam().mode);
  for (const Action& action : GetParam().actions) apply(action);
}

const ChordCase kChordCases[] = {
    // Four keys, then three with the position on the fourth slot: the order wraps at the start.
    {"UpShrinksBelowThePosition",
     Up,
     {press({60, 64, 67, 71}), play({60, 64, 67}, "..."), release({71}),
      play({60, 64, 67, 60}, "R.F.")}},
    {"UpLosesTheKeysItPlayed",
     Up,
     {press({60, 64, 67}), play({60, 64}, ".."), release({60, 64}), play({67, 67}, "BF")}},
    {"DownShrinksBelowThePosition",
     Down,
     {press({60, 64, 67, 71}), play({60, 71}, "F."), release({67, 71}), play({64, 60, 64}, "RF.")}},
    {"Random1ShrinksToOneKey",
     Random1,
     {press({60, 64, 67, 71}), play({kAnyHeld, kAnyHeld, kAnyHeld}, "???"), release({60, 67, 71}),
      play({64, 64, 64}, "???")}},
    {"Random2ShrinksToOneKey",
     Random2,
     {press({60, 64, 67, 71}), play({kAnyHeld, kAnyHeld, kAnyHeld}, "???"), release({60, 67, 71}),
      play({64, 64, 64}, "???")}},
    {"Random2KeepsToHeldKeysThroughChanges",
     Random2,
     {press({60, 64, 67, 71, 74}), play({kAnyHeld, kAnyHeld, kAnyHeld, kAnyHeld}, "????"),
      release({74, 71, 67}), play({kAnyHeld, kAnyHeld, kAnyHeld, kAnyHeld}, "????"), press({50}),
      release({60}), play({kAnyHeld, kAnyHeld, kAnyHeld}, "???")}},
    // Switched off, every message empties the list; its old slots must never play again.
    {"EmptiedListForgetsTheOldChord",
     Up,
     {press({60, 64, 67, 71}), play({60, 64, 67}, "..."), onOff(0), release({60, 64, 67, 71}),
      onOff(1), press({62, 65}), play({62, 65, 62}, "RF.")}},
    // A key let go and struck again is a new press: the top key of a chord, a key struck again
    // between others, and the last key before Off struck again after On.
    {"TopKeyStruckAgainPlaysInEveryPass",
     Up,
     {press({60, 64, 67}), play({60, 64}, ".."), release({67}), press({67}),
      play({67, 60, 64, 67}, "F..F")}},
    {"KeyStruckAgainOutlastsTheOtherKey",
     Up,
     {press({64, 60}), release({60}), press({60}), release({64}), play({60, 60}, "FF")}},
    {"LastKeyBeforeOffStruckAgainAfterOn",
     Up,
     {press({60, 64, 67}), play({60}, "."), onOff(0), release({60, 64, 67}), onOff(1), press({67}),
      play({67, 67}, "BF")}},
    // A key held on two channels leaves a rest until its second release, and only that.
    {"RestOfAKeyHeldTwiceOutlastsAnUnheldRelease",
     Up,
     {press({60, 64}, 1), press({60}, 2), release({60}, 1), release({72}),
      play({64, kRest, 64, kRest}, ".F.F"), release({60}, 2), play({64, 64}, "FF")}},
    {"UnheldReleaseKeepsAHeldKey127",
     Up,
     {press({60, 127}), release({0}), play({60, kRest, 60}, ".F.")}},
    {"Key127AloneIsASilentStep", Up, {press({127}), play({kRest, kRest}, "FF")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArplineChordChange, testing::ValuesIn(kChordCases),
                         [](const testing::TestParamInfo<ChordCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace arpline_test
