/*
 * Lists every validation check with its id, group, title and runner, and holds the pin-counting
 * step the checks share. A check that yields one result is wrapped by alone, so every runner has
 * the same signature and returns a vector. Several entries name checkProcessingSession, one runner
 * whose results cover several ids. countDescribedPins tries load, makeModule and then the pin
 * count, in that order. It marks the caller's result skipped at the first step that fails.
 */
#include "Checks.h"

#include "nalto/host/HostInstance.h"

namespace nalto::modhost {

namespace {

// The check is a template argument rather than a captured value, so each instantiation is a plain
// function that fits the CheckRunner pointer type. It returns a one-element vector.
template <CheckResult (*Check)(const CheckContext&)>
std::vector<CheckResult> alone(const CheckContext& context) {
  return {Check(context)};
}

// A module that describes this many pins is taken to describe every index.
constexpr int32_t kMostPinsCounted = 4096;
}  // namespace

const std::vector<CheckDefinition>& allChecks() {
  // Built once, on the first call, as a function-local static. Later calls return the same table.
  // Eight entries name checkProcessingSession.
  static const std::vector<CheckDefinition> checks = {
      {"load", "library", "loads, with getModuleProperties and makeModule found", alone<checkLoad>},
      {"exports", "library", "exports getModuleProperties and makeModule and nothing else",
       alone<checkExports>},
      {"properties", "library", "getModuleProperties for index 0 and 1", alone<checkProperties>},
      {"info-texts", "library", "name, identifier and about text are readable texts",
       alone<checkInfoTexts>},
      {"make-module", "library", "makeModule refuses wrong index and kind, fills the record",
       alone<checkMakeModule>},
      {"describe-pin-range", "pins", "describePin answers false past the last pin and below 0",
       alone<checkDescribePinRange>},
      {"describe-pin-untouched", "pins", "describePin writes nothing when it answers false",
       alone<checkDescribePinUntouched>},
      {"describe-pin-bounds", "pins", "describePin writes nothing outside the 32 bytes",
       alone<checkDescribePinBounds>},
      {"describe-pin-stable", "pins", "describePin gives the same answer when asked twice",
       alone<checkDescribePinStable>},
      {"pin-table", "pins", "pins have names, known types and readable list texts",
       alone<checkPinTable>},
      {"instances", "lifecycle", "many instances side by side", alone<checkInstancesSideBySide>},
      {"lifecycle-cycles", "lifecycle", "make, start, process, stop in cycles",
       alone<checkLifecycleCycles>},
      {"stop-without-start", "lifecycle", "stop without start", alone<checkStopWithoutStart>},
      {"opcodes", "lifecycle", "every opcode and event type, unknown ones included",
       alone<checkOpcodes>},
      {"output-writes", "processing", "no write outside offset..offset+count-1 of an output",
       checkProcessingSession},
      {"input-buffers", "processing", "no write to input buffers", checkProcessingSession},
      {"message-clocks", "processing", "MIDI and statuses stamped inside the call, in order",
       checkProcessingSession},
      {"hostile-streams", "hostile", "NaN, infinities, denormals, huge values on stream inputs",
       alone<checkHostileStreams>},
      {"hostile-lists", "hostile", "every list value from -32768 to 32767 on every list pin",
       alone<checkHostileLists>},
      {"hostile-midi", "hostile", "random MIDI messages", alone<checkHostileMidi>},
      {"hostile-time", "hostile", "odd tempos, song positions and transport flags",
       alone<checkHostileTime>},
      {"hostile-statuses", "hostile", "any pin status value on every pin",
       alone<checkHostileStatuses>},
      {"realtime-allocation", "real-time", "no heap allocation in process calls and events",
       checkProcessingSession},
      {"realtime-locks", "real-time", "no lock in process calls and events",
       checkProcessingSession},
      {"realtime-syscalls", "real-time", "no system call in process calls and events",
       checkProcessingSession},
      {"request-codes", "requests", "only the interface's request codes, with sound arguments",
       checkProcessingSession},
      {"requests-inside-calls", "requests", "no request outside a call into the instance",
       checkProcessingSession},
      {"determinism", "determinism", "two instances given the same inputs give the same outputs",
       alone<checkDeterminism>},
      {"announced-outputs", "statuses",
       "every change of a stream output comes under a status of 1 or 2 for it",
       alone<checkAnnouncedOutputs>},
  };
  // The reference stays valid for the rest of the program, because the table is static.
  return checks;
}

// Each failing step leaves its own skip reason in `result`. On success `result` is left untouched
// and the count is returned.
std::optional<int32_t> countDescribedPins(const host::ModuleLibrary& library, CheckResult& result) {
  if (!library.loaded()) {
    result.skip("the library does not load");
    return std::nullopt;
  }
  // A temporary instance used only to see whether makeModule answers and to read the pin count. It
  // is destroyed when the function returns.
  host::HostInstance instance(library, 1);
  if (!instance.made()) {
    result.skip("makeModule answers null");
    return std::nullopt;
  }
  // Reaching the cap is taken to mean describePin never answered false. A module that truly has
  // 4096 pins is therefore skipped too, while 4095 pins are counted.
  if (instance.describedPinCount() >= kMostPinsCounted) {
    result.skip("describePin never answers false, so the pins cannot be counted");
    return std::nullopt;
  }
  return instance.describedPinCount();
}

}  // namespace nalto::modhost
