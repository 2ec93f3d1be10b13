// The host's rack semantics, each on a small rack whose outcome is worked out by hand. At 120
// beats per minute, 48000 samples per second and 4 pulses per beat, Nalto Pacer's "Pulse Out" is
// 0.5 from sample 0 to 2999, 0.0 to 5999, and so on, with a one-off status at every edge.
#include <gtest/gtest.h>

#include <string>

#include "PatchFile.h"
#include "RackPatch.h"
#include "RackRenderer.h"

namespace nalto::modhost {
namespace {

using nlohmann::json;

const std::string kClean = std::string(NALTO_TEST_MODULE_DIR) + "/Nalto Test Clean.sem";

// A rack played, with every stream pin's samples kept.
struct Played {
  RackRecording recording;
  KeptSamples kept;
};

Played play(const std::string& patch, const RunOptions& options = {}) {
  Played played;
  played.recording = renderRack(parseRack(json::parse(patch), ""), options, {&played.kept});
  return played;
}

const InstanceRecording& named(const Played& played, const std::string& name) {
  for (const InstanceRecording& instance : played.recording.instances)
    if (instance.recording.instance == name) return instance;
  throw std::runtime_error("no instance " + name);
}

const std::vector<float>& samples(const Played& played, const std::string& name, int32_t pin) {
  const auto& instances = played.recording.instances;
  for (size_t i = 0; i < instances.size(); ++i)
    if (instances[i].recording.instance == name)
      return played.kept.streams.at(rackPinKey(static_cast<int32_t>(i), pin));
  throw std::runtime_error("no instance " + name);
}

std::vector<int64_t> clocksOf(const std::vector<SentByModule>& sent, bool midi, int32_t pin) {
  std::vector<int64_t> clocks;
  for (const SentByModule& s : sent)
    if (s.midi == midi && s.pin == pin) clocks.push_back(s.clock);
  return clocks;
}

std::vector<std::pair<int64_t, int32_t>> statusesInto(const Recording& recording, int32_t pin) {
  std::vector<std::pair<int64_t, int32_t>> statuses;
  for (const TimedStatus& status : recording.statusesIn)
    if (status.pin == pin) statuses.emplace_back(status.clock, status.status);
  return statuses;
}

float pulseAt(int64_t clock) { return (clock / 3000) % 2 == 0 ? 0.5f : 0.0f; }

// The clean test module "follower" ("Out" = 0.5 × "In", a note at each rise of "In") listed
// before the clock that drives it; "echo" passes the follower's notes on.
const std::string kFollower = R"({"sampleRate": 48000, "length": 11968, "blockSize": 64,
  "rack": [{"name": "follower", "module": ")" +
                              kClean + R"(", "lists": {"Gain": "Half"}},
           {"name": "clock", "module": "Nalto Pacer"},
           {"name": "echo", "module": ")" +
                              kClean + R"("}],
  "wires": [{"from": ["clock", "Pulse Out"], "to": ["follower", "In"]},
            {"from": ["follower", "MIDI Out"], "to": ["echo", "MIDI In"]}]})";

TEST(Rack, EachModuleIsProcessedAfterEveryModuleWiredIntoIt) {
  EXPECT_EQ(rackOrder(parseRack(json::parse(kFollower), "")), (std::vector<int32_t>{1, 0, 2}));
}

TEST(Rack, AWiredInputReadsTheUpstreamBufferOfTheSameBlock) {
  const Played rack = play(kFollower);
  const std::vector<float>& in = samples(rack, "follower", 0);
  const std::vector<float>& out = samples(rack, "follower", 3);
  for (int64_t clock = 0; clock < 11968; ++clock) {
    ASSERT_EQ(in[static_cast<size_t>(clock)], pulseAt(clock)) << clock;
    ASSERT_EQ(out[static_cast<size_t>(clock)], 0.5f * pulseAt(clock)) << clock;
  }
}

TEST(Rack, MidiSentOnAWiredOutputReachesTheInputAtItsClock) {
  const Played rack = play(kFollower);
  const std::vector<int64_t> notes = {0, 6000};
  EXPECT_EQ(clocksOf(named(rack, "follower").recording.sent, true, 4), notes);
  EXPECT_EQ(clocksOf(named(rack, "echo").recording.sent, true, 4), notes);
  ASSERT_EQ(named(rack, "echo").recording.midiIn.size(), 2u);
  EXPECT_EQ(named(rack, "echo").recording.midiIn[1].message, 0x644090);
}

