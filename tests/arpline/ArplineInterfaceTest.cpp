// Nalto Arpline as the host meets it: module information, pins, start and pin status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ArplineHost.h"
#include "nalto/DispatchOpcode.h"
#include "nalto/HostRequest.h"

namespace arpline_test {
namespace {

using nalto::host::HostInstance;
using nalto::host::LoggedRequest;
using nalto::host::SentMessage;
using testing::ElementsAre;

// Splits text at each '\n' with getline, so a final newline adds no empty entry and empty text
// gives an empty vector; that is why a trailing newline is checked separately below.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

TEST(ArplineInfo, NamesTheModuleAndDescribesIt) {
  ModuleInfoRecord info;
  ASSERT_TRUE(arplineLibrary().moduleInfo(info)) << arplineLibrary().error();
  EXPECT_STREQ(info.name, "Nalto Arpline");
  EXPECT_STREQ(info.identifier, "Nalto Arpline");
  EXPECT_EQ(info.sdkVersion, 2120);

  const std::string about = info.aboutText;
  const std::vector<std::string> aboutLines = lines(about);
  ASSERT_EQ(aboutLines.size(), 6u) << about;
  EXPECT_EQ(aboutLines[0], "Nalto Arpline");
  // The project owns no web site, so the address line points to none.
  EXPECT_THAT(aboutLines[2], testing::StartsWith("No web site"));
  // The whole text is searched, not just the address line, so no line may carry anything that
  // looks like a web address.
  for (const char* address : {"://", "www.", ".org", ".com"})
    EXPECT_THAT(about, testing::Not(testing::HasSubstr(address)));
  EXPECT_THAT(aboutLines[3], testing::StartsWith("Copyright"));
  EXPECT_EQ(aboutLines[4], "");
  EXPECT_EQ(aboutLines[5], "Basic Arpeggiator");
  // Safe to index because the six-line assertion above proves the text is not empty; this catches
  // the trailing newline that lines() would hide.
  EXPECT_NE(about.back(), '\n');
}

// The record is zero-initialised, so a null name proves the module wrote no name for index 1,
// while sdkVersion is still expected to be filled and the call to return 0.
TEST(ArplineInfo, OnlyIndexZeroHoldsAModule) {
  ModuleInfoRecord info{};
  EXPECT_EQ(arplineLibrary().getModuleProperties()(1, &info), 0);
  EXPECT_EQ(info.sdkVersion, 2120);
  EXPECT_EQ(info.name, nullptr);
}

// One row of the expected pin table; a null text means the pin must report a null pointer, not an
// empty string.
struct ExpectedPin {
  const char* name;
  int32_t direction;
  int32_t dataType;
  bool hasVariable;
  const char* defaultText;
  const char* listText;
};

// Rows are in pin-index order, so entry i is compared with the description of pin i.
const ExpectedPin kExpectedPins[PinCount] = {
    {"MIDI In", DirectionIn, DataMidi, false, nullptr, nullptr},
    {"Gate", DirectionIn, DataStream, true, "5", nullptr},
    {"On/Off", DirectionIn, DataList, true, "0", "Off=0,On=1"},
    {"Mode", DirectionIn, DataList, true, "1", "Up=1,Down=2,Random1=3,Random2=4"},
    {"MIDI Out", DirectionOut, DataMidi, false, nullptr, nullptr},
    {"Pulse Out", DirectionOut, DataStream, true, nullptr, nullptr},
};

// Separates the null case so that an expected null demands a null pointer rather than any string
// comparison.
void expectText(const char* actual, const char* expected) {
  if (expected == nullptr) {
    EXPECT_EQ(actual, nullptr);
  } else {
    EXPECT_STREQ(actual, expected);
  }
}

TEST(ArplinePins, DescribesSixPinsFieldByField) {
  HostInstance host(arplineLibrary());
  ASSERT_EQ(host.describedPinCount(), PinCount);
  for (int32_t index = 0; index < PinCount; ++index) {
    SCOPED_TRACE(index);
    const ExpectedPin& expected = kExpectedPins[index];
    const PinDescription& d = host.pin(index).description;
    EXPECT_STREQ(d.name, expected.name);
    EXPECT_EQ(d.direction, expected.direction);
    EXPECT_EQ(d.dataType, expected.dataType);
    // Only the presence of a value variable is checked here; its address is compared across pins
    // below.
    EXPECT_EQ(d.valueAddress != nullptr, expected.hasVariable);
    expectText(d.defaultText, expected.defaultText);
    expectText(d.listText, expected.listText);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.reserved, 0);
  }
  // Distinct addresses show that the gate and pulse streams, and the two list pins, have separate
  // storage.
  EXPECT_NE(host.pin(Gate).description.valueAddress, host.pin(PulseOut).description.valueAddress);
  EXPECT_NE(host.pin(OnOff).description.valueAddress, host.pin(Mode).description.valueAddress);
}

TEST(ArplinePins, IndexesOutsideTheTableAreRefusedAndLeaveTheRecord) {
  HostInstance host(arplineLibrary());
  // Indexes just past the table, a negative one and the most negative one, which would break a
  // check that only looks at one bound or negates the index.
  for (int32_t index : {6, 7, -1, INT32_MIN}) {
    SCOPED_TRACE(index);
    PinDescription description;
    // Filling with a fixed byte pattern makes any write by the module show up in the memcmp below.
    std::memset(&description, 0xA5, sizeof description);
    PinDescription untouched = description;
    EXPECT_EQ(host.dispatch(DispatchDescribePin, index, 0, &description), 0);
    EXPECT_EQ(std::memcmp(&description, &untouched, sizeof description), 0);
  }
}

TEST(ArplineStart, BuildsPinsInstallsTheRoutineAndEndsWithTheStartupQuery) {
  HostInstance host(arplineLibrary());
  // Taken before start so the test can show that start installs a different process routine.
  const ProcessEntry before = host.record()->processRoutine;
  // Clearing here leaves only the requests that start itself makes.
  host.clearLog();
  host.start();

  EXPECT_THAT(host.requestCodes(),
              ElementsAre(HostGetPinCount, HostProcessRoutineChanged, HostStartupQuery));
  const LoggedRequest& query = host.requests().back();
  EXPECT_EQ(query.index, 0);
  EXPECT_EQ(query.value, 0);
  EXPECT_NE(query.pointer, 0);  // the host fills all 100 bytes of it
  EXPECT_EQ(query.opt, 0.0f);
  EXPECT_NE(host.record()->processRoutine, before);
}

// Pin status: "Gate" decides what "Pulse Out" reports and whether the module keeps running.
struct StatusCase {
  const char* name;
  int32_t changedPin;
  int32_t gateStatus;  // the status "Gate" holds when the change arrives
  float gateValue;
  int32_t pulseStatus;
  bool keepsRunning;
};

class ArplineStatus : public ArplineTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ArplineStatus, FollowsTheGate) {
  const StatusCase& c = GetParam();
  // The routine installed by start; if the module switches to another routine, this comparison
  // turns false.
  const ProcessEntry main = host.record()->processRoutine;
  host.setBlockStartClock(700);
  host.fill(Gate, c.gateValue);
  // When another pin changes, Gate's status is set first and the log cleared, so only the reaction
  // to the other pin's change is seen; that pin is sent status 2.
  if (c.changedPin != Gate) host.sendPinStatus(Gate, c.gateStatus);
  host.clearLog();
  host.sendPinStatus(c.changedPin, c.changedPin == Gate ? c.gateStatus : 2);

