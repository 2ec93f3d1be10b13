// Checks of process calls and events at every sample rate and block pattern, all read from one
// session: where outputs are written, that inputs stay untouched, the clocks of what the module
// sends, what it does on the real-time path, and which requests it makes and when.
#include <set>

#include "Checks.h"
#include "RealtimeWatch.h"
#include "Workout.h"
#include "nalto/HostRequest.h"

namespace nalto::modhost {

namespace {

// True only for the ten codes in the set; any other value, negative or unknown, counts as foreign.
// The set is built once, on the first call.
bool isInterfaceRequest(int32_t code) {
  static const std::set<int32_t> codes = {
      HostSetPinStatus,       HostGetSampleClock,       HostSendMidi, HostGetPinBuffer,
      HostGetBlockStartClock, HostGetTimeInfo,          HostGoIdle,   HostStartupQuery,
      HostGetPinCount,        HostProcessRoutineChanged};
  return codes.count(code) != 0;
}

// Empty when the request's arguments are sound for the pins the workbench has.
std::string argumentProblem(const host::LoggedRequest& request, const Workbench& bench) {
  // Checked before anything else, so a request whose opt is not exactly 0.0f reports only that,
  // even if its pin index is also wrong.
  if (request.opt != 0.0f) return "opt is not 0";
  // Only these four requests carry a pin index; every other interface request is sound once opt is
  // 0.
  const bool namesPin = request.request == HostSetPinStatus || request.request == HostSendMidi ||
                        request.request == HostGetPinBuffer ||
                        request.request == HostGetBlockStartClock;
  if (!namesPin) return {};
  // The index must lie in [0, pins().size()): with three pins, -1 and 3 are both reported.
  if (request.index < 0 || request.index >= static_cast<int32_t>(bench.pins().size()))
    return "names pin " + std::to_string(request.index) + ", which the module does not have";
  const PinSummary& pin = bench.pins()[static_cast<size_t>(request.index)];
  const std::string label = "pin " + std::to_string(pin.index) + " \"" + pin.name + "\"";
  // A MIDI send needs a pin that is MIDI and an output; an audio output and a MIDI input both
  // fail.
  if (request.request == HostSendMidi && (!pin.isMidi() || pin.isInput()))
    return "sends MIDI on " + label + ", which is no MIDI output";
  if (request.request == HostSetPinStatus && pin.isInput())
    return "sets the status of input " + label;
  // Status 0 and positive values pass; only negative ones are reported.
  if (request.request == HostSetPinStatus && request.value < 0)
    return "sends status " + std::to_string(request.value) + " for " + label;
  return {};
}

// A request made outside a call fails inside, and its code and arguments are still judged into
// codes, so one request can add a finding to both results.
void inspectRequests(const Workbench& bench, CheckResult& codes, CheckResult& inside) {
  for (const host::LoggedRequest& request : bench.host().requests()) {
    const std::string subject = "request " + std::to_string(request.request);
    if (!request.insideCall) inside.fail(subject + " was sent outside any call into the instance");
    if (!isInterfaceRequest(request.request)) {
      codes.fail(subject + " is not one of the interface's requests");
      // A foreign code's arguments have no meaning to check, so it gets just the one finding.
      continue;
    }
    const std::string problem = argumentProblem(request, bench);
    if (!problem.empty()) codes.fail(subject + ": " + problem);
  }
}

// Adds one finding per kind, not one per call: 3 mallocs and a free give "4 calls of heap
// allocation functions ..., the first to malloc()".
void reportMisuse(const NaltoMisuse& misuse, NaltoMisuseKind kind, const char* what,
                  CheckResult& result) {
  if (misuse.count[kind] == 0) return;
  result.fail(std::to_string(misuse.count[kind]) + " calls of " + what +
              " inside process calls and events, the first to " + misuse.first[kind] + "()");
}

}  // namespace

std::vector<CheckResult> checkProcessingSession(const CheckContext& context) {
  CheckResult outputs("output-writes");
  CheckResult inputs("input-buffers");
  CheckResult clocks("message-clocks");
  CheckResult codes("request-codes");
  CheckResult inside("requests-inside-calls");
  CheckResult allocation("realtime-allocation");
  CheckResult locks("realtime-locks");
  CheckResult systemCalls("realtime-syscalls");

  host::ModuleLibrary library(context.path);
  CheckResult skipped;
  naltoWatchLibrary(library.handle());
  // The counts are process-wide; zeroing them here leaves only what the matrix below makes.
  naltoResetRealtimeMisuse();
  int64_t inputWrites = 0;
  runProcessingMatrix(library, context.seed, skipped, [&](const Workbench& bench) {
    reportBreaches(bench, outputs, {Breach::OutputWrite});
    // The first setup that saw inputs written says where; the others only add to the count.
    if (inputWrites == 0)
      for (const std::string& text : bench.breaches(Breach::InputWrite)) inputs.fail(text);
    // Every setup adds to the total, the first included, even though its writes were also listed
    // one by one.
    inputWrites += bench.breachCount(Breach::InputWrite);
    reportBreaches(bench, clocks, {Breach::MessageClock});
    inspectRequests(bench, codes, inside);
  });
  // A summary is added only when some writes went unlisted: the first setup lists 2, the total is
  // 5, so "in all, 5" follows.
  if (inputWrites > inputs.findingCount())
    inputs.fail("in all, " + std::to_string(inputWrites) + " calls changed an input buffer");
  // Read once, after every setup has run, so each count is a total over the whole matrix.
  const NaltoMisuse misuse = naltoRealtimeMisuse();
  reportMisuse(misuse, NaltoMisuseAllocation, "heap allocation functions", allocation);
  reportMisuse(misuse, NaltoMisuseLock, "lock functions", locks);
  reportMisuse(misuse, NaltoMisuseSystemCall, "system call functions", systemCalls);

  std::vector<CheckResult> results = {outputs, inputs,     clocks, codes,
                                      inside,  allocation, locks,  systemCalls};
  for (CheckResult& result : results) {
    // A skipped matrix marks every result skipped, with the skip's first reason.
    if (skipped.outcome() == Outcome::Skipped) result.skip(skipped.findings().front());
    if (result.outcome() == Outcome::Passed)
      result.note("44100, 48000 and 96000 Hz; blocks of 1, 64, 1024 and random counts");
  }
  return results;
}

}  // namespace nalto::modhost