// Clock → Stepgate → Arpline, in blocks of 64. Each edge of the clock is a one-off status on
// Stepgate's "Input", which Stepgate passes on to "Output" at the same clock and then settles for
// one block size (64 samples) before it asks to idle; so does Arpline behind it. The edge at 3000
// falls in the block from 2944: called at 3000 for 8 samples and the next block's 64, Stepgate
// idles from 3072; the edge at 6000 (block from 5952) gives 16 + 64 samples, idle from 6080.
// Step "1" moves to 5.0 at 1000 while Stepgate idles: the host announces the move as a one-off
// status, which wakes Stepgate there (24 + 64 samples, idle from 1088), and "Output" follows.
const std::string kChain = R"({"sampleRate": 48000, "length": 9100, "blockSize": 64,
  "rack": [{"name": "clock", "module": "Nalto Pacer"},
           {"name": "steps", "module": "Nalto Stepgate",
            "streams": {"1": {"steps": [[0, 1.0], [1000, 5.0]]}, "2": 2.0}},
           {"name": "arp", "module": "Nalto Arpline"}],
  "wires": [{"from": ["clock", "Pulse Out"], "to": ["steps", "Input"]},
            {"from": ["steps", "Output"], "to": ["arp", "Gate"]}]})";

TEST(Rack, AStatusReachesTheWiredInputAtItsClockBeforeThatSampleIsProcessed) {
  const Played rack = play(kChain);
  const Recording& steps = named(rack, "steps").recording;
  const std::vector<std::pair<int64_t, int32_t>> input = {{0, StatusStatic},
                                                          {0, StatusOneOff},
                                                          {3000, StatusOneOff},
                                                          {6000, StatusOneOff},
                                                          {9000, StatusOneOff}};
  EXPECT_EQ(statusesInto(steps, 0), input);
  // Stepgate answers every status at the clock the host delivered it at; Arpline hears it there.
  std::vector<int64_t> answered = clocksOf(steps.sent, false, 19);
  answered.erase(std::unique(answered.begin(), answered.end()), answered.end());
  EXPECT_EQ(answered, (std::vector<int64_t>{0, 1000, 3000, 6000, 9000}));
  std::vector<int64_t> heard;
  for (const auto& [clock, status] : statusesInto(named(rack, "arp").recording, 1))
    if (heard.empty() || heard.back() != clock) heard.push_back(clock);
  EXPECT_EQ(heard, answered);
}

TEST(Rack, AnIdleModuleIsCalledAgainAtTheSampleOfItsNextEventAndHoldsWhatItLastWrote) {
  const Played rack = play(kChain);
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {64, 1000}, {1088, 3000}, {3072, 6000}, {6080, 9000}, {9088, 9100}};
  for (const char* name : {"steps", "arp"}) {
    std::vector<std::pair<int64_t, int64_t>> idle;
    for (const IdleStretch& stretch : named(rack, name).recording.idle)
      idle.emplace_back(stretch.from, stretch.to);
    EXPECT_EQ(idle, expected) << name;
  }
  EXPECT_TRUE(named(rack, "clock").recording.idle.empty());
  const std::vector<float>& output = samples(rack, "steps", 19);
  const std::vector<float>& staircase = samples(rack, "steps", 20);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(output[i], 1.0f) << i;     // step 1
  for (size_t i = 1000; i < 3000; ++i) ASSERT_EQ(output[i], 5.0f) << i;  // step 1, moved
  for (size_t i = 3000; i < 6000; ++i) ASSERT_EQ(output[i], 0.0f) << i;
  EXPECT_EQ(output[6000], 2.0f);
  EXPECT_EQ(staircase[5999], staircase[0]);
  EXPECT_GT(staircase[6000], staircase[5999]);
  EXPECT_EQ(named(rack, "steps").processedSamples,
            64 + (24 + 64) + (8 + 64) + (16 + 64) + (24 + 64));
}

