// Nalto Arpline at work: keys in, gate pulses, notes and cycle pulses out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "ArplineHost.h"

namespace arpline_test {
namespace {

using nalto::host::HostInstance;
using nalto::host::SentMessage;
using testing::ElementsAre;
using testing::IsEmpty;

// --- Orders that need no random numbers ------------------------------------------------------

struct OrderCase {
  const char* name;
  int16_t mode;
  std::vector<int32_t> keys;  // pressed in this order
  std::vector<int32_t> played;
  std::vector<bool> pulses;  // per step: "Pulse Out" at 1.0 from its fall to the end of the call
};

class ArplineOrder : public ArplineTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(ArplineOrder, PlaysTheKeysAndMarksEachCycle) {
  const OrderCase& c = GetParam();
  setMode(c.mode);
  for (int32_t key : c.keys) pressKeys({key});
  host.setBlockStartClock(5000);

  const std::vector<Step> played = steps(static_cast<int32_t>(c.played.size()));
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = played[i];
    const int32_t key = c.played[i];
    EXPECT_THAT(s.midi,
                ElementsAre(SentMessage{MidiOut, noteOn(key), s.blockStart + Step::kRise},
                            SentMessage{MidiOut, noteOff(key), s.blockStart + Step::kFall}));
    if (c.pulses[i]) {
      EXPECT_TRUE(s.pulsed()) << testing::PrintToString(s.pulse);
    } else {
      EXPECT_TRUE(s.silentPulse()) << testing::PrintToString(s.pulse);
    }
  }
}

const OrderCase kOrderCases[] = {
    {"Up", Up, {64, 60, 67}, {60, 64, 67, 60, 64, 67, 60}, {0, 0, 1, 0, 0, 1, 0}},
    {"Down", Down, {64, 60, 67}, {60, 67, 64, 60, 67, 64, 60}, {1, 0, 0, 1, 0, 0, 1}},
    {"UpSingleKey", Up, {60}, {60, 60, 60}, {1, 1, 1}},
    {"DownSingleKey", Down, {60}, {60, 60, 60}, {1, 1, 1}},
    {"ModeZeroReplaysTheSlot", 0, {64, 60, 67}, {60, 60, 60, 60}, {0, 0, 0, 0}},
    {"ModeFiveReplaysTheSlot", 5, {64, 60, 67}, {60, 60, 60, 60}, {0, 0, 0, 0}},
    {"NegativeModeReplaysTheSlot", -1, {64, 60, 67}, {60, 60, 60, 60}, {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Modes, ArplineOrder, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ArplineTest, PulseLastsToTheEndOfTheCallUntilAnotherStepEnds) {
  pressKeys({60, 64});
  // Steps end at 3 (slot 1), 7 (slot 2: cycle) and 11 (slot 1 again).
  run({1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1});
  const std::vector<float> pulse = pulseOut(14);
  EXPECT_THAT(pulse, ElementsAre(0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0));
}

TEST_F(ArplineTest, EdgesAtHalfWithoutHysteresisAndNotANumberIsLow) {
  pressKeys({60});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  host.setBlockStartClock(100);
  EXPECT_THAT(
      run({0.4999f, 0.5f, 0.4999f, 0.5f, 0.5f, nan, 0.5f}),
      ElementsAre(SentMessage{MidiOut, noteOn(60), 101}, SentMessage{MidiOut, noteOff(60), 102},
                  SentMessage{MidiOut, noteOn(60), 103}, SentMessage{MidiOut, noteOff(60), 105},
                  SentMessage{MidiOut, noteOn(60), 106}));
}

TEST_F(ArplineTest, GateHeldOverManyCallsIsOneStep) {
  pressKeys({60, 64});
  host.fill(Gate, 1.0f);
  for (int32_t call = 0; call < 5; ++call) host.processBlock(64);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, noteOn(60), 0}));
  host.clearLog();
  EXPECT_THAT(run({0.0f}), ElementsAre(SentMessage{MidiOut, noteOff(60), 320}));
}

