// A small module that the validator's tests build in several versions: one without a fault
// ("Nalto Test Clean") and one per deliberate fault, chosen by NALTO_TEST_FAULT: the faults that
// validate must find, and a crash, a hang and a library that refuses to load, which every host
// program must report by name.
// "Out" follows "In" scaled by "Gain"; each rise of "In" through 0.5 sends a note on
// "MIDI Out"; "MIDI In" passes through to "MIDI Out".
#include <cstdint>
#include <memory>
#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <mutex>
#include <thread>
#endif

#include "nalto/DispatchOpcode.h"
#include "nalto/ModuleCore.h"
#include "nalto/ModuleEntry.h"
#include "nalto/PinRow.h"

namespace {

enum class Fault {
  None,
  AllocatesInProcess,
  WritesPastCount,
  DescribesEveryIndex,
  StampsOutsideCall,
  LocksInProcess,
  SleepsInProcess,
  CrashesInProcess,
  HangsInProcess,
  RefusesToLoad,
  ChangesUnannounced,
  CrashesOnUnknownOpcode,
  WritesItsInput,
  SlowInProcess
};
constexpr auto kFault = static_cast<Fault>(NALTO_TEST_FAULT);

enum Pin : int32_t { In, Gain, MidiIn, Out, MidiOut, PinCount };

constexpr float kRiseThreshold = 0.5f;
constexpr int32_t kNote = 0x644090;  // note-on, key 64, velocity 100, channel 1

// The win32 thread model has no std::mutex: a Windows library locks and sleeps through KERNEL32.
#if defined(_WIN32)
CRITICAL_SECTION guard;
void takeALock() {
  static const bool ready = (InitializeCriticalSection(&guard), true);
  (void)ready;
  EnterCriticalSection(&guard);
  LeaveCriticalSection(&guard);
}
void sleepAMoment() { Sleep(0); }
void sleepMilliseconds(DWORD milliseconds) { Sleep(milliseconds); }
#else
std::mutex guard;
void takeALock() { const std::lock_guard<std::mutex> hold(guard); }
void sleepAMoment() { std::this_thread::sleep_for(std::chrono::nanoseconds(1)); }
void sleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
#endif

}  // namespace

class TestModule : public nalto::ModuleCore {
 public:
  TestModule(HostCallback callback, void* hostHandle) : ModuleCore(callback, hostHandle) {}

  static void fillModuleInfo(ModuleInfoRecord& info) {
    info.name = NALTO_TEST_NAME;
    info.identifier = NALTO_TEST_NAME;
    info.aboutText = NALTO_TEST_NAME "\nA test module for modhost";
  }

  bool describePin(int32_t index, PinDescription& description) override {
    if (kFault != Fault::DescribesEveryIndex)
      return nalto::describePinFromTable(kPins, index, *this, description);
    const bool known = index >= 0 && index < PinCount;
    nalto::describeFromRow(kPins[known ? index : Out], *this, description);
    return true;
  }

  void start() override {
    wasHigh = false;
    ModuleCore::start();
    setProcessRoutine(routine<&TestModule::processGain>);
    // "Out" moves whenever "In" or "Gain" does: it runs from the start, and says so.
    if constexpr (kFault != Fault::ChangesUnannounced)
      sendStatus(Out, sampleClock(), StatusRunning);
  }

  int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                   float opt) override {
    const bool known = opcode >= DispatchStart && opcode <= DispatchNotice;
    if (kFault == Fault::CrashesOnUnknownOpcode && !known) *nowhere = 1.0f;
    return ModuleCore::dispatch(opcode, index, value, pointer, opt);
  }

  void midiReceived(int32_t clock, int32_t message, int16_t) override {
    sendMidi(MidiOut, clock, message);
  }

  void processGain(int32_t offset, int32_t count) {
    if (count <= 0) return;
    if constexpr (kFault == Fault::AllocatesInProcess) scratch.reset(new float[count]);
    if constexpr (kFault == Fault::LocksInProcess) takeALock();
    if constexpr (kFault == Fault::SleepsInProcess) sleepAMoment();
    if constexpr (kFault == Fault::CrashesInProcess) *nowhere = 1.0f;
    if constexpr (kFault == Fault::SlowInProcess) sleepMilliseconds(2);
    if constexpr (kFault == Fault::HangsInProcess)
      for (volatile bool forever = true; forever;) {
      }
    const float scale = gain == 1 ? 0.5f : 1.0f;
    const int32_t firstClock = sampleClock();
    for (int32_t i = offset; i < offset + count; ++i) {
      outBuffer[i] = inBuffer[i] * scale;
      const bool high = inBuffer[i] >= kRiseThreshold;
      if (high && !wasHigh) sendMidi(MidiOut, noteClock(firstClock, i - offset, count), kNote);
      wasHigh = high;
    }
    if constexpr (kFault == Fault::WritesPastCount) outBuffer[offset + count] = 0.0f;
    if constexpr (kFault == Fault::WritesItsInput) inBuffer[offset] = 0.25f;
  }

 private:
  static const nalto::PinRow<TestModule> kPins[PinCount];

  static int32_t noteClock(int32_t firstClock, int32_t sample, int32_t count) {
    return kFault == Fault::StampsOutsideCall ? firstClock + count : firstClock + sample;
  }

  float* inBuffer = nullptr;
  float* outBuffer = nullptr;
  int16_t gain = 2;
  bool wasHigh = false;
  std::unique_ptr<float[]> scratch;
  float* volatile nowhere = nullptr;
};

using Rows = nalto::PinRows<TestModule>;

const nalto::PinRow<TestModule> TestModule::kPins[PinCount] = {
    Rows::streamIn("In", "0", &nalto::pinVariable<&TestModule::inBuffer>),
    Rows::listIn("Gain", "2", "Half=1,Whole=2", &nalto::pinVariable<&TestModule::gain>),
    Rows::midiIn("MIDI In"),
    Rows::streamOut("Out", &nalto::pinVariable<&TestModule::outBuffer>),
    Rows::midiOut("MIDI Out"),
};

NALTO_MODULE_LIBRARY(TestModule)

#if defined(_WIN32)
// The library's entry point answers failure when the loader maps it, so LoadLibrary fails.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return kFault != Fault::RefusesToLoad || reason != DLL_PROCESS_ATTACH;
}
#endif
