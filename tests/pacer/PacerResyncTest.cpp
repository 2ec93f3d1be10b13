// Locking to the host's song position while the transport runs (120 beats per minute, 48000
// samples per second, divide 4: 3000 samples per half pulse, 24000 per beat).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "PacerHost.h"
#include "nalto/HostRequest.h"

namespace pacer_test {
namespace {

constexpr int32_t kHalfPulse = 3000;
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct NextEdgeCase {
  const char* name;
  int32_t edgesBefore;  // edges run with the transport stopped, one per call
  double position;      // song position at the first edge with the transport running
  int32_t nextEdge;     // samples from that edge to the next
  friend void PrintTo(const NextEdgeCase& c, std::ostream* os) { *os << c.name; }
};

class PacerNextEdgeTest : public PacerTest, public ::testing::WithParamInterface<NextEdgeCase> {};

// The host's lead over the clock, in pulses of the song's grid, moves the next edge by as many
// pulses' worth of samples: the clock's edge stands for the nearest edge of the grid, whichever
// pulse of the beat the clock had counted.
TEST_P(PacerNextEdgeTest, PhaseErrorMovesTheNextEdge) {
  begin();
  for (int32_t i = 0; i < GetParam().edgesBefore; ++i) call(kHalfPulse);
  const int32_t resyncAt = processed();
  runTransportFrom(GetParam().position);
  call(30000);
  const std::vector<int32_t> edges = changes(PulseOut);
  ASSERT_EQ(edges.at(GetParam().edgesBefore), resyncAt);
  EXPECT_EQ(edges.at(GetParam().edgesBefore + 1) - resyncAt, GetParam().nextEdge);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PacerNextEdgeTest,
    ::testing::Values(
        // Pulse 2.25 of the grid, 0.05 beats (1200 samples) late: the fall comes that much early.
        NextEdgeCase{"LateForAPulseOfTheGrid", 0, 2.3, 1800},
        NextEdgeCase{"AheadBySixteenthBeat", 0, 2.0625, 1500},
        NextEdgeCase{"BehindBySixteenthBeat", 0, 1.9375, 4500},
        NextEdgeCase{"OnTheBeat", 0, 7.0, 3000},
        // The seventh rise lands on song position 5.0: whichever pulse of the beat the clock
        // counted, it now stands for the song's, with nothing to correct.
        NextEdgeCase{"OnTheGridWhateverTheClockCounted", 6, 5.0, 3000},
        NextEdgeCase{"LateByAFifthOfAPulse", 0, 2.8, 1800},
        NextEdgeCase{"OnAPulseBetweenBeats", 0, 2.5, 3000},
        // Exactly half a pulse off counts as the host ahead: the fall comes at once.
        NextEdgeCase{"AheadByExactlyHalfAPulse", 0, 2.125, 2},
        // A falling edge stands half a pulse into the pulse: 0.125 beats into the first one.
        NextEdgeCase{"FallingEdgeIsHalfAPulseIn", 1, 3.125, 3000},
        NextEdgeCase{"PositionNotANumber", 0, kNotANumber, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct BeatCase {
  const char* name;
  double position;                 // song position at the first edge
  std::vector<int32_t> barStarts;  // in one long call without further resyncs
  friend void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.name; }
};

class PacerBeatTest : public PacerTest, public ::testing::WithParamInterface<BeatCase> {};

// The pulse of the song's grid that the clock locks onto decides where its bars start: on the
// song's bar lines, every four beats from position 0.
TEST_P(PacerBeatTest, SongBeatDecidesTheNextBarStart) {
  begin();
  runTransportFrom(GetParam().position);
  call(kLongestCall);
  EXPECT_EQ(rises(BarStart), GetParam().barStarts);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PacerBeatTest,
    ::testing::Values(
        // Only a rise on a bar line starts a bar at once.
        BeatCase{"OnBeatOne", 1.0, {72000}}, BeatCase{"OnBeatThree", 3.0, {24000}},
        BeatCase{"OnABarLine", 8.0, {0, 96000}},
        // Pulse 2.25, 0.05 beats late: the correction puts position 4.0 on its sample.
        BeatCase{"IntoBeatTwo", 2.3, {40800}},
        // Before the song's start the bars still fall on position 0.
        BeatCase{"HalfwayThroughBeatMinusTwo", -1.5, {36000}},
        BeatCase{"HalfwayThroughBeatMinusOne", -0.5, {12000}},
        // Far beyond the 32-bit range of beats the bars are still counted from the song.
        BeatCase{"BeyondTheLargestBeat", 3.0e9, {0, 96000}},
        BeatCase{"BeyondTheSmallestBeat", -3.0e9, {0, 96000}},
        // Not a number counts as beat 0; the phase error is unknown and the next edge comes soon.
        BeatCase{"PositionNotANumber", kNotANumber, {0, 93002}},
        BeatCase{"PositionInfinite", kInfinity, {0, 21002}}),
    [](const auto& info) { return std::string(info.param.name); });

// One reading while the transport runs, then a free run: the correction made at that reading
// stays in the sample accumulator's fraction for as long as the clock runs free, so it must be
// the one made from the 32-bit phase error, not from the error in double: these runs, each an
// edge apart at the sample given, were found among 4000 random ones (120 beats per minute and
// 48000 samples per second give the clock's own figures; here the tempo varies).
struct FloatCorrectionCase {
  double tempo;
  int16_t divide;
  double position;  // song position at the one reading
  size_t edge;      // which change of "Pulse Out", counted from 0
  int32_t sample;   // where it comes
  friend void PrintTo(const FloatCorrectionCase& c, std::ostream* os) {
    *os << c.tempo << " bpm, divide " << c.divide << ", position " << c.position;
  }
};

class PacerFloatCorrectionTest : public PacerTest,
                                 public ::testing::WithParamInterface<FloatCorrectionCase> {};

TEST_P(PacerFloatCorrectionTest, FreeRunKeepsTheCorrectionOfTheFloatPhaseError) {
  const FloatCorrectionCase& c = GetParam();
  begin({48000.0f, c.tempo, c.divide});
  runTransportFrom(c.position);
  call(1);
  stopTransport();
  run(100000, 1000);
  EXPECT_EQ(changes(PulseOut).at(c.edge), c.sample);
}

INSTANTIATE_TEST_SUITE_P(Runs, PacerFloatCorrectionTest,
                         ::testing::Values(FloatCorrectionCase{84.0, 4, 84.592, 6, 22560},
                                           FloatCorrectionCase{118.0, 3, 40.881, 2, 11041},
                                           FloatCorrectionCase{68.0, 4, 0.192, 13, 71280}));

class PacerLockTest : public PacerTest {};

// Resynchronised at the first edge of every call, the clock settles onto the host's grid and
// starts the bar at song position 4.0, 1.7 beats after 2.3.
TEST_F(PacerLockTest, ClockLocksOntoTheSongAndStartsTheBarAtPositionFour) {
  begin();
  runTransportFrom(2.3);
  run(140000, 1000);
  EXPECT_EQ(rises(BarStart), (std::vector<int32_t>{40800, 136800}));
  EXPECT_EQ(level(TransportRun, 0), 1.0f);
}

// The song position is given for buffer index 0 of the block, not for the call's first sample.
TEST_F(PacerLockTest, EdgePositionCountsFromTheStartOfTheBuffer) {
  begin();
  host.setTransportRunning(true);
  host.setSongPosition(2.0);
  host.process(500, 10000);  // 500 samples, 1/48 beat, ahead at the first edge
  const auto pulse = statusesOf(host, PulseOut);
  ASSERT_GE(pulse.size(), 2u);
  EXPECT_EQ(pulse[0].clock, kFirstClock + 500);
  EXPECT_EQ(pulse[1].clock, kFirstClock + 500 + 2500);
}

TEST_F(PacerLockTest, OnlyChangedTempoAndTransportAreReported) {
  begin();
  host.clearLog();
  runTransportFrom(0.0);
  run(10000, 1000);
  EXPECT_EQ(statusesOf(host, TempoOut).size(), 1u);
  const auto running = statusesOf(host, TransportRun);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].clock, kFirstClock);

  host.clearLog();
  stopTransport();
  run(10000, 1000);
  EXPECT_TRUE(statusesOf(host, TempoOut).empty());
  const auto stopped = statusesOf(host, TransportRun);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].clock, kFirstClock + 12000);  // the first edge after the stop
  EXPECT_EQ(level(TransportRun, 12000), 0.0f);
}