TEST_F(ArplineTest, GateThatRoseOnAnEmptyListStartsAtTheNextCall) {
  host.setBlockStartClock(0);
  EXPECT_THAT(run({1, 1, 1, 1}), IsEmpty());
  pressKeys({62});
  EXPECT_THAT(run({1, 1, 0, 0}), ElementsAre(SentMessage{MidiOut, noteOn(62), 4},
                                             SentMessage{MidiOut, noteOff(62), 6}));
}

TEST_F(ArplineTest, StampsFromTheOffsetOfTheCall) {
  pressKeys({60});
  host.setBlockStartClock(1000);
  float* gate = host.buffer(Gate);
  gate[10] = 0.0f;
  gate[11] = 1.0f;
  gate[12] = 0.0f;
  host.process(10, 3);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, noteOn(60), 1011},
                                           SentMessage{MidiOut, noteOff(60), 1012}));
  EXPECT_THAT(pulseOut(14), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0));
}

TEST_F(ArplineTest, StampsWrapWithTheHostsClock) {
  pressKeys({60});
  host.setBlockStartClock(INT32_MAX - 1);
  EXPECT_THAT(run({0, 0, 1, 0}), ElementsAre(SentMessage{MidiOut, noteOn(60), INT32_MIN},
                                             SentMessage{MidiOut, noteOff(60), INT32_MIN + 1}));
}

TEST_F(ArplineTest, CallsWithoutSamplesTouchNothing) {
  pressKeys({60});
  host.fill(Gate, 1.0f);
  host.fill(PulseOut, 7.0f);
  host.process(0, 0);
  host.process(0, -4);
  EXPECT_THAT(host.midiSent(), IsEmpty());
  EXPECT_THAT(pulseOut(4), ElementsAre(7, 7, 7, 7));
}

// --- Random orders: what holds for any sequence of the C runtime's generator ----------------

TEST_F(ArplineTest, Random1DrawsListedSlotsAndPulsesEveryCycle) {
  setMode(Random1);
  pressKeys({60, 64, 67});
  const std::vector<Step> played = steps(30);
  EXPECT_EQ(played[0].playedKey(), 60);
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT(played[i].playedKey(), testing::AnyOf(60, 64, 67));
    // The first pass lasts as many steps as keys are held, as every later one does.
    const bool cycleEnds = i % 3 == 2;
    EXPECT_TRUE(cycleEnds ? played[i].pulsed() : played[i].silentPulse());
  }
}

TEST_F(ArplineTest, Random2DrawsListedSlotsAndPulsesAfterTheTopSlot) {
  setMode(Random2);
  pressKeys({60, 64, 67});
  const std::vector<Step> played = steps(40);
  EXPECT_EQ(played[0].playedKey(), 60);
  for (size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT(played[i].playedKey(), testing::AnyOf(60, 64, 67));
    EXPECT_TRUE(played[i].playedKey() == 67 ? played[i].pulsed() : played[i].silentPulse());
  }
}

// The expected slots come from the same generator: on this platform the module shares the test
// program's C runtime, so seeding here fixes what the module draws.
class ArplineRandomSlots : public ArplineTest, public testing::WithParamInterface<int16_t> {};

