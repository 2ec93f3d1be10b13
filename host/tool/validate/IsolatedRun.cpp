#include "IsolatedRun.h"

#include <fstream>
#include <sstream>

namespace nalto::modhost {

std::vector<CheckResult> failedAll(const std::vector<std::string>& ids, const std::string& reason) {
  std::vector<CheckResult> results;
  for (const std::string& id : ids) {
    results.emplace_back(id);
    results.back().fail(reason);
  }
  return results;
}

std::vector<CheckResult> runGuarded(const std::vector<std::string>& ids,
                                    const std::function<std::vector<CheckResult>()>& checks) {
  try {
    return checks();
  } catch (const std::exception& error) {
    return failedAll(ids, std::string("the check stopped on an exception: ") + error.what());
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
    if (line.find("ERROR") != std::string::npos || line.find("SUMMARY") != std::string::npos ||
        line.find("runtime error") != std::string::npos || line.rfind("crash: ", 0) == 0) {
      summary += (summary.empty() ? "" : " | ") + line;
    }
  }
  if (summary.empty() && !errors.empty())
    summary = errors.substr(errors.size() > 300 ? errors.size() - 300 : 0);
  return summary;
}

bool runCheckInChild(const std::string& id, const CheckContext& context,
                     const std::string& resultsFile) {
  for (const CheckDefinition& check : allChecks()) {
    if (id != check.id) continue;
    const std::vector<CheckResult> results = runGuarded({id}, [&] { return check.run(context); });
    std::ofstream file(resultsFile, std::ios::binary | std::ios::trunc);
    file << resultsText(results);
    file.close();
    return static_cast<bool>(file);
  }
  return false;
}

}  // namespace nalto::modhost
