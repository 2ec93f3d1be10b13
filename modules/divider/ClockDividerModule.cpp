// Nalto Clock Divider, the example of docs/module-authors.md: "Out" passes the first of every
// "Divide" pulses of "Clock" (1 to 8) and stays at 0.0 through the others.
#include <cstdint>

#include "nalto/ModuleCore.h"
#include "nalto/ModuleEntry.h"

namespace nalto {

enum ClockDividerPin : int32_t { PinClock, PinDivide, PinOut, ClockDividerPinCount };

class ClockDividerModule : public ModuleCore {
 public:
  ClockDividerModule(HostCallback callback, void* hostHandle) : ModuleCore(callback, hostHandle) {}

  static void fillModuleInfo(ModuleInfoRecord& info);
  bool describePin(int32_t index, PinDescription& description) override;
  void start() override;
  void pinStatusChanged(PinLink& link) override;

 private:
  static const PinRow<ClockDividerModule> kPins[ClockDividerPinCount];

  void processClock(int32_t offset, int32_t count);
  int32_t groupSize() const;

  // Pin variables: the host writes them, the module only reads them.
  float* clockBuffer = nullptr;
  int16_t divide = 2;
  float* outBuffer = nullptr;

  int32_t pulseCount = 0;       // pulses since the last one that passed, 0 to groupSize() - 1
  bool clockWasHigh = false;    // the last sample of "Clock" was high
  bool passing = false;         // the current pulse passes to "Out"
  int32_t settleCountdown = 0;  // samples left before settling asks the host to idle
};

using DividerRows = PinRows<ClockDividerModule>;

const PinRow<ClockDividerModule> ClockDividerModule::kPins[ClockDividerPinCount] = {
    DividerRows::streamIn("Clock", "0", &pinVariable<&ClockDividerModule::clockBuffer>),
    DividerRows::listIn("Divide", "2", "range 1,8", &pinVariable<&ClockDividerModule::divide>),
    DividerRows::streamOut("Out", &pinVariable<&ClockDividerModule::outBuffer>),
};

constexpr const char* kDividerName = "Nalto Clock Divider";
constexpr float kClockThreshold = 0.5f;  // a "Clock" sample at or above it is high
constexpr float kOutHigh = 0.5f;         // "Out" while a passed pulse is high

void ClockDividerModule::fillModuleInfo(ModuleInfoRecord& info) {
  info.name = kDividerName;
  info.identifier = kDividerName;
  info.aboutText = "Nalto Clock Divider\nPasses the first of every N clock pulses";
}

bool ClockDividerModule::describePin(int32_t index, PinDescription& description) {
  return describePinFromTable(kPins, index, *this, description);
}

void ClockDividerModule::start() {
  ModuleCore::start();
  pulseCount = 0;
  clockWasHigh = false;
  passing = false;
  setProcessRoutine(routine<&ClockDividerModule::processClock>);
}

// While "Clock" runs, so does the module; once it stops, "Out" settles for one block size and the
// host may idle the module.
void ClockDividerModule::pinStatusChanged(PinLink&) {
  followStatus<&ClockDividerModule::processClock, &ClockDividerModule::settleCountdown>(PinClock,
                                                                                        PinOut);
}

void ClockDividerModule::processClock(int32_t offset, int32_t count) {
  const float* clock = clockBuffer + offset;
  float* out = outBuffer + offset;
  for (int32_t i = 0; i < count; ++i) {
    const bool high = clock[i] >= kClockThreshold;  // a sample that is not a number reads low

    // Rising edge: a new pulse, which passes when it is the first of its group.
    if (high && !clockWasHigh) {
      passing = pulseCount == 0;
      pulseCount = pulseCount + 1 >= groupSize() ? 0 : pulseCount + 1;
    }

    out[i] = high && passing ? kOutHigh : 0.0f;
    clockWasHigh = high;
  }
}

// The list's value; one the list does not offer, below 1, passes every pulse.
int32_t ClockDividerModule::groupSize() const { return divide < 1 ? 1 : divide; }

}  // namespace nalto

NALTO_MODULE_LIBRARY(nalto::ClockDividerModule)