TEST_P(ArplineRandomSlots, FollowTheGenerator) {
#if defined(_WIN32)
  GTEST_SKIP() << "the module library carries its own C runtime";
#endif
  const int32_t keys[] = {60, 62, 64, 65, 67};
  setMode(GetParam());
  for (int32_t key : keys) pressKeys({key});

  constexpr unsigned kSeed = 20240611u;
  std::srand(kSeed);
  std::vector<int32_t> expected = {keys[0]};
  while (expected.size() < 25) expected.push_back(keys[std::rand() % 5]);
  std::srand(kSeed);

  EXPECT_EQ(playedKeys(25), expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, ArplineRandomSlots, testing::Values(Random1, Random2));

// --- MIDI in ---------------------------------------------------------------------------------

TEST_F(ArplineTest, OffPassesChannelMessagesThroughAndEmptiesTheList) {
  pressKeys({60});
  setOnOff(0);
  host.clearLog();
  midi(pack(0x91, 60, 100), 123);
  midi(0x7F000000 | pack(0xB2, 7, 99), 124);  // bits above the message are not passed on
  midi(pack(0xF8, 0, 0), 125);
  midi(pack(0xF0, 1, 2), 126);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, pack(0x91, 60, 100), 123},
                                           SentMessage{MidiOut, pack(0xB2, 7, 99), 124}));
  EXPECT_EQ(step().playedKey(), -1) << "the list is empty";
}

TEST_F(ArplineTest, SwitchingOffTakesEffectAtTheNextMessage) {
  pressKeys({60, 64});
  setOnOff(0);
  EXPECT_EQ(step().playedKey(), 60);
  EXPECT_EQ(step().playedKey(), 64);
  midi(pack(0xF8, 0, 0));
  EXPECT_EQ(step().playedKey(), 60) << "a system message is no message for the switch";
  midi(pack(0x90, 70, 100));
  EXPECT_THAT(step().midi, IsEmpty());
}

TEST_F(ArplineTest, OnOffOutsideItsChoicesOnlyNotesTheChannel) {
  pressKeys({60});
  setOnOff(2);
  host.clearLog();
  midi(pack(0x93, 64, 100));
  midi(pack(0x83, 60, 0));
  EXPECT_THAT(host.midiSent(), IsEmpty());
  const Step played = step();
  ASSERT_FALSE(played.midi.empty());
  EXPECT_EQ(played.midi.front().value, noteOn(60, 3));
}

// While on, only a keyboard's keys change the list: C4, E4 and G4 are held, then one message
// arrives, and the gates play what the list holds.
struct KeyMessageCase {
  const char* name;
  int32_t message;
  std::vector<int32_t> played;  // four gates
};

class ArplineKeyMessages : public ArplineTest,
                           public testing::WithParamInterface<KeyMessageCase> {};

TEST_P(ArplineKeyMessages, OnlyNoteOnsAndNoteOffsPressOrRelease) {
  pressKeys({60, 64, 67});
  midi(GetParam().message);
  EXPECT_EQ(playedKeys(4), GetParam().played);
}

const KeyMessageCase kKeyMessageCases[] = {
    {"NoteOffWithReleaseVelocityReleases", pack(0x80, 64, 64), {60, 67, 60, 67}},
    {"NoteOffWithoutVelocityReleases", pack(0x85, 64, 0), {60, 67, 60, 67}},
    {"NoteOnWithVelocityZeroReleases", pack(0x90, 64, 0), {60, 67, 60, 67}},
    {"NoteOnPresses", pack(0x90, 62, 1), {60, 62, 64, 67}},
    {"ReleaseOfAKeyNotHeldChangesNothing", pack(0x80, 62, 64), {60, 64, 67, 60}},
    {"SustainPedalReleased", pack(0xB0, 64, 0), {60, 64, 67, 60}},
    {"ModulationWheel", pack(0xB0, 1, 90), {60, 64, 67, 60}},
    {"ProgramChange", pack(0xC0, 64, 0), {60, 64, 67, 60}},
    {"PolyphonicPressure", pack(0xA0, 62, 30), {60, 64, 67, 60}},
    {"ChannelPressure", pack(0xD0, 64, 0), {60, 64, 67, 60}},
    {"PitchBend", pack(0xE0, 0, 64), {60, 64, 67, 60}},
    {"SystemMessage", pack(0xF2, 64, 0), {60, 64, 67, 60}},
};

