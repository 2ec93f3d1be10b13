// The song's grid of pulses across transport restarts and song jumps: from the first edge after
// the transport starts or the song jumps, every pulse of the grid rises once, on its sample, and
// the bars start on the song's bar lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "PacerHost.h"

namespace pacer_test {
namespace {

constexpr double kTempo = 70.0;
constexpr double kSamplesPerBeat = 48000.0 * 60.0 / kTempo;  // 41142.857...

struct RestartCase {
  const char* name;
  int16_t divide;
  int32_t callLength;
  int32_t stopAt;      // samples run from song position 0
  int32_t restartAt;   // samples since start when the transport runs again
  double restartFrom;  // song position there
  friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

class PacerRestartTest : public PacerTest, public ::testing::WithParamInterface<RestartCase> {
 protected:
  // The sample where the song's position reaches `position` after the restart.
  double sampleOf(double position) const {
    return GetParam().restartAt + (position - GetParam().restartFrom) * kSamplesPerBeat;
  }
};

TEST_P(PacerRestartTest, EveryPulseOfTheGridRisesOnceAfterTheFirstEdge) {
  const RestartCase& c = GetParam();
  begin({48000.0f, kTempo, c.divide});
  runTransportFrom(0.0);
  run(c.stopAt, c.callLength);
  stopTransport();
  run(c.restartAt - c.stopAt, c.callLength);
  runTransportFrom(c.restartFrom);
  const double end = sampleOf(c.restartFrom + 9.0);
  run(static_cast<int32_t>(end) - c.restartAt, c.callLength);

  // Rises after the first edge after the restart, each on the first sample at or after its
  // pulse of the grid, one per pulse.
  std::vector<int32_t> after;
  for (int32_t rise : rises(PulseOut))
    if (rise > c.restartAt) after.push_back(rise);
  const std::vector<int32_t> edges = changes(PulseOut);
  int32_t firstEdge = 0;
  for (int32_t edge : edges)
    if (edge >= c.restartAt) {
      firstEdge = edge;
      break;
    }
  std::vector<int32_t> expected;
  for (int32_t k = static_cast<int32_t>(std::ceil(c.restartFrom * c.divide));; ++k) {
    const double at = sampleOf(static_cast<double>(k) / c.divide);
    if (at >= end - 1.0) break;
    if (at > firstEdge) expected.push_back(static_cast<int32_t>(std::ceil(at - 1e-6)));
  }
  ASSERT_FALSE(after.empty());
  std::vector<int32_t> afterFirst(after.begin() + (after.front() <= firstEdge + 2 ? 1 : 0),
                                  after.end());
  ASSERT_EQ(afterFirst.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(afterFirst[i], expected[i], 1) << "pulse " << i << " of the grid";

  // Bars start on the song's bar lines.
  for (int32_t bar = 20; bar <= static_cast<int32_t>(c.restartFrom) + 8; bar += 4) {
    const auto at = static_cast<int32_t>(std::ceil(sampleOf(bar) - 1e-6));
    EXPECT_NEAR(level(BarStart, at + 1), kHigh, 0.0) << "bar line at song position " << bar;
    EXPECT_EQ(level(BarStart, at - 2), kLow) << "bar line at song position " << bar;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, PacerRestartTest,
    ::testing::Values(
        // Stopped at 3 s, started again at 3.7 s on the bar line at 16.
        RestartCase{"DivideTwoBlocksOf64", 2, 64, 144000, 177600, 16.0},
        RestartCase{"DivideTwoBlocksOf512", 2, 512, 144000, 177600, 16.0},
        RestartCase{"DivideFourBlocksOf64", 4, 64, 144000, 177600, 16.0},
        RestartCase{"DivideFourBlocksOf512", 4, 512, 144000, 177600, 16.0},
        // The first edge after the restart a fall, a restart off the grid, a large block.
        RestartCase{"DivideFourRestartWhileHigh", 4, 64, 144000, 190000, 16.0},
        RestartCase{"DivideThreeOffTheGrid", 3, 256, 100000, 150000, 16.1},
        RestartCase{"DivideTwelveBlocksOf4096", 12, 4096, 100000, 150000, 16.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same without a stop: the song jumps back to a bar line while the transport runs.
TEST_F(PacerTest, AJumpBackKeepsEveryPulseOfTheGrid) {
  begin({48000.0f, kTempo, 4});
  runTransportFrom(0.0);
  run(300000, 64);
  runTransportFrom(4.0);
  const int32_t jumpAt = processed();
  run(200000, 64);
  std::vector<int32_t> after;
  for (int32_t rise : rises(PulseOut))
    if (rise > jumpAt + 11000) after.push_back(rise);
  ASSERT_GE(after.size(), 10u);
  for (size_t i = 1; i < after.size(); ++i)
    EXPECT_NEAR(after[i] - after[i - 1], kSamplesPerBeat / 4, 1.0) << "rise " << i;
  for (int32_t rise : after) {
    const double position = 4.0 + (rise - jumpAt) / kSamplesPerBeat;
    EXPECT_NEAR(position * 4, std::round(position * 4), 4.0 / kSamplesPerBeat)
        << "rise at " << rise;
  }
}

}  // namespace
}  // namespace pacer_test
