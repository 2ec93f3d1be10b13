/*
 * Decides which checks run on a library, runs them, and turns their results into text or JSON
 * reports. validateModule groups the wanted checks by the run function they share so that each
 * function runs once, either in separate processes (runIsolated) or in this one (runGuarded). It
 * then keeps only the results of wanted, known checks and sorts them into the order of allChecks.
 * ModuleReport counts outcomes, and both formatters read those counts.
 */
#include "Validator.h"

#include <algorithm>
#include <sstream>

#include "Checks.h"
#include "IsolatedRun.h"

namespace nalto::modhost {

namespace {

// A linear search of allChecks. A null answer for an unknown id is what unknownCheck and both
// formatters test for.
const CheckDefinition* findCheck(const std::string& id) {
  for (const CheckDefinition& check : allChecks())
    if (id == check.id) return &check;
  return nullptr;
}

// The position in allChecks serves as the sort key. An unknown id gets checks.size(), so it sorts
// after every known check.
size_t checkOrder(const std::string& id) {
  const auto& checks = allChecks();
  for (size_t i = 0; i < checks.size(); ++i)
    if (id == checks[i].id) return i;
  return checks.size();
}

// An empty `only` list selects every check.
bool wanted(const CheckDefinition& check, const ValidationOptions& options) {
  return options.only.empty() ||
         std::find(options.only.begin(), options.only.end(), check.id) != options.only.end();
}

bool shown(const CheckResult& result, bool onlyFailed) {
  return !onlyFailed || result.outcome() == Outcome::Failed;
}

const char* outcomeMark(Outcome outcome) {
  switch (outcome) {
    case Outcome::Passed:
      return "PASS";
    case Outcome::Failed:
      return "FAIL";
    case Outcome::Skipped:
      return "SKIP";
  }
  // Reached only for a value outside the three listed outcomes.
  return "?";
}

}  // namespace

// Skipped checks do not make a report fail, and a report with no results passes.
bool ModuleReport::passed() const { return count(Outcome::Failed) == 0; }

int32_t ModuleReport::count(Outcome outcome) const {
  return static_cast<int32_t>(
      std::count_if(results.begin(), results.end(),
                    [&](const CheckResult& r) { return r.outcome() == outcome; }));
}

std::string unknownCheck(const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (findCheck(id) == nullptr) return id;
  return {};
}

ModuleReport validateModule(const std::string& path, const ValidationOptions& options) {
  ModuleReport report;
  report.path = path;
  report.seed = options.seed;
  const CheckContext context{path, options.seed, options.timeoutSeconds};
  std::vector<CheckGroup> groups;
  for (const CheckDefinition& check : allChecks()) {
    if (!wanted(check, options)) continue;
    const bool grouped = std::any_of(groups.begin(), groups.end(), [&](const CheckGroup& group) {
      return group.run == check.run;
    });
    if (grouped) continue;
    groups.push_back({{}, check.run});
    // A group's ids include every check that uses this run function, wanted or not. For example,
    // if A and B share run R and only A is wanted, R runs once and reports both. The filter below
    // drops B.
    for (const CheckDefinition& sharing : allChecks())
      if (sharing.run == check.run) groups.back().ids.push_back(sharing.id);
  }
  std::vector<CheckResult> results;
  // `isolate` is the opposite of --in-process and picks child processes or guarded runs inside
  // this process.
  if (options.isolate) {
    results = runIsolated(groups, context);
  } else {
    for (const CheckGroup& group : groups)
      for (const CheckResult& result : runGuarded(group, context)) results.push_back(result);
  }
  // A group's run can return results for unwanted or unknown ids, and those are dropped here.
  for (const CheckResult& result : results) {
    const CheckDefinition* definition = findCheck(result.id());
    if (definition != nullptr && wanted(*definition, options)) report.results.push_back(result);
  }
  // Groups finish in the order they were built. Sorting by catalogue position gives a fixed order,
  // and the stable sort keeps the order among equal keys.
  std::stable_sort(report.results.begin(), report.results.end(),
                   [](const CheckResult& a, const CheckResult& b) {
                     return checkOrder(a.id()) < checkOrder(b.id());
                   });
  return report;
}

std::string reportText(const std::vector<ModuleReport>& reports, bool onlyFailed) {
  std::ostringstream out;
  for (const ModuleReport& report : reports) {
    out << report.path << "  (seed " << report.seed << ")\n";
    for (const CheckResult& result : report.results) {
      if (!shown(result, onlyFailed)) continue;
      const CheckDefinition* check = findCheck(result.id());
      out << "  " << outcomeMark(result.outcome()) << "  " << result.id();
      // Pads ids to a 24-column field. An id of 10 characters gets 14 spaces, and one of 24 or
      // more characters still gets a single space.
      out << std::string(result.id().size() < 24 ? 24 - result.id().size() : 1, ' ');
      out << (check ? check->title : "");
      if (!result.noteText().empty() && result.outcome() == Outcome::Passed)
        out << " (" << result.noteText() << ")";
      out << "\n";
      // Passed checks end with their title line. Failed and skipped checks go on to list their
      // findings.
      if (result.outcome() == Outcome::Passed) continue;
      for (const std::string& finding : result.findings()) out << "          - " << finding << "\n";
      // Only some findings are kept. If 25 were counted and 10 kept, the text prints "15 more
      // findings".
      const int64_t more = result.findingCount() - static_cast<int64_t>(result.findings().size());
      if (more > 0)
        out << "          - " << more << " more finding" << (more > 1 ? "s" : "") << "\n";
    }
    // The totals count every result, not just the shown ones, so with onlyFailed the passes are
    // still counted.
    out << "  " << (report.passed() ? "valid" : "NOT VALID") << ": "
        << report.count(Outcome::Passed) << " of " << report.results.size() << " checks pass, "
        << report.count(Outcome::Failed) << " fail, " << report.count(Outcome::Skipped)
        << " skipped\n\n";
  }
  return out.str();
}

nlohmann::json reportJson(const std::vector<ModuleReport>& reports, bool onlyFailed) {
  nlohmann::json modules = nlohmann::json::array();
  for (const ModuleReport& report : reports) {
    nlohmann::json checks = nlohmann::json::array();
    for (const CheckResult& result : report.results) {
      if (!shown(result, onlyFailed)) continue;
      nlohmann::json entry = result.toJson();
      // Group and title are added only for ids that allChecks knows.
      if (const CheckDefinition* check = findCheck(result.id())) {
        entry["group"] = check->group;
        entry["title"] = check->title;
      }
      checks.push_back(entry);
    }
    modules.push_back({{"library", report.path},
                       {"seed", report.seed},
                       {"passed", report.passed()},
                       {"counts",
                        {{"passed", report.count(Outcome::Passed)},
                         {"failed", report.count(Outcome::Failed)},
                         {"skipped", report.count(Outcome::Skipped)}}},
                       {"checks", checks}});
  }
  // all_of over an empty list is true, so zero reports yield "passed": true.
  bool all =
      std::all_of(reports.begin(), reports.end(), [](const ModuleReport& r) { return r.passed(); });
  return {{"passed", all}, {"modules", modules}};
}

}  // namespace nalto::modhost