INSTANTIATE_TEST_SUITE_P(Messages, ArplineKeyMessages, testing::ValuesIn(kKeyMessageCases),
                         [](const testing::TestParamInfo<KeyMessageCase>& info) {
                           return std::string(info.param.name);
                         });

// A key held on two channels leaves a marker, a rest in every cycle, until the second release.
TEST_F(ArplineTest, SecondReleaseOfAKeyHeldTwiceDropsItsMarker) {
  pressKeys({60, 64});
  pressKeys({60}, 1);
  releaseKey(60);
  EXPECT_EQ(playedKeys(2), (std::vector<int32_t>{64, -1}));
  releaseKey(60, 1);
  EXPECT_EQ(playedKeys(3), (std::vector<int32_t>{64, 64, 64}));
}

TEST_F(ArplineTest, NotesStartOnTheChannelOfTheLastMessage) {
  pressKeys({60}, 4);
  midi(pack(0x9A, 60, 100));  // channel 10, a repeated press, which the list ignores
  midi(pack(0xF8, 0, 0));     // a system message leaves the channel
  EXPECT_THAT(step().midi, ElementsAre(SentMessage{MidiOut, noteOn(60, 10), Step::kRise},
                                       SentMessage{MidiOut, noteOff(60, 10), Step::kFall}));
}

// --- Every note that starts ends -------------------------------------------------------------

// Something happens while a step's note sounds; the gate's fall still ends that very note: the
// same key on the channel its note-on went out on.
struct WhileSounding {
  const char* name;
  void (*happen)(nalto::host::HostInstance& host);
};

class ArplineNoteEnds : public ArplineTest, public testing::WithParamInterface<WhileSounding> {};

TEST_P(ArplineNoteEnds, OnTheKeyAndChannelOfItsNoteOn) {
  pressKeys({60, 64}, 1);
  EXPECT_THAT(run({0, 1, 1}), ElementsAre(SentMessage{MidiOut, noteOn(60, 1), 1}));
  GetParam().happen(host);
  host.clearLog();
  host.setBlockStartClock(100);
  const std::vector<SentMessage> sent = run({1, 0});
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (SentMessage{MidiOut, noteOff(60, 1), 101}));
}

const WhileSounding kWhileSounding[] = {
    {"KeyOnAnotherChannel", [](HostInstance& host) { host.sendMidi(0, pack(0x92, 67, 100)); }},
    {"ControllerOnAnotherChannel", [](HostInstance& host) { host.sendMidi(0, pack(0xBF, 1, 0)); }},
    {"SwitchedOffWithOnlyASystemMessage",
     [](HostInstance& host) {
       host.setListValue(OnOff, 0);
       host.sendMidi(0, pack(0xF8, 0, 0));
     }},
    {"ModeChanged", [](HostInstance& host) { host.setListValue(Mode, Down); }},
    {"ModeOutsideItsChoices", [](HostInstance& host) { host.setListValue(Mode, 9); }},
    {"EveryKeyReleased",
     [](HostInstance& host) {
       host.sendMidi(0, pack(0x81, 60, 0));
       host.sendMidi(0, pack(0x81, 64, 0));
     }},
    {"GateHeldStaticThenRunningAgain",
     [](HostInstance& host) {
       host.fill(Gate, 1.0f);
       host.sendPinStatus(Gate, 1);
       host.processBlock(2048);
       host.sendPinStatus(Gate, 2);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, ArplineNoteEnds, testing::ValuesIn(kWhileSounding),
                         [](const testing::TestParamInfo<WhileSounding>& info) {
                           return std::string(info.param.name);
                         });

// Switched off, the first message ends the running step's note at its own clock, before it goes
// through: the player may strike that very key, and the gate's fall then ends nothing. Up over
// C4, E4 and G4, E4's step running: E4 is let go and struck again while off and sounds until the
// player lets it go.
TEST_F(ArplineTest, SwitchedOffTheStepsNoteEndsBeforeAnyMessageGoesThrough) {
  pressKeys({60, 64, 67}, 2);
  EXPECT_EQ(step().playedKey(), 60);
  host.setBlockStartClock(2400);
  EXPECT_THAT(run({1}), ElementsAre(SentMessage{MidiOut, noteOn(64, 2), 2400}));
  setOnOff(0);
  host.clearLog();
  midi(pack(0xF8, 0, 0), 2450);  // no message for the switch: the note sounds on
  midi(pack(0x82, 64, 0), 2600);
  midi(pack(0x92, 64, 90), 2700);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, noteOff(64, 2), 2600},
                                           SentMessage{MidiOut, pack(0x82, 64, 0), 2600},
                                           SentMessage{MidiOut, pack(0x92, 64, 90), 2700}));
  host.setBlockStartClock(3600);
  EXPECT_THAT(run({0, 1, 0}), IsEmpty()) << "the step's note has ended, the list is empty";
  host.clearLog();
  midi(pack(0x82, 64, 0), 19200);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, pack(0x82, 64, 0), 19200}));
}