// A running step that plays (a ramp on step "1", while the pulse is high): Stepgate keeps running
// while it moves, and "Output" follows it sample by sample instead of freezing after one block;
// once the ramp holds still at 2000 (a static status), Stepgate settles and idles.
TEST(Rack, ARunningStepThatPlaysKeepsStepgateRunning) {
  std::string patch = kChain;
  const std::string moving = R"("1": {"steps": [[0, 1.0], [1000, 5.0]]})";
  patch.replace(patch.find(moving), moving.size(), R"("1": {"ramp": [[0, 1.0], [2000, 5.0]]})");
  const Played rack = play(patch);
  const std::vector<float>& output = samples(rack, "steps", 19);
  EXPECT_FLOAT_EQ(output[1000], 3.0f);
  EXPECT_FLOAT_EQ(output[2000], 5.0f);
  const auto& idle = named(rack, "steps").recording.idle;
  ASSERT_FALSE(idle.empty());
  EXPECT_GT(idle.front().from, 2000) << "no idling while step 1 moves";
}

TEST(Rack, WithIdlingIgnoredTheModuleIsCalledThroughout) {
  RunOptions options;
  options.honourIdle = false;
  const Played rack = play(kChain, options);
  EXPECT_TRUE(named(rack, "steps").recording.idle.empty());
  EXPECT_EQ(named(rack, "steps").processedSamples, 143 * 64);  // every block is whole
  EXPECT_EQ(samples(rack, "steps", 19)[1000], 5.0f);
}

// Arpline alone with its "Gate" held high (the default 5): it settles for 64 samples and idles.
// A key pressed at 1000 wakes it there, and the held gate starts the note at that very sample.
TEST(Rack, MidiWakesAnIdleModuleAtItsSample) {
  const Played rack = play(R"({"sampleRate": 48000, "length": 2048, "blockSize": 64,
    "rack": [{"name": "arp", "module": "Nalto Arpline", "lists": {"On/Off": "On"},
              "midi": [{"at": 1000, "noteOn": 60}]}]})");
  const InstanceRecording& arp = named(rack, "arp");
  const std::vector<IdleStretch>& idle = arp.recording.idle;
  ASSERT_EQ(idle.size(), 2u);
  EXPECT_EQ(idle[0].from, 64);
  EXPECT_EQ(idle[0].to, 1000);
  EXPECT_EQ(idle[1].from, 1024);
  EXPECT_EQ(clocksOf(arp.recording.sent, true, 4), (std::vector<int64_t>{1000}));
}

TEST(Rack, AnOutputFansOutToEveryWiredInput) {
  const Played rack = play(R"({"sampleRate": 48000, "length": 7000, "blockSize": 100,
    "rack": [{"name": "clock", "module": "Nalto Pacer"},
             {"name": "a", "module": ")" +
                           kClean + R"("},
             {"name": "b", "module": "Nalto Stepgate"}],
    "wires": [{"from": ["clock", "Pulse Out"], "to": ["a", "In"]},
              {"from": ["clock", "Pulse Out"], "to": ["b", "Input"]}]})");
  const Recording& a = named(rack, "a").recording;
  const Recording& b = named(rack, "b").recording;
  EXPECT_EQ(samples(rack, "a", 0), samples(rack, "b", 0));
  EXPECT_EQ(samples(rack, "a", 0), samples(rack, "clock", 0));
  EXPECT_EQ(statusesInto(a, 0), statusesInto(b, 0));
  EXPECT_EQ(clocksOf(a.sent, true, 4), (std::vector<int64_t>{0, 6000}));
}

