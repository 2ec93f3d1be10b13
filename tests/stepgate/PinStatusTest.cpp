/*
 * Checks how the Stepgate module answers pin status changes: which status it sends on "Output" and
 * "Pin vc", when it leaves its main process routine for another and comes back, and when it asks
 * the host to idle. StepGateStatus keeps the routine set when the fixture is built and fixes the
 * sample clock at 500, so runsMainRoutine shows whether the module switched routine and statuses
 * sent from an event carry clock 500. Every change goes through statusChange, which clears the
 * host log first, so each check reads only the statuses and request codes that this change caused.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "StepGateHost.h"
#include "nalto/HostRequest.h"

namespace nalto::host {
// Found by argument lookup when the tests compare what the module sent.
bool operator==(const SentMessage& a, const SentMessage& b) {
  // The clock is compared too, so every expectation pins down when a status was sent as well as
  // what it was.
  return a.pin == b.pin && a.value == b.value && a.clock == b.clock;
}
}  // namespace nalto::host

namespace stepgate_test {
namespace {

using nalto::host::SentMessage;

class StepGateStatus : public StepGateTest {
 protected:
  StepGateStatus() {
    // The routine read right after the fixture starts the instance is the main one that
    // runsMainRoutine compares against.
    mainRoutine = host.record()->processRoutine;
    // A fixed clock lets the expected messages name 500; tests that run process blocks set it
    // again afterwards.
    host.setSampleClock(500);
  }
  // Sends `status` for `pin` and answers the statuses the module sent back.
  std::vector<SentMessage> statusChange(int32_t pin, int32_t status) {
    host.clearLog();
    host.sendPinStatus(pin, status);
    return host.statusesSent();
  }
  bool runsMainRoutine() const { return host.record()->processRoutine == mainRoutine; }
  int32_t idleRequests() const {
    int32_t idles = 0;
    // Adds 1 for each HostGoIdle among the logged request codes, 0 for any other code.
    for (int32_t code : host.requestCodes()) idles += code == HostGoIdle;
    return idles;
  }

  ProcessEntry mainRoutine = nullptr;
};

// One row: the status sent for "Input", the value "Input" holds at that moment, the status both
// outputs must then report, and whether the main routine stays in place.
struct InputCase {
  const char* name;
  int32_t status;
  float value;
  int32_t outputStatus;
  bool running;
};

class StepGateInputStatus : public StepGateStatus,
                            public ::testing::WithParamInterface<InputCase> {};

// "Output" and "Pin vc" both announce what "Input" does to them.
TEST_P(StepGateInputStatus, OutputsFollowTheInputsStatus) {
  const InputCase& input = GetParam();
  host.fill(Input, input.value);
  EXPECT_EQ(statusChange(Input, input.status),
            (std::vector<SentMessage>{{Output, input.outputStatus, 500},
                                      {Stair, input.outputStatus, 500}}));
  EXPECT_EQ(runsMainRoutine(), input.running);
  // Staying in the main routine costs one sample-clock read and two status sends; leaving it also
  // reads the block start clock, reads the sample clock once more and tells the host that the
  // process routine changed.
  if (input.running)
    EXPECT_EQ(host.requestCodes(),
              (std::vector<int32_t>{HostGetSampleClock, HostSetPinStatus, HostSetPinStatus}));
  else
    EXPECT_EQ(
        host.requestCodes(),
        (std::vector<int32_t>{HostGetBlockStartClock, HostGetSampleClock, HostGetSampleClock,
                              HostSetPinStatus, HostSetPinStatus, HostProcessRoutineChanged}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StepGateInputStatus,
    ::testing::Values(InputCase{"Running", StatusRunning, 0.0f, StatusRunning, true},
                      InputCase{"RunningAboveTwo", 3, 0.5f, 3, true},
                      InputCase{"StaticNotZero", StatusStatic, 0.5f, StatusStatic, false},
                      InputCase{"StaticZero", StatusStatic, 0.0f, StatusOneOff, false},
                      InputCase{"StaticNotANumber", StatusStatic,
                                std::numeric_limits<float>::quiet_NaN(), StatusOneOff, false},
                      InputCase{"OneOff", StatusOneOff, 0.5f, StatusOneOff, false}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(StepGateStatus, AChangeOnAnyPinResendsTheStatusFromInput) {
  const std::vector<SentMessage> running = {{Output, 2, 500}, {Stair, 2, 500}};
  // With "Input" running, a static change on any other pin resends the running status, and the
  // main routine stays.
  statusChange(Input, StatusRunning);
  for (int32_t pin = 1; pin < PinCount; ++pin) {
    EXPECT_EQ(statusChange(pin, StatusStatic), running) << "pin " << pin;
    EXPECT_TRUE(runsMainRoutine());
  }

  // With no step selected yet, only the "Reset" stream reaches an output besides "Input".
  const std::vector<SentMessage> still = {{Output, 0, 500}, {Stair, 0, 500}};
  // "Input" is static at 0.5 but no block has been processed yet, so no step is selected and only
  // a running "Reset" makes the outputs run.
  host.fill(Input, 0.5f);
  statusChange(Input, StatusStatic);
  for (int32_t pin = 1; pin < PinCount; ++pin) {
    const bool reaches = pin == ResetInput;
    EXPECT_EQ(statusChange(pin, StatusRunning), reaches ? running : still) << "pin " << pin;
    EXPECT_EQ(runsMainRoutine(), reaches) << "pin " << pin;
    // Set back to static so that the next pin starts from the same state.
    statusChange(pin, StatusStatic);
  }
}

// "Input" static and high has selected step 1; then one more input starts to run. The module
// keeps running, and both outputs say so, exactly when that input reaches an output.
struct MovingInputCase {
  const char* name;
  int32_t pin;
  bool reaches;
};

class StepGateMovingInput : public StepGateStatus,
                            public ::testing::WithParamInterface<MovingInputCase> {};

TEST_P(StepGateMovingInput, KeepsTheModuleRunningWhenItReachesAnOutput) {
  host.fill(Input, kHigh);
  statusChange(Input, StatusStatic);
  // One 64-sample block lets the module select step 1; the clock is then set back to 500 for the
  // expected messages.
  host.processBlock(64);
  host.setSampleClock(500);
  ASSERT_EQ(host.buffer(Output)[63], 1.0f) << "step 1 selected";
  const int32_t status = GetParam().reaches ? StatusRunning : StatusStatic;
  EXPECT_EQ(statusChange(GetParam().pin, StatusRunning),
            (std::vector<SentMessage>{{Output, status, 500}, {Stair, status, 500}}));
  EXPECT_EQ(runsMainRoutine(), GetParam().reaches);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StepGateMovingInput,
                         ::testing::Values(MovingInputCase{"ResetStream", ResetInput, true},
                                           MovingInputCase{"SelectedStep", stepPin(1), true},
                                           MovingInputCase{"AnotherStep", stepPin(2), false},
                                           MovingInputCase{"StepCountList", StepCount, false}),
                         [](const ::testing::TestParamInfo<MovingInputCase>& info) {
                           return std::string(info.param.name);
                         });

// "Input" held high (static) and a ramp on step 1: "Output" follows the ramp in every call, the
// module never asks to idle, and once settling has selected the step both outputs run.
TEST_F(StepGateStatus, OutputFollowsARunningStepWhileInputIsHeldHigh) {
  host.setBlockSize(64);
  statusChange(stepPin(1), StatusRunning);
  host.fill(Input, kHigh);
  statusChange(Input, StatusStatic);
  host.clearLog();
  for (int32_t call = 0; call < 8; ++call) {
    // Call n fills step 1 with 0.01 * n, 0.07 in the last call, and the last sample of "Output"
    // must match it exactly.
    const float ramp = 0.01f * static_cast<float>(call);
    host.fill(stepPin(1), ramp);
    host.processBlock(64);
    EXPECT_EQ(host.buffer(Output)[63], ramp) << "call " << call;
  }
  EXPECT_EQ(idleRequests(), 0);
  // Across all eight calls the running status is sent only once.
  EXPECT_EQ(host.statusesSent(), (std::vector<SentMessage>{{Output, 2, 0}, {Stair, 2, 0}}))
      << "announced in the call whose settling found the step running";
  EXPECT_TRUE(runsMainRoutine());
}

// A running "Reset" stream keeps the module running: a reset that comes long after "Input"
// settled still holds the step at 0, and "Output" goes to 0.0.
TEST_F(StepGateStatus, ARunningResetStreamIsNeverMissed) {
  host.setBlockSize(64);
  statusChange(ResetInput, StatusRunning);
  host.fill(Input, kHigh);
  statusChange(Input, StatusStatic);
  host.clearLog();
  for (int32_t call = 0; call < 8; ++call) host.processBlock(64);
  EXPECT_EQ(host.buffer(Output)[63], 1.0f);
  // The reset arrives after eight blocks have passed since "Input" settled, and it still takes
  // effect in the very next block.
  host.fill(ResetInput, 0.0f);
  host.processBlock(64);
  EXPECT_EQ(host.buffer(Output)[63], 0.0f);
  EXPECT_EQ(idleRequests(), 0);
}

TEST_F(StepGateStatus, SettlingAsksToIdleOnceOneBlockSizeHasPassed) {
  struct Case {
    int32_t blockSize;
    int32_t callCount;
    int32_t firstIdleCall;
  };
  // The first idle comes in the call where the samples since settling reach the block size: 4 ×
  // 256 = 1024; 3 × 30 = 90 is below 100 but 4 × 30 = 120 is not; and 1 × 64 = 64.
  for (const Case& c : {Case{1024, 256, 4}, Case{100, 30, 4}, Case{64, 64, 1}}) {
    SCOPED_TRACE("block size " + std::to_string(c.blockSize));
    host.setBlockSize(c.blockSize);
    // All three cases share one host, so sending static again restarts the count for each case.
    statusChange(Input, StatusStatic);
    for (int32_t call = 1; call <= c.firstIdleCall + 2; ++call) {
      host.clearLog();
      host.processBlock(c.callCount);
      EXPECT_EQ(idleRequests(), call >= c.firstIdleCall ? 1 : 0) << "call " << call;
      // From the first idle call on, each call asks exactly once, and the call makes no other
      // request.
      EXPECT_EQ(host.requestCodes().size(), static_cast<size_t>(idleRequests()));
    }
  }
}

TEST_F(StepGateStatus, AnyStatusChangeRestartsTheCountdown) {
  statusChange(Input, StatusStatic);
  for (int32_t call = 0; call < 3; ++call) host.processBlock(256);
  statusChange(stepPin(4), StatusRunning);
  host.clearLog();
  // The fourth call after the change asks to idle, not the first, so the count started over at the
  // change.
  for (int32_t call = 0; call < 3; ++call) host.processBlock(256);
  EXPECT_EQ(idleRequests(), 0);
  host.processBlock(256);
  EXPECT_EQ(idleRequests(), 1);
}

TEST_F(StepGateStatus, SettlingStillGatesTheSteps) {
  statusChange(Input, StatusStatic);
  EXPECT_EQ(pulses(1).output, 1.0f);
  EXPECT_EQ(pulses(1).output, 2.0f);
}

TEST_F(StepGateStatus, ARunningInputNeverAsksToIdle) {
  statusChange(Input, StatusRunning);
  host.clearLog();
  for (int32_t call = 0; call < 8; ++call) host.processBlock(1024);
  // A running "Input" keeps the module from making any request at all, not just idle requests.
  EXPECT_EQ(host.requestCodes(), std::vector<int32_t>{});
}

}  // namespace
}  // namespace stepgate_test