// A rest has no note to end, and a step's note ends only once.
TEST_F(ArplineTest, SwitchedOffDuringARestOrAfterItsNoteEndedSendsOnlyWhatGoesThrough) {
  pressKeys({127});
  EXPECT_THAT(run({1}), IsEmpty());
  setOnOff(0);
  midi(pack(0x90, 60, 90), 10);
  midi(pack(0x80, 60, 0), 11);
  EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, pack(0x90, 60, 90), 10},
                                           SentMessage{MidiOut, pack(0x80, 60, 0), 11}));
  EXPECT_THAT(run({0}), IsEmpty());
}

// A key pressed while switched off goes through; switched on before the key is let go, its end
// still goes through (in either form), while ends of keys that did not go through stay in. With
// "On/Off" at any other value nothing goes through.
TEST_F(ArplineTest, EndOfAKeyPassedThroughWhileOffGoesThroughOnlyWhenOn) {
  const int32_t ends[] = {pack(0x83, 60, 0), pack(0x83, 60, 64), pack(0x93, 60, 0)};
  for (const int32_t end : ends) {
    SCOPED_TRACE(end);
    for (const int16_t onOff : {1, 2, -1}) {
      setOnOff(0);
      midi(pack(0x93, 60, 100), 10);
      setOnOff(onOff);
      host.clearLog();
      midi(pack(0x83, 61, 0), 11);  // never went through
      midi(end, 12);
      midi(end, 13);  // the note has ended already
      if (onOff == 1) {
        EXPECT_THAT(host.midiSent(), ElementsAre(SentMessage{MidiOut, end, 12}));
      } else {
        EXPECT_THAT(host.midiSent(), IsEmpty()) << "On/Off " << onOff;
      }
    }
    setOnOff(0);
    midi(end, 14);
  }
}

// A stopped module sends nothing, and a second start ends nothing: a note still sounding then is
// the host's to end.
class ArplineSendsNothingWhen : public ArplineTest, public testing::WithParamInterface<bool> {};