TEST(Rack, ABadRackIsRefusedWithOneMessageNamingTheEntryAndTheFault) {
  const std::string clean = kClean;
  auto rackWith = [&](const std::string& wires, const std::string& extra = "") {
    return R"j({"rack": [{"name": "clock", "module": "Nalto Pacer"},
                       {"name": "steps", "module": "Nalto Stepgate")j" +
           extra + R"j(},
                       {"name": "arp", "module": "Nalto Arpline"},
                       {"name": "x", "module": ")j" +
           clean + R"j("}, {"name": "y", "module": ")j" + clean + R"j("}],
             "wires": [)j" +
           wires + "]}";
  };
  const std::string pulseToInput =
      R"j({"from": ["clock", "Pulse Out"], "to": ["steps", "Input"]})j";
  const struct {
    std::string patch;
    std::string message;
  } cases[] = {
      {R"j({"rack": [{"name": "a", "module": "Nalto Nothing"}]})j",
       "rack[0].module: no module \"Nalto Nothing\": it is no library file"},
      {rackWith(R"j({"from": ["clock", "Pulse Out"], "to": ["stepz", "Input"]})j"),
       "wires[0].to[0]: the rack has no instance \"stepz\""},
      {rackWith(R"j({"from": ["clock", "Pulse Out"], "to": ["steps", "Inptu"]})j"),
       "wires[0].to[1]: Nalto Stepgate (\"steps\") has no pin \"Inptu\""},
      {rackWith(R"j({"from": ["clock", "Pulse Out"], "to": ["steps", 21]})j"),
       "wires[0].to[1]: 21 is outside 0 to 20"},
      {rackWith(R"j({"from": ["clock", "Bar Start"], "to": ["steps", "Reset"]})j"),
       "wires[0].to[1]: \"Reset\" names 2 pins of Nalto Stepgate; say \"Reset (list)\" or 1 or "
       "\"Reset "
       "(stream)\" or 18"},
      {rackWith(R"j({"from": ["clock", "Bar Start"], "to": ["steps", "Reset (list)"]})j"),
       "wires[0] (clock · Bar Start → steps · Reset): a stream output cannot feed a list input"},
      {rackWith(R"j({"from": ["arp", "MIDI Out"], "to": ["steps", "Input"]})j"),
       "wires[0] (arp · MIDI Out → steps · Input): a MIDI output cannot feed a stream input"},
      {rackWith(R"j({"from": ["steps", "Input"], "to": ["arp", "Gate"]})j"),
       "\"steps · Input\" is an input; a wire starts at an output"},
      {rackWith(R"j({"from": ["steps", "Output"], "to": ["clock", "Bar Start"]})j"),
       "\"clock · Bar Start\" is an output; a wire ends at an input"},
      {rackWith(pulseToInput + R"j(, {"from": ["clock", "Bar Start"], "to": ["steps", 0]})j"),
       "wires[1] (clock · Bar Start → steps · Input): \"steps · Input\" is already wired from "
       "\"clock · Pulse Out\" (wires[0]"},
      {rackWith(R"j({"from": ["x", "Out"], "to": ["y", "In"]}, {"from": ["arp", "Pulse Out"],
                   "to": ["x", "In"]}, {"from": ["y", "Out"], "to": ["arp", "Gate"]})j"),
       "wires[2] (y · Out → arp · Gate): closes a cycle: arp → x → y → arp"},
      {rackWith(R"j({"from": ["x", "MIDI Out"], "to": ["x", "MIDI In"]})j"),
       "closes a cycle: x → x"},
      {rackWith(pulseToInput, R"j(, "streams": {"Input": 1.0})j"),
       "rack[1].streams: \"steps · Input\" is wired from \"clock · Pulse Out\""},
      {R"j({"rack": [{"name": "a", "module": "Nalto Pacer"}, {"name": "a", "module": "Nalto Pacer"}]})j",
       "rack[1].name: \"a\" is already the name of rack[0]"},
      {R"j({"rack": [{"name": "a", "module": "Nalto Pacer", "lists": {"Pulse Divide": "5"}}]})j",
       "rack[0].lists.Pulse Divide: \"5\" is none of the choices"},
      {R"j({"rack": [{"name": "a", "module": "Nalto Pacer", "blockSize": 64}]})j",
       "rack[0]: unknown key \"blockSize\""},
  };
  for (const auto& c : cases) {
    try {
      parseRack(json::parse(c.patch), "");
      ADD_FAILURE() << "accepted: " << c.patch;
    } catch (const std::runtime_error& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos)
          << refusal.what() << "\n  expected: " << c.message;
    }
  }
}

TEST(Rack, APinSharingItsNameIsNamedByIndexOrByNameAndKind) {
  for (const char* pin : {"18", "\"Reset (stream)\""}) {
    const Rack rack = parseRack(json::parse(R"({"rack": [{"name": "clock", "module": "Nalto Pacer"},
        {"name": "steps", "module": "Nalto Stepgate"}],
        "wires": [{"from": ["clock", "Bar Start"], "to": ["steps", )" +
                                            std::string(pin) + "]}]}"),
                                "");
    EXPECT_EQ(rack.wires[0].to.pin, 18) << pin;
  }
}

}  // namespace
}  // namespace nalto::modhost
