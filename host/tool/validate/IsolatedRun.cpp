/*
 * Holds the pieces both platforms' isolated runners share. runGuarded runs one check group and
 * turns a too-slow module or an exception into a failure of every id in the group. resultsText and
 * parsedResults carry results across the process boundary as one JSON array per line. crashReason
 * and hangReason turn the call record a child left into a failure message. runChecksInChild is the
 * child's loop: it resolves each id to its group, writes a "begin" line, runs the group and writes
 * its results line, flushing both so the parent sees progress while it waits.
 */
#include "IsolatedRun.h"

#include <fstream>
#include <sstream>

#include "CallTime.h"

namespace nalto::modhost {

namespace {

// The part of the time limit a check's process calls may take before it stops as too slow.
constexpr double kSlowShareOfLimit = 0.5;

// Holds a parsed call record; an empty `call` means the text matched neither form.
struct RecordedCall {
  bool inCall = false;  // else between calls, after `call`
  std::string call;     // empty when the record holds none
  std::string library;
};

// "in <call> of <library>" or "between calls (the last: <call> of <library>)".
RecordedCall recordedCall(const std::string& record) {
  RecordedCall recorded;
  std::string rest;
  // rfind at position 0 works as a starts-with test.
  if (record.rfind("in ", 0) == 0) {
    recorded.inCall = true;
    rest = record.substr(3);
  } else if (record.rfind("between calls (the last: ", 0) == 0 && record.back() == ')') {
    // 25 is the prefix's length, and taking size - 26 also drops the closing parenthesis. "between
    // calls (the last: process of lib.so)" leaves "process of lib.so".
    rest = record.substr(25, record.size() - 26);
  }
  const size_t of = rest.find(" of ");
  // Without " of " nothing is filled in, and the callers fall back to naming only the library.
  if (of == std::string::npos) return recorded;
  recorded.call = rest.substr(0, of);
  // The split is at the first " of "; everything after it, spaces included, is the library.
  recorded.library = rest.substr(of + 4);
  return recorded;
}

}  // namespace

std::vector<CheckResult> failedAll(const std::vector<std::string>& ids, const std::string& reason) {
  std::vector<CheckResult> results;
  for (const std::string& id : ids) {
    results.emplace_back(id);
    results.back().fail(reason);
  }
  return results;
}

std::vector<CheckResult> runGuarded(const CheckGroup& group, const CheckContext& context) {
  // Slow calls get half the time limit, so a 60 s limit lets module calls take up to 30 s before
  // the check stops as too slow.
  CallTime::startCheck(kSlowShareOfLimit * context.timeoutSeconds);
  try {
    return group.run(context);
  } catch (const ModuleTooSlow& slow) {
    // A too-slow module fails every check of the group with the slowness message alone.
    return failedAll(group.ids, slow.what());
  } catch (const std::exception& error) {
    return failedAll(group.ids, std::string("the check stopped on an exception: ") + error.what());
  }
}

std::string resultsText(const std::vector<CheckResult>& results) {
  nlohmann::json json = nlohmann::json::array();
  for (const CheckResult& result : results) json.push_back(result.toJson());
  return json.dump();
}

std::vector<CheckResult> parsedResults(const std::string& text) {
  std::vector<CheckResult> results;
  for (const nlohmann::json& result : nlohmann::json::parse(text))
    results.push_back(CheckResult::fromJson(result));
  return results;
}

std::string errorSummary(const std::string& errors) {
  std::istringstream lines(errors);
  std::string line;
  std::string summary;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // These markers catch sanitizer reports and the host's own "crash: " lines; matched lines are
    // joined with " | ".
    if (line.find("ERROR") != std::string::npos || line.find("SUMMARY") != std::string::npos ||
        line.find("runtime error") != std::string::npos || line.rfind("crash: ", 0) == 0) {
      summary += (summary.empty() ? "" : " | ") + line;
    }
  }
  // If nothing matched, the last 300 characters stand in, so a summary is never empty when there
  // was error output.
  if (summary.empty() && !errors.empty())
    summary = errors.substr(errors.size() > 300 ? errors.size() - 300 : 0);
  return summary;
}

bool runChecksInChild(const std::vector<std::string>& ids, const CheckContext& context,
                      const std::string& resultsFile) {
  std::ofstream file(resultsFile, std::ios::binary | std::ios::trunc);
  for (const std::string& id : ids) {
    // The first loop finds the id's runner, and the second collects every check sharing that
    // runner. group.ids therefore holds all the checks one run reports, in allChecks order.
    CheckGroup group{{}, nullptr};
    for (const CheckDefinition& check : allChecks())
      if (id == check.id) group.run = check.run;
    for (const CheckDefinition& check : allChecks())
      if (group.run != nullptr && check.run == group.run) group.ids.push_back(check.id);
    // An unknown id stops the child with false before it writes anything for that id.
    if (group.run == nullptr) return false;
    // Flushed before the check runs, so if the process crashes mid-check, this line still marks
    // the group in progress.
    file << "begin " << id << "\n" << std::flush;
    file << resultsText(runGuarded(group, context)) << "\n" << std::flush;
  }
  // Returns false if any write to the file failed along the way.
  return static_cast<bool>(file);
}

std::string crashReason(const std::string& callRecord, const std::string& library,
                        const std::string& what) {
  const RecordedCall recorded = recordedCall(callRecord);
  // With no parsable record, only the library can be named.
  if (recorded.call.empty()) return "the module crashed (" + library + "): " + what;
  if (recorded.inCall)
    return "the module crashed in its " + recorded.call + " (" + recorded.library + "): " + what;
  return "the check's process crashed between calls into the module, after its " + recorded.call +
         " returned (" + recorded.library + "): " + what;
}

std::string hangReason(const std::string& callRecord, const std::string& library,
                       int timeoutSeconds) {
  const std::string limit = std::to_string(timeoutSeconds) + " s";
  const RecordedCall recorded = recordedCall(callRecord);
  if (recorded.call.empty()) return "the check did not end within " + limit + " (" + library + ")";
  if (recorded.inCall)
    return "hung: its " + recorded.call + " did not return within " + limit + " (" +
           recorded.library + ")";
  return "the check did not end within " + limit +
         ", while in no call into the module (the last: " + recorded.call + " of " +
         recorded.library + ", which returned)";
}

}  // namespace nalto::modhost
