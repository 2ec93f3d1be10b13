/*
 * Checks how parsePatch and loadPatch read a patch's JSON against a module's pins. Times may be
 * samples, seconds or milliseconds, and they fall on samples at the patch's rate. Pins are found
 * by name or number and by kind. Each stream signal form gives exact sample values and is
 * announced by statuses. Every refusal starts with the JSON path of the faulty entry. twoResets
 * builds a hand-made ModuleSummary whose two pins share a name, while projectModule reads the
 * summary of a real module library and every case below parses against one of these.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "Patch.h"
#include "PatchFile.h"

namespace nalto::modhost {
namespace {

using nlohmann::json;

// A module with a list pin and a stream pin of the same name, like the step gate's "Reset".
ModuleSummary twoResets() {
  // Pin 0 is a list and pin 1 a stream, and both are named "Reset", so only the pin's kind can
  // tell them apart. Pin 2 is a MIDI input, so that "midi" entries are accepted.
  ModuleSummary module;
  PinSummary list;
  list.index = 0;
  list.name = "Reset";
  list.dataType = DataList;
  list.choices = parseListText("range 1,16");
  PinSummary stream;
  stream.index = 1;
  stream.name = "Reset";
  stream.dataType = DataStream;
  PinSummary midi;
  midi.index = 2;
  midi.name = "MIDI In";
  midi.dataType = DataMidi;
  module.pins = {list, stream, midi};
  return module;
}

// Reads the signal at clocks 0 through count - 1, one value per sample, so a form can be compared
// as a plain list.
std::vector<float> samples(const StreamSignal& signal, int64_t count) {
  std::vector<float> values;
  for (int64_t clock = 0; clock < count; ++clock) values.push_back(signal.valueAt(clock));
  return values;
}

TEST(Patch, TimesAreSamplesOrSecondsOrMilliseconds) {
  // At 48000 Hz, "1.5s" is 72000 samples and "250ms" is 12000. The noteOff is written later but is
  // stored first, since events are sorted by clock.
  const Patch patch = parsePatch(json::parse(R"({"sampleRate": 48000, "length": "1.5s",
                      "midi": [{"at": "250ms", "noteOn": 60}, {"at": 7, "noteOff": 60}]})"),
                                 twoResets());
  EXPECT_EQ(patch.length, 72000);
  ASSERT_EQ(patch.inputs.midi.size(), 2u);
  EXPECT_EQ(patch.inputs.midi[0].clock, 7);  // sorted by clock
  // A noteOff is packed as a note-on of key 60 (0x3C) with velocity 0, with the status byte in the
  // lowest byte.
  EXPECT_EQ(patch.inputs.midi[0].message, 0x3C90);
  EXPECT_EQ(patch.inputs.midi[1].clock, 12000);
  // A noteOn with no velocity gets 100 (0x64) in the third byte, on channel 1 (status 0x90).
  EXPECT_EQ(patch.inputs.midi[1].message, 0x643C90);
}

TEST(Patch, ANameSharedByTwoPinsFindsThePinOfTheRightKind) {
  // "lists" looks only at list pins and "streams" only at stream pins, so each "Reset" finds its
  // own pin. A list value may be a text ("4") or a number (16).
  const Patch patch = parsePatch(json::parse(R"({"lists": {"Reset": [[0, "4"], [100, 16]]},
                      "streams": {"Reset": {"steps": [[0, 10], [50, 0]]}}})"),
                                 twoResets());
  ASSERT_EQ(patch.inputs.lists.size(), 2u);
  EXPECT_EQ(patch.inputs.lists[0].pin, 0);
  EXPECT_EQ(patch.inputs.lists[1].value, 16);
  ASSERT_EQ(patch.inputs.streams.size(), 1u);
  // The stream input is stored as a (pin, signal) pair, so first is the pin index 1.
  EXPECT_EQ(patch.inputs.streams[0].first, 1);
}

TEST(Patch, SignalsAreSampleExact) {
  const ModuleSummary module = twoResets();
  auto signal = [&](const char* text) {
    return parsePatch(json::parse(std::string(R"({"streams": {"Reset": )") + text + "}}"), module)
        .inputs.streams[0]
        .second;
  };
  // The period is 4 and the duty 0.5, so the signal is high for 2 of every 4 samples from start 2.
  // Clocks 2–3 and 6–7 are high, and stop 9 holds it low from 9 on, so clock 8 is low as the third
  // period's low half.
  EXPECT_EQ(samples(signal(R"({"pulses": {"period": 4, "duty": 0.5, "start": 2, "stop": 9}})"), 11),
            (std::vector<float>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0}));
  // Each edge flips the level: low before 3, high at 3 and 4, and low again from 5.
  EXPECT_EQ(samples(signal(R"({"edges": {"at": [3, 5], "low": -1, "high": 2}})"), 7),
            (std::vector<float>{-1, -1, -1, 2, 2, -1, -1}));
  // Before the first step the signal already holds that step's value, 5 at clocks 0 and 1. Each
  // later step takes effect on its own sample.
  EXPECT_EQ(samples(signal(R"({"steps": [[2, 5], [4, 7]]})"), 6),
            (std::vector<float>{5, 5, 5, 5, 7, 7}));
  // The value moves linearly between the points, 2 over 4 samples or 0.5 per sample. Before the
  // first point and after the last it holds the end value.
  EXPECT_EQ(samples(signal(R"({"ramp": [[1, 0], [5, 2]]})"), 7),
            (std::vector<float>{0, 0, 0.5f, 1, 1.5f, 2, 2}));
  EXPECT_EQ(samples(signal(R"({"constant": 0.25})"), 2), (std::vector<float>{0.25f, 0.25f}));
}

// The host announces each signal by what it does: a jump as a one-off change (so that an idle
// module wakes for it), a signal that moves sample by sample as running, and nothing more once
// it holds still.
TEST(Patch, EachSignalFormIsAnnouncedByWhatItDoes) {
  // Each expected pair is (clock, status): 0 at the start for a signal that does not move, 1 for a
  // one-off jump and 2 for running. The steps 60→0 repeat the value and give nothing, and the step
  // at 150 lies past the 100-sample render. The edges at 30 cancel each other. Pulses stay running
  // even after their stop, while a ramp ending at 80 goes back to 0 there.
  const ModuleSummary module = twoResets();
  using Statuses = std::vector<std::pair<int64_t, int32_t>>;
  const struct {
    const char* signal;
    Statuses expected;
  } cases[] = {
      {"0.5", {{0, 0}}},
      {R"({"constant": 1})", {{0, 0}}},
      {R"({"steps": [[0, 10], [40, 0], [60, 0], [70, 3], [150, 1]]})", {{0, 0}, {40, 1}, {70, 1}}},
      {R"({"steps": [[20, 10], [50, 0]]})", {{0, 0}, {50, 1}}},
      {R"({"edges": {"at": [0, 30, 30, 45, 99]}})", {{0, 0}, {45, 1}, {99, 1}}},
      {R"({"pulses": {"period": 8, "stop": 50}})", {{0, 2}}},
      {R"({"ramp": [[10, 0], [80, 1]]})", {{0, 2}, {80, 0}}},
      {R"({"ramp": [[10, 0], [500, 1]]})", {{0, 2}}},
      {R"({"ramp": [[10, 1]]})", {{0, 0}}},
  };
  for (const auto& c : cases) {
    const Patch patch = parsePatch(
        json::parse(std::string(R"({"length": 100, "streams": {"Reset": )") + c.signal + "}}"),
        module);
    // statuses takes the render length, so changes at or after sample 100 are left out.
    EXPECT_EQ(patch.inputs.streams[0].second.statuses(patch.length), c.expected) << c.signal;
  }
}

// readModuleSummary returns no value and fills error when the library cannot be read. Throwing
// that text makes the test stop with the reason instead of parsing against an empty module.
ModuleSummary projectModule(const char* library) {
  std::string error;
  const auto module = readModuleSummary(library, error);
  if (!module) throw std::runtime_error(error);
  return *module;
}

// Every mistake is refused with the entry's JSON path first and what is wrong after it.
TEST(Patch, RefusesMistakesNamingTheEntryAndWhatIsWrong) {
  const ModuleSummary pacer = projectModule(NALTO_PACER_LIBRARY);
  const ModuleSummary stepgate = projectModule(NALTO_STEPGATE_LIBRARY);
  const ModuleSummary arpline = projectModule(NALTO_ARPLINE_LIBRARY);
  const struct {
    const ModuleSummary& module;
    const char* patch;
    const char* message;  // the whole message, path first
  } cases[] = {
      // Unknown keys anywhere, wrongly shaped values, unknown choices.
      {stepgate, R"({"blocksize": 64})",
       "unknown key \"blocksize\" (known here: module, title, sampleRate, length, blockSize, "
       "calls, host, midiFile, csv, listen, lists, streams, midi, statuses)"},
      {stepgate, R"({"stream": {}})", "unknown key \"stream\""},
      {stepgate, R"({"streams": {"Input": {"pulses": {"period": 8, "dutyCycle": 0.3}}}})",
       "streams.Input.pulses: unknown key \"dutyCycle\""},
      {pacer, R"({"host": {"bpm": 90}})", "host: unknown key \"bpm\""},
      {pacer, R"({"midiFile": {"bpm": 90}})", "midiFile: unknown key \"bpm\""},
      {pacer, R"({"host": [[0, 120]]})", "host: must be an object, not a list"},
      {pacer, R"({"csv": "change"})", "csv: \"change\" is neither \"samples\" nor \"changes\""},
      {pacer, R"({"calls": {"random": {"max": 9, "sede": 1}}})",
       "calls.random: unknown key \"sede\""},
      {stepgate, R"({"streams": {"Input": {"pulses": {"period": 8}, "steps": [[0, 1]]}}})",
       "streams.Input: one of constant, pulses, steps, ramp or edges, not 2"},
      // Pins whose direction or type does not fit their use.
      {stepgate, R"({"streams": {"19": 5}})",
       "streams.19: pin 19 \"Output\" is a stream output, not a stream input"},
      {stepgate, R"({"lists": {"Input": "4"}})",
       "lists.Input: pin 0 \"Input\" is a stream input, not a list input"},
      {stepgate, R"({"streams": {"Gate": 1}})",
       "streams.Gate: the module has no pin named or "
       "numbered \"Gate\" (its stream inputs: \"Input\""},
      {stepgate, R"({"streams": {"Reset": 1, "18": 2}})",
       "streams.Reset: pin 18 \"Reset\" is given twice"},
      {arpline, R"({"statuses": [{"at": 0, "pin": "MIDI Out", "status": 2}]})",
       "statuses[0].pin: pin 4 \"MIDI Out\" is a MIDI output; statuses go to input pins"},
      {stepgate, R"({"statuses": [{"at": 0, "pin": "Reset", "status": 2}]})",
       "statuses[0].pin: \"Reset\" names 2 input pins: give \"kind\" or the pin's index"},
      {pacer, R"({"midi": [{"at": 0, "noteOn": 60}]})", "midi: \"Nalto Pacer\" has no MIDI input"},
      {arpline, R"({"lists": {"Mode": "Sideways"}})",
       "lists.Mode: \"Sideways\" is none of the choices of \"Mode\" (Up=1, Down=2, Random1=3, "
       "Random2=4)"},
      {pacer, R"({"lists": {"Pulse Divide": [[0, 5]]}})",
       "lists.Pulse Divide[0][1]: \"5\" is none of the choices of \"Pulse Divide\" (12, 10, 8, "
       "6, 4, 3, 2, 1)"},
      // Values out of range.
      {arpline, R"({"midi": [{"at": 0, "bytes": [144, 300, 100]}]})",
       "midi[0].bytes[1]: 300 is outside 0 to 127"},
      {arpline, R"({"midi": [{"at": 0, "bytes": [60, 100]}]})",
       "midi[0].bytes[0]: 60 is outside 128 to 255"},
      {arpline, R"({"midi": [{"at": 0, "noteOn": 60, "channel": 17}]})",
       "midi[0].channel: 17 is outside 1 to 16"},
      {arpline, R"({"statuses": [{"at": 0, "pin": "Gate", "status": 3}]})",
       "statuses[0].status: 3 is outside 0 to 2"},
      {arpline, R"({"length": -5})", "length: a time must be 0 or later"},
      {arpline, R"({"length": 0})", "length: a render lasts at least one sample"},
      {arpline, R"({"length": "1e6s"})",
       "length: a time past sample 2147418111 is beyond the host's 32-bit sample clock"},
      {arpline, R"({"length": "2s", "midi": [{"at": "2s", "noteOn": 60}]})",
       "midi[0].at: sample 96000 lies at or after the end of the render (96000 samples)"},
      {pacer, R"({"length": 100, "host": {"tempo": [[0, 120], [100, 90]]}})",
       "host.tempo[1][0]: sample 100 lies at or after the end of the render (100 samples)"},
      {pacer, R"({"host": {"tempo": -2000000}})",
       "host.tempo: -2000000 is outside -1000000 to 1000000"},
      {pacer, R"({"blockSize": 0})", "blockSize: 0 is outside 1 to 65536"},
      {pacer, R"({"blockSize": 1.5})", "blockSize: 1.5 is not a whole number"},
      {pacer, R"({"calls": [0]})", "calls[0]: 0 is outside 1 to 65536"},
      {pacer, R"({"length": "2 bars"})", "length: unknown time unit \" bars\" in \"2 bars\""},
      // A count of samples is whole, however it is written.
      {pacer, R"({"length": 100.5})",
       "length: a sample count must be whole, not 100.5 (a time like \"2.5ms\" falls on the "
       "nearest sample)"},
      {pacer, R"({"length": "100.5smp"})",
       "length: a sample count must be whole, not \"100.5smp\""},
      {stepgate, R"({"streams": {"Reset": {"steps": [[0, 1], [10.25, 0]]}}})",
       "streams.Reset.steps[1][0]: a sample count must be whole, not 10.25"},
      {arpline, R"({"midi": [{"at": 2.5, "noteOn": 60}]})",
       "midi[0].at: a sample count must be whole, not 2.5"},
      // Wrong types and missing keys, in the reader's words.
      {stepgate, R"({"streams": {"Input": {"pulses": {"duty": 0.5}}}})",
       "streams.Input.pulses: \"period\" is missing"},
      {arpline, R"({"midi": [{"at": 0, "noteOn": "C4"}]})",
       "midi[0].noteOn: must be a number, not a text"},
      {arpline, R"({"midi": [{"noteOn": 60}]})", "midi[0]: \"at\" is missing"},
      {pacer, R"({"host": {"transport": [[0, "yes"]]}})",
       "host.transport[0][1]: must be true or false, not a text"},
      {pacer, R"({"title": 5})", "title: must be a text, not a number"},
      {stepgate, R"({"lists": {"Reset": [[0]]}})",
       "lists.Reset[0]: must be a pair [time, value], not a list of 1"},
  };
  for (const auto& c : cases) {
    try {
      parsePatch(json::parse(c.patch), c.module);
      ADD_FAILURE() << c.patch << " was accepted";
    } catch (const std::runtime_error& error) {
      // rfind(message, 0) == 0 checks that the error starts with the expected text. So a long
      // message, such as the list of a module's stream inputs, needs only its beginning, and the
      // path always comes first.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u)
          << c.patch << "\n  said: " << error.what();
    }
  }
}

// The forms the patch table of docs/modhost.md shows, each accepted.
TEST(Patch, AcceptsEveryDocumentedForm) {
  const ModuleSummary stepgate = projectModule(NALTO_STEPGATE_LIBRARY);
  const ModuleSummary pacer = projectModule(NALTO_PACER_LIBRARY);
  const ModuleSummary arpline = projectModule(NALTO_ARPLINE_LIBRARY);
  // At 44100 Hz, "250ms" is 11025 samples. The keys use every way of naming a pin: by name, by a
  // number that is another pin's name, and by plain index.
  const Patch gate = parsePatch(json::parse(R"({"module": "Nalto Stepgate", "title": "t",
      "sampleRate": 44100, "length": "250ms", "blockSize": 256, "calls": [64, 100],
      "lists": {"Reset": [[0, "16"], ["0.1s", 4]]},
      "streams": {"Input": {"pulses": {"period": "10ms", "duty": 0.25, "high": 1, "low": 0,
                                        "start": 5, "stop": "200ms"}},
                  "Reset": {"edges": {"at": [10, "2ms"], "low": 10, "high": 0}},
                  "1": {"steps": [[0, 1], ["1ms", 2]]}, "2": {"ramp": [[0, 0], [100, 1]]},
                  "3": {"constant": 0.5}, "17": 0.25},
      "statuses": [{"at": 0, "pin": "Reset", "kind": "stream", "status": 2},
                   {"at": 1, "pin": 1, "status": 0}],
      "csv": "changes"})"),
                                stepgate);
  EXPECT_EQ(gate.module, "Nalto Stepgate");
  EXPECT_EQ(gate.length, 11025);
  EXPECT_EQ(gate.inputs.streams.size(), 6u);
  std::vector<int32_t> pins;
  // nlohmann::json keeps object keys in sorted order: "1", "17", "2", "3", "Input", "Reset". The
  // signals therefore come out in that order, as pins 2, 17, 3, 4, 0, 18.
  for (const auto& [pin, signal] : gate.inputs.streams) pins.push_back(pin);
  // "1" names pin 2; "17" is no pin's name, so it is pin 17 (named "16").
  EXPECT_EQ(pins, (std::vector<int32_t>{2, 17, 3, 4, 0, 18}));
  ASSERT_EQ(gate.inputs.statuses.size(), 2u);
  // "Reset" with "kind": "stream" picks the stream pin 18 out of the two pins so named.
  EXPECT_EQ(gate.inputs.statuses[0].pin, 18);
  EXPECT_EQ(gate.inputs.statuses[1].pin, 1);
  EXPECT_TRUE(gate.csvChangesOnly);

  const Patch clock = parsePatch(json::parse(R"({"calls": {"random": {"min": 1, "max": 9,
      "seed": 7}}, "host": {"tempo": 90, "transport": [[0, false], [10, true]],
      "songPosition": 2.5}, "midiFile": {"tempo": 100, "ppq": 96}})"),
                                 pacer);
  // Tempo, songPosition and the two transport changes make four host entries. The entries at clock
  // 0 come before the transport change at 10.
  ASSERT_EQ(clock.host.size(), 4u);
  EXPECT_EQ(clock.host[0].tempo, 90.0);
  EXPECT_EQ(clock.host[2].songPosition, 2.5);  // single values hold from the start
  EXPECT_EQ(clock.host[3].clock, 10);
  EXPECT_TRUE(clock.calls.random);

  // Velocity 90 (0x5A) on channel 2 gives status 0x91, so the message is 0x5A3C91. The raw bytes
  // [176, 7, 1] pack lowest-first as 0x0107B0.
  const Patch arp = parsePatch(json::parse(R"({"midi": [{"at": 3, "noteOn": 60,
      "velocity": 90, "channel": 2}, {"at": 4, "noteOff": 60}, {"at": 5, "bytes": [176, 7, 1]}],
      "lists": {"Mode": "Down", "On/Off": 1}})"),
                               arpline);
  ASSERT_EQ(arp.inputs.midi.size(), 3u);
  EXPECT_EQ(arp.inputs.midi[0].message, 0x5A3C91);
  EXPECT_EQ(arp.inputs.midi[1].message, 0x3C90);
  EXPECT_EQ(arp.inputs.midi[2].message, 0x0107B0);
}

// loadPatch puts the file's path and ": " in front of the parser's message, so the whole error is
// one line.
TEST(Patch, AFileErrorIsOneLineNamingTheFile) {
  const std::string path = testing::TempDir() + "/wrong-patch.json";
  std::ofstream(path) << R"({"streams": {"19": 5}})";
  try {
    loadPatch(path, NALTO_STEPGATE_LIBRARY);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              path + ": streams.19: pin 19 \"Output\" is a stream output, not a stream input");
  }
}

}  // namespace
}  // namespace nalto::modhost