// With the transport stopped the clock runs freely: its beats keep counting where the song left
// them, and the tempo still follows the host.
TEST_F(PacerLockTest, StoppedTransportLeavesTheBeatCountRunning) {
  begin();
  runTransportFrom(3.0);
  call(1000);  // beat 3
  stopTransport();
  host.setSongPosition(1.0);  // a stopped song's position is not read
  run(30000, 1000);
  EXPECT_EQ(rises(BarStart), (std::vector<int32_t>{24000}));
}

// "Pulse Divide" 12: an edge every 1000 samples. The ninth pulse of the beat rises at 18000; the
// host then switches to 4. The edge already due at 19000 keeps its time and reads the new
// half-period; the next rising edge makes the pulse count (9 + 1) mod 4 = 2, so two more pulses
// finish the beat, and three beats later the bar starts.
TEST_F(PacerLockTest, NewDivideWrapsTheRunningPulseCount) {
  begin({48000.0f, 120.0, 12});
  run(19000, 1000);
  host.setListValue(PulseDivide, 4);
  run(110000, 1000);
  const std::vector<int32_t> risen = rises(PulseOut);
  EXPECT_EQ(std::vector<int32_t>(risen.begin() + 9, risen.begin() + 13),
            (std::vector<int32_t>{18000, 22000, 28000, 34000}));
  EXPECT_EQ(rises(BarStart), (std::vector<int32_t>{0, 106000}));
}

}  // namespace
}  // namespace pacer_test