TEST_P(ArplineSendsNothingWhen, StoppedOrStartedAgain) {
  const bool restart = GetParam();
  pressKeys({60}, 2);
  EXPECT_THAT(run({1}), ElementsAre(SentMessage{MidiOut, noteOn(60, 2), 0}));
  setOnOff(0);
  midi(pack(0x95, 70, 100));
  host.clearLog();
  host.setSampleClock(500);
  restart ? host.start() : host.stop();
  EXPECT_THAT(host.midiSent(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(StopOrStart, ArplineSendsNothingWhen, testing::Bool());

// --- Rests and emptied lists -----------------------------------------------------------------

TEST_F(ArplineTest, Key127IsTakenForARestAndSendsNothing) {
  pressKeys({127});
  EXPECT_THAT(step().midi, IsEmpty());
}

// The released top key's slot is past the list by the next step's start: that step wraps to the
// first key at once, its cycle pulse from the rise, instead of playing a rest.
TEST_F(ArplineTest, ReleasedTopKeyWrapsAtTheNextStart) {
  pressKeys({60, 64, 67});
  EXPECT_THAT(playedKeys(2), ElementsAre(60, 64));
  releaseKey(67);
  const Step wrapped = step();
  EXPECT_EQ(wrapped.playedKey(), 60);
  EXPECT_THAT(wrapped.pulse, ElementsAre(0, 0, 1, 1, 1, 0, 0, 0));
  EXPECT_EQ(step().playedKey(), 64);
}

class ArplineEmptiedDuringStep : public ArplineTest, public testing::WithParamInterface<int16_t> {};

// The step still ends with its note-off, every order wraps with a pulse, and the next key pressed
// is played from a slot of the list (in Down: slot 1, never slot 0).
TEST_P(ArplineEmptiedDuringStep, EndsTheNoteAndPlaysTheNextKeyPressed) {
  setMode(GetParam());
  pressKeys({60});
  EXPECT_THAT(run({0, 1, 1}), ElementsAre(SentMessage{MidiOut, noteOn(60), 1}));
  releaseKey(60);
  EXPECT_THAT(run({1, 0, 0}), ElementsAre(SentMessage{MidiOut, noteOff(60), 4}));
  EXPECT_THAT(pulseOut(3), ElementsAre(0, 1, 1));

  pressKeys({70});
  EXPECT_EQ(step().playedKey(), 70);
}

INSTANTIATE_TEST_SUITE_P(Orders, ArplineEmptiedDuringStep,
                         testing::Values(Up, Down, Random1, Random2));

TEST_F(ArplineTest, KeysAboveTheMidiRangeAreSilentRests) {
  midi(pack(0x90, 0xC8, 100));  // a malformed key 200
  const Step rest = step();
  EXPECT_THAT(rest.midi, IsEmpty());
  EXPECT_TRUE(rest.pulsed()) << "the rest still counts as a step";
}

// --- Capacity and safety ---------------------------------------------------------------------

TEST_F(ArplineTest, PressOnAFullListChangesNothing) {
  for (int32_t key = 1; key <= 99; ++key) pressKeys({key});
  pressKeys({0});
  std::vector<int32_t> expected;
  for (int32_t key = 1; key <= 99; ++key) expected.push_back(key);
  expected.push_back(1);
  const std::vector<Step> played = steps(100);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i].playedKey(), expected[i]) << "step " << i;
    ASSERT_EQ(played[i].pulsed(), i == 98) << "step " << i;
  }
}

// Any stream of messages, list choices and gate samples keeps every read inside the list's
// storage (the sanitizers watch the bounds) and never sends a data byte above 127.
TEST_F(ArplineTest, NoInputLeavesTheListStorageOrSendsAnInvalidByte) {
  std::mt19937 generator(7);
  auto below = [&generator](int32_t limit) {
    return static_cast<int32_t>(generator() % static_cast<uint32_t>(limit));
  };
  for (int32_t round = 0; round < 4000; ++round) {
    setMode(static_cast<int16_t>(below(7) - 1));
    setOnOff(static_cast<int16_t>(below(8) == 0 ? 0 : 1));
    for (int32_t m = below(4); m > 0; --m) {
      const int32_t second = below(3) == 0 ? 0 : below(256);
      midi(pack(0x80 + below(0x70), below(256), second));
    }
    for (const SentMessage& note :
         run({static_cast<float>(below(2)), static_cast<float>(below(2))})) {
      ASSERT_EQ(note.pin, MidiOut);
      ASSERT_EQ(note.value & ~0xFF7F0F, 0x90) << std::hex << note.value;
    }
  }
}

}  // namespace
}  // namespace arpline_test
