#include "StepGateModule.h"

#include "nalto/ModuleEntry.h"
#include "nalto/PinRow.h"
#include "nalto/SampleScan.h"

namespace nalto {

namespace {

constexpr const char* kModuleName = "Nalto Stepgate";
constexpr const char* kAboutText =
    "Nalto Stepgate (auto reset)\n"
    "Written by the Nalto team\n"
    "Nalto Modules\n"
    "Copyright (c) the Nalto team\n"
    "Pulse VC Gate\n";

constexpr float kGateThreshold = 0.5f;
constexpr float kStairRise = 0.1f;  // bit pattern 0x3DCCCCCD, also the level of step 1

}  // namespace

using Rows = PinRows<StepGateModule>;

const PinRow<StepGateModule> StepGateModule::kPins[StepGatePinCount] = {
    Rows::streamIn("Input", "0", &pinVariable<&StepGateModule::inputBuffer>),
    Rows::listIn("Reset", "16", "range 1,16", &pinVariable<&StepGateModule::stepCount>),
    Rows::streamIn("1", "10", &pinVariable<&StepGateModule::stepBuffers, 0>),
    Rows::streamIn("2", "10", &pinVariable<&StepGateModule::stepBuffers, 1>),
    Rows::streamIn("3", "10", &pinVariable<&StepGateModule::stepBuffers, 2>),
    Rows::streamIn("4", "10", &pinVariable<&StepGateModule::stepBuffers, 3>),
    Rows::streamIn("5", "10", &pinVariable<&StepGateModule::stepBuffers, 4>),
    Rows::streamIn("6", "10", &pinVariable<&StepGateModule::stepBuffers, 5>),
    Rows::streamIn("7", "10", &pinVariable<&StepGateModule::stepBuffers, 6>),
    Rows::streamIn("8", "10", &pinVariable<&StepGateModule::stepBuffers, 7>),
    Rows::streamIn("9", "10", &pinVariable<&StepGateModule::stepBuffers, 8>),
    Rows::streamIn("10", "10", &pinVariable<&StepGateModule::stepBuffers, 9>),
    Rows::streamIn("11", "10", &pinVariable<&StepGateModule::stepBuffers, 10>),
    Rows::streamIn("12", "10", &pinVariable<&StepGateModule::stepBuffers, 11>),
    Rows::streamIn("13", "10", &pinVariable<&StepGateModule::stepBuffers, 12>),
    Rows::streamIn("14", "10", &pinVariable<&StepGateModule::stepBuffers, 13>),
    Rows::streamIn("15", "10", &pinVariable<&StepGateModule::stepBuffers, 14>),
    Rows::streamIn("16", "10", &pinVariable<&StepGateModule::stepBuffers, 15>),
    Rows::streamIn("Reset", "10", &pinVariable<&StepGateModule::resetBuffer>),
    Rows::streamOut("Output", &pinVariable<&StepGateModule::outputBuffer>),
    Rows::streamOut("Pin vc", &pinVariable<&StepGateModule::stairBuffer>),
};

void StepGateModule::fillModuleInfo(ModuleInfoRecord& info) {
  info.name = kModuleName;
  info.identifier = kModuleName;
  info.aboutText = kAboutText;
}

bool StepGateModule::describePin(int32_t index, PinDescription& description) {
  return describePinFromTable(kPins, index, *this, description);
}

void StepGateModule::start() {
  stepNumber = 0;
  stairLevel = 0.0f;
  gateLatch = 0;
  ModuleCore::start();
  setProcessRoutine(routine<&StepGateModule::processSteps>);
  // The host may write into the area while it answers; nothing here reads it.
  char scratch[HostStartupScratchBytes];
  callHost(HostStartupQuery, 0, 0, scratch, 0.0f);
}

// Whatever pin's status changed, the module decides afresh from the inputs that reach its outputs.
void StepGateModule::pinStatusChanged(PinLink&) { followInputs(); }

// Both outputs follow the status of "Input": running, it keeps the module running; otherwise the
// module settles and then idles - unless another input that reaches an output is running: the
// "Reset" stream, which moves the step, or the selected step's input, which "Output" carries.
// Then both outputs say they run, and so does the module.
void StepGateModule::followInputs() {
  if (isRunning(PinInput) || !movingInputReachesOutput()) {
    followStatus<&StepGateModule::processSteps, &StepGateModule::settleCountdown,
                 &StepGateModule::settled>(PinInput, PinOutput, PinStair);
    return;
  }
  const int32_t clock = sampleClock();
  sendStatus(PinOutput, clock, StatusRunning);
  sendStatus(PinStair, clock, StatusRunning);
  setProcessRoutine(routine<&StepGateModule::processSteps>);
}

bool StepGateModule::movingInputReachesOutput() {
  if (isRunning(PinInput) || isRunning(PinResetInput)) return true;
  return stepNumber >= 1 && stepNumber <= kStepInputCount &&
         isRunning(PinFirstStep + stepNumber - 1);
}

bool StepGateModule::isRunning(int32_t pinIndex) {
  const PinLink* link = pin(pinIndex);
  return link != nullptr && link->status() >= StatusRunning;
}

// At the end of settling: a step reached while settling may have a running input; then the
// module goes back to running instead of idling.
bool StepGateModule::settled(int32_t) {
  if (!movingInputReachesOutput()) return true;
  followInputs();
  return false;
}

// Walks the call a chunk of samples at a time. A chunk in which the rules change nothing joins the
// run before it: between two changes "Output" follows one step input or is 0.0 and "Pin vc" holds
// its level, so a run is written as one copy and one fill once a change ends it. A chunk with a
// change goes through the per-sample rules, in their quick form where "Reset" holds nowhere in it.
void StepGateModule::processSteps(int32_t offset, int32_t count) {
  const float* input = inputBuffer + offset;
  const float* reset = resetBuffer + offset;
  int32_t runFrom = 0;
  for (int32_t at = 0; at < count; at += kScanChunk) {
    const int32_t length = count - at < kScanChunk ? count - at : kScanChunk;
    // A NaN "Input" reads low; a "Reset" sample not above 0.0, not a number included, holds.
    const uint32_t high =
        sampleMask(at, length, [input](int32_t i) { return input[i] >= kGateThreshold; });
    const uint32_t held = sampleMask(at, length, [reset](int32_t i) { return !(reset[i] > 0.0f); });
    if (changesIn(high, held, length) == 0) continue;

    writeRun(offset, runFrom, at);
    if (held == 0) {
      processReleased(offset + at, length, high);
    } else {
      processSamples(offset, at, at + length);
    }
    runFrom = at + length;
  }
  writeRun(offset, runFrom, count);
}

// The samples of a chunk of `length` samples whose rules would change the step, the level or the
// latch, as bits of the chunk's masks of high "Input" and holding "Reset" samples.
uint32_t StepGateModule::changesIn(uint32_t high, uint32_t held, int32_t length) const {
  // A reset changes something only while a step is selected.
  const bool selected = stepNumber != 0;
  uint32_t changes;
  if (gateLatch != 0) {
    // Latched: the pulse's end opens the latch.
    changes = selected ? ~high | held : ~high;
  } else {
    // Open: a high sample advances unless a reset holds.
    changes = selected ? high | held : high & ~held;
  }
  return changes & chunkBitsBelow(length);
}

// Samples that change nothing: in a latched run "Input" is high throughout, so "Output" follows the
// selected step input; in an open run "Input" is low or no step is selected, so "Output" is 0.0.
void StepGateModule::writeRun(int32_t offset, int32_t from, int32_t to) {
  float* output = outputBuffer + offset;
  float* stair = stairBuffer + offset;
  const float level = stairLevel;  // a local copy, which no store into the buffers can change
  const float* step = selectedStep(stepNumber, offset);
  if (gateLatch != 0 && step != nullptr) {
    for (int32_t i = from; i < to; ++i) output[i] = step[i];
  } else {
    for (int32_t i = from; i < to; ++i) output[i] = 0.0f;
  }
  for (int32_t i = from; i < to; ++i) stair[i] = level;
}

// A chunk of `length` samples from `offset` on in which "Reset" holds nowhere. There every first
// high sample of a pulse advances and the latch after a sample is that sample's gate, so the
// advances come straight from the chunk's mask of high samples, and between two advances "Output"
// is the selected step input where "Input" is high and 0.0 elsewhere.
void StepGateModule::processReleased(int32_t offset, int32_t length, uint32_t high) {
  const uint32_t latchedBefore = (high << 1) | (gateLatch != 0 ? 1u : 0u);
  uint32_t advances = high & ~latchedBefore;
  int32_t from = 0;
  for (;;) {
    const int32_t to = advances == 0 ? length : lowestBit(advances);
    writeGated(offset, from, to, high);
    if (advances == 0) break;
    advance(stepNumber, stairLevel);
    advances &= advances - 1u;
    from = to;
  }
  gateLatch = static_cast<uint8_t>(high >> (length - 1) & 1u);
}

// Samples [from, to) of a chunk from `offset` on with one step selected throughout: "Output" is
// the step input where the chunk's `high` bit is set and 0.0 elsewhere, "Pin vc" the level.
void StepGateModule::writeGated(int32_t offset, int32_t from, int32_t to, uint32_t high) {
  float* output = outputBuffer + offset;
  float* stair = stairBuffer + offset;
  const float level = stairLevel;  // a local copy, which no store into the buffers can change
  const float* step = selectedStep(stepNumber, offset);
  for (int32_t k = from; k < to; ++k) {
    output[k] = (high & chunkBit(k)) != 0 && step != nullptr ? step[k] : 0.0f;
    stair[k] = level;
  }
}

// The per-sample rules over [from, to), for a chunk in which "Reset" holds somewhere. The state
// lives in locals meanwhile, where no store into a buffer can change it.
void StepGateModule::processSamples(int32_t offset, int32_t from, int32_t to) {
  const float* input = inputBuffer + offset;
  const float* reset = resetBuffer + offset;
  float* output = outputBuffer + offset;
  float* stair = stairBuffer + offset;
  int16_t step = stepNumber;
  float level = stairLevel;
  bool latched = gateLatch != 0;
  for (int32_t i = from; i < to; ++i) {
    const bool gateHigh = input[i] >= kGateThreshold;  // not a number reads low

    // Reset: a sample not above 0.0, not a number included, holds the step at 0. Else advance on
    // the first high sample of a pulse.
    if (!(reset[i] > 0.0f)) {
      step = 0;
    } else if (gateHigh && !latched) {
      advance(step, level);
      latched = true;
    }

    // Step output while the gate is high; gate low opens the latch and silences "Output".
    if (gateHigh) {
      output[i] = step >= 1 && step <= kStepInputCount ? stepBuffers[step - 1][offset + i] : 0.0f;
    } else {
      latched = false;
      output[i] = 0.0f;
    }

    // Staircase.
    stair[i] = level;
  }
  stepNumber = step;
  stairLevel = level;
  gateLatch = latched ? 1 : 0;
}

// The buffer of step input `step` from `offset` on, or null when `step` selects no step input.
const float* StepGateModule::selectedStep(int16_t step, int32_t offset) const {
  if (step < 1 || step > kStepInputCount) return nullptr;
  return stepBuffers[step - 1] + offset;
}

// One step on, back to step 1 after the last, with the staircase one rise higher or back at its
// first level.
void StepGateModule::advance(int16_t& step, float& level) const {
  level += kStairRise;
  // Widened so that a list value of 32767 still wraps instead of overflowing the step number.
  const int32_t next = int32_t{step} + 1;
  if (next > stepCount) {
    step = 1;
    level = kStairRise;
  } else {
    step = static_cast<int16_t>(next);
  }
}

}  // namespace nalto

NALTO_MODULE_LIBRARY(nalto::StepGateModule)
