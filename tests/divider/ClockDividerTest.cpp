// Nalto Clock Divider, the module authors' example, through its library and the stand-in host:
// which clock pulses reach "Out", and how the module follows the clock's status.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "nalto/HostRequest.h"
#include "nalto/host/HostInstance.h"

namespace divider_test {
namespace {

using nalto::host::HostInstance;
using nalto::host::ModuleLibrary;

enum Pin : int32_t { Clock, Divide, Out };

constexpr int32_t kPulseLength = 8;  // samples high, then as many low
constexpr int32_t kPulses = 24;
constexpr int32_t kClockLength = 2 * kPulseLength * kPulses;

const ModuleLibrary& dividerLibrary() {
  static const ModuleLibrary library(nalto::host::modulePath("Nalto Clock Divider"));
  return library;
}

class ClockDividerTest : public ::testing::Test {
 protected:
  ClockDividerTest() {
    if (!host.made()) {
      ADD_FAILURE() << "no instance: " << dividerLibrary().error();
      return;
    }
    host.start();
  }

  // Plays kPulses clock pulses whose high samples are `high` in calls of `callLength` samples,
  // and answers the pulses that "Out" passed: 0.5 through the pulse's high samples, 0.0 through
  // its low ones. Every other pulse must leave "Out" at 0.0 throughout.
  std::vector<int32_t> passedPulses(float high, int32_t callLength) {
    float* clock = host.buffer(Clock);
    for (int32_t i = 0; i < kClockLength; ++i) clock[i] = (i / kPulseLength) % 2 == 0 ? high : 0.0f;
    for (int32_t at = 0; at < kClockLength; at += callLength)
      host.process(at, std::min(callLength, kClockLength - at));

    std::vector<int32_t> passed;
    const float* out = host.buffer(Out);
    for (int32_t pulse = 0; pulse < kPulses; ++pulse) {
      const int32_t first = 2 * kPulseLength * pulse;
      const bool passes = out[first] == 0.5f;
      if (passes) passed.push_back(pulse);
      for (int32_t i = first; i < first + 2 * kPulseLength; ++i)
        EXPECT_EQ(out[i], passes && i < first + kPulseLength ? 0.5f : 0.0f) << "sample " << i;
    }
    return passed;
  }

  int32_t idleRequests() const {
    int32_t idles = 0;
    for (int32_t code : host.requestCodes()) idles += code == HostGoIdle;
    return idles;
  }

  HostInstance host{dividerLibrary()};
};

std::vector<int32_t> everyNth(int32_t n) {
  std::vector<int32_t> pulses;
  for (int32_t pulse = 0; pulse < kPulses; pulse += n) pulses.push_back(pulse);
  return pulses;
}

struct DivideCase {
  int16_t divide;
  int32_t groupSize;
};

std::ostream& operator<<(std::ostream& out, const DivideCase& c) {
  return out << "divide " << c.divide;
}

class ClockDividerDivides : public ClockDividerTest,
                            public ::testing::WithParamInterface<DivideCase> {};

// Every list value passes the first pulse and then one in each group; so does a value the list
// does not offer, and one below 1 passes every pulse. Calls that split pulses change nothing.
TEST_P(ClockDividerDivides, PassesTheFirstPulseOfEveryGroup) {
  host.setListValue(Divide, GetParam().divide);
  EXPECT_EQ(passedPulses(0.5f, 5), everyNth(GetParam().groupSize));
}

INSTANTIATE_TEST_SUITE_P(ListValues, ClockDividerDivides,
                         ::testing::Values(DivideCase{1, 1}, DivideCase{2, 2}, DivideCase{3, 3},
                                           DivideCase{8, 8}, DivideCase{0, 1},
                                           DivideCase{-32768, 1}, DivideCase{12, 12}));

// A clock that is not a number reads low, so it never starts a pulse.
TEST_F(ClockDividerTest, AClockThatIsNotANumberPassesNothing) {
  host.setListValue(Divide, 1);
  EXPECT_TRUE(passedPulses(std::numeric_limits<float>::quiet_NaN(), 64).empty());
}

// A running clock keeps the module running; a stopped one lets the host idle it after one block
// size of samples, and a running one again brings it back.
TEST_F(ClockDividerTest, IdlesOneBlockSizeAfterTheClockStops) {
  host.setBlockSize(256);
  host.sendPinStatus(Clock, StatusRunning);
  for (int32_t call = 0; call < 8; ++call) host.processBlock(128);
  EXPECT_EQ(idleRequests(), 0);

  host.fill(Clock, 0.0f);
  host.sendPinStatus(Clock, StatusStatic);
  host.clearLog();
  host.processBlock(128);
  EXPECT_EQ(idleRequests(), 0);
  host.processBlock(128);
  EXPECT_EQ(idleRequests(), 1);

  host.sendPinStatus(Clock, StatusRunning);
  host.clearLog();
  for (int32_t call = 0; call < 8; ++call) host.processBlock(128);
  EXPECT_EQ(idleRequests(), 0);
}

}  // namespace
}  // namespace divider_test
