// Runs validation checks in a child process, so that a module that crashes, aborts or never
// returns fails those checks instead of taking the validator down with it. On Linux the child is
// a fork of the validator; Windows has no fork, so there the validator starts itself again as a
// new process that runs the one check named on its command line (`runCheckInChild`).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CheckResult.h"
#include "Checks.h"

namespace nalto::modhost {

// `checks` gives the results of the checks named `ids` (the first is the one a new process is
// told to run); when its process ends without them, each of those checks fails with the reason.
std::vector<CheckResult> runIsolated(const std::vector<std::string>& ids,
                                     const CheckContext& context,
                                     const std::function<std::vector<CheckResult>()>& checks,
                                     int timeoutSeconds);

// The child's side on Windows: runs check `id` (with those sharing its session) and writes the
// results into `resultsFile`; false when that file cannot be written.
bool runCheckInChild(const std::string& id, const CheckContext& context,
                     const std::string& resultsFile);

// Shared by both forms of the child process.
std::vector<CheckResult> runGuarded(const std::vector<std::string>& ids,
                                    const std::function<std::vector<CheckResult>()>& checks);
std::vector<CheckResult> failedAll(const std::vector<std::string>& ids, const std::string& reason);
std::string resultsText(const std::vector<CheckResult>& results);
std::vector<CheckResult> parsedResults(const std::string& text);
// The lines of a child's error output that say what went wrong, such as a sanitizer's report.
std::string errorSummary(const std::string& errors);

}  // namespace nalto::modhost