  // Exactly one status goes out, on "Pulse Out", stamped with the block start clock of 700.
  EXPECT_THAT(host.statusesSent(), ElementsAre(SentMessage{PulseOut, c.pulseStatus, 700}));
  EXPECT_EQ(host.record()->processRoutine == main, c.keepsRunning);

  // Block size 1024 in calls of 256: a settling module asks to idle from the fourth call on.
  std::vector<bool> askedToIdle;
  // Five calls of 256 samples; with a 1024-sample block the fourth and fifth calls fall past the
  // first block.
  for (int32_t call = 0; call < 5; ++call) {
    host.clearLog();
    host.processBlock(256);
    const std::vector<int32_t> codes = host.requestCodes();
    askedToIdle.push_back(std::count(codes.begin(), codes.end(), HostGoIdle) == 1);
  }
  const std::vector<bool> expected = c.keepsRunning
                                         ? std::vector<bool>(5, false)
                                         : std::vector<bool>{false, false, false, true, true};
  EXPECT_EQ(askedToIdle, expected);
}

// A static gate (status 0) reports 1 on "Pulse Out" when its value is 0.0 and 0 when it is 0.5;
// statuses of 2 and above are passed on as they are and keep the module running.
const StatusCase kStatusCases[] = {
    {"RunningGate", Gate, 2, 0.0f, 2, true},
    {"RunningGateAbove2", Gate, 7, 0.0f, 7, true},
    {"StaticGateWithValue", Gate, 0, 0.5f, 0, false},
    {"StaticGateAtZero", Gate, 0, 0.0f, 1, false},
    {"OneOffGate", Gate, 1, 0.5f, 1, false},
    {"ChangeOnModeRereadsTheGate", Mode, 0, 0.0f, 1, false},
    {"ChangeOnMidiOutRereadsTheGate", MidiOut, 2, 0.0f, 2, true},
};

