// Runs validation checks outside the validator's own process, so that a module that crashes,
// aborts or never returns fails the check it did so in instead of taking the validator down.
// On Linux each check is a fork of the validator. Windows has no fork, and starting a process
// there (under wine above all) costs far more than a check, so the validator starts itself again
// once per library, as a process that runs the checks named on its command line one after the
// other (`runChecksInChild`); only after a crash or a hang does a new one go on from the next.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CheckResult.h"
#include "Checks.h"

namespace nalto::modhost {

// The checks one runner gives results of (the first id names the runner).
struct CheckGroup {
  std::vector<std::string> ids;
  CheckRunner run;
};

// The results of every group, in order. A group whose process crashed or was ended at the time
// limit (`context.timeoutSeconds`, counted from the group's start) fails each of its checks with
// the reason, naming the module's library and the call it was in.
std::vector<CheckResult> runIsolated(const std::vector<CheckGroup>& groups,
                                     const CheckContext& context);

// The child's side on Windows: runs the groups named by `ids` in that order and writes, for each,
// a line "begin <id>" before it and a line of its results after it into `resultsFile`; false
// when that file cannot be written.
bool runChecksInChild(const std::vector<std::string>& ids, const CheckContext& context,
                      const std::string& resultsFile);

// Shared by both forms of the child process, and by a run inside the validator: the group's
// results, or each of its checks failed with what stopped it (an exception, a module too slow).
std::vector<CheckResult> runGuarded(const CheckGroup& group, const CheckContext& context);
std::vector<CheckResult> failedAll(const std::vector<std::string>& ids, const std::string& reason);
std::string resultsText(const std::vector<CheckResult>& results);
std::vector<CheckResult> parsedResults(const std::string& text);
// The lines of a child's error output that say what went wrong, such as a sanitizer's report.
std::string errorSummary(const std::string& errors);

// Why a group got no results, from the call record the child left (ModuleCallRecord) and what
// ended it: "the module crashed in its process routine (<library>): <what>", or that a call of
// it has not returned within the time limit.
std::string crashReason(const std::string& callRecord, const std::string& library,
                        const std::string& what);
std::string hangReason(const std::string& callRecord, const std::string& library,
                       int timeoutSeconds);

}  // namespace nalto::modhost