// Each case's name field becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Changes, ArplineStatus, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ArplineTest, SettlingStillPlaysSteps) {
  pressKeys({60});
  host.sendPinStatus(Gate, 0);
  // The status change produces one message and still leaves the step to play key 60.
  ASSERT_EQ(host.statusesSent().size(), 1u);
  EXPECT_EQ(step().playedKey(), 60);
}

// The host holds an idle module's last sample: the call whose step end gives a cycle pulse does
// not ask to idle, and the next one writes 0.0 before it asks.
TEST_F(ArplineTest, SettlesOnUntilTheCyclePulseIsOver) {
  // One call covers the whole block, so each processBlock is one host call.
  constexpr int32_t kBlock = 256;
  host.setBlockSize(kBlock);
  pressKeys({60});
  host.sendPinStatus(Gate, 2);
  host.fill(Gate, 1.0f);
  host.processBlock(kBlock);
  host.fill(Gate, 0.0f);
  host.sendPinStatus(Gate, 1);  // the gate falls at the block start and stays down

  // Read after the fall so the expected status stamp can be built from it.
  const int32_t fallBlock = host.blockStartClock();

  std::vector<bool> askedToIdle;
  std::vector<float> lastPulse;
  std::vector<SentMessage> statuses;
  for (int32_t call = 0; call < 3; ++call) {
    host.clearLog();
    host.processBlock(kBlock);
    const std::vector<int32_t> codes = host.requestCodes();
    askedToIdle.push_back(std::count(codes.begin(), codes.end(), HostGoIdle) == 1);
    // The last sample of each call is the one the host holds once the module idles, so it must
    // already be 0.0 before idling is asked.
    lastPulse.push_back(host.buffer(PulseOut)[kBlock - 1]);
    for (const SentMessage& status : host.statusesSent()) statuses.push_back(status);
  }
  EXPECT_THAT(askedToIdle, ElementsAre(false, true, true));
  EXPECT_THAT(lastPulse, ElementsAre(1.0f, 0.0f, 0.0f));
  EXPECT_THAT(statuses, ElementsAre(SentMessage{PulseOut, 1, fallBlock + kBlock - 1}))
      << "the fall to 0.0 in the second call is announced";
}

}  // namespace
}  // namespace arpline_test
