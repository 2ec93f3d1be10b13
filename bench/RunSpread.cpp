/*
 * Reads the ratio files of several runs, one file per run, into two tables, limits and goals, each
 * kept by name in the order the names first appear. Every file is read before anything is printed,
 * and one unreadable file stops everything with status 1. For each name it prints the median over
 * the runs with the lowest and highest run. For each goal it also prints a verdict, and only a
 * goal missed by every run makes the result fail.
 */
#include "RunSpread.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace nalto::bench {

namespace {

// One ratio over the runs, in the order the first run wrote it.
struct Series {
  // Filled in the order the files are given; a name that some run did not write has fewer entries.
  std::vector<double> ratios;  // one per run that measured it
  double bound = 0.0;          // goals only
  std::string wanted;          // goals only
};

// A std::map alone would list names alphabetically, so `order` keeps the order of first
// appearance. at() records a name only the first time, so the same name across runs fills one
// series.
struct Table {
  std::vector<std::string> order;
  std::map<std::string, Series> series;

  Series& at(const std::string& name) {
    if (series.count(name) == 0) order.push_back(name);
    return series[name];
  }
};

struct Spread {
  double median;
  double lowest;
  double highest;
};

// Sorts its own copy. For {1.3, 1.1, 1.2, 1.0}: the sorted middle is 2, the median is (1.1 + 1.2)
// / 2 = 1.15, the lowest 1.0 and the highest 1.3. Each series gets a value when it is made, so it
// is never empty.
Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  const double median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
  return {median, values.front(), values.back()};
}

// Each line is kind, name and ratio, separated by tabs; goal lines add the bound and the wanted
// text. Lines of any other kind, empty ones included, are skipped.
bool readRun(const std::string& path, Table& limits, Table& goals) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    std::string name;
    std::string ratio;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, ratio, '\t');
    if (kind == "limit") {
      limits.at(name).ratios.push_back(std::stod(ratio));
    } else if (kind == "goal") {
      Series& goal = goals.at(name);
      goal.ratios.push_back(std::stod(ratio));
      std::string bound;
      std::getline(fields, bound, '\t');
      // The wanted text runs to the end of the line. Each goal line overwrites the bound and the
      // text, so the last file's values stand.
      std::getline(fields, goal.wanted);
      goal.bound = std::stod(bound);
    }
  }
  return true;
}

void printLimits(const Table& limits) {
  std::printf(
      "\nRatio to the limit kernel, cost per sample: median of the runs [lowest, highest]\n");
  for (const std::string& name : limits.order) {
    const Spread s = spreadOf(limits.series.at(name).ratios);
    std::printf("%-48s %8.2f  [%.2f, %.2f]\n", name.c_str(), s.median, s.lowest, s.highest);
  }
}

// Met when every run meets the bound, missed when none does; when the bound lies within the
// spread the runs disagree, and that is noise, not a verdict.
const char* verdictOf(const Spread& s, double bound) {
  // With a bound of 1.25 and runs from 1.1 to 1.3, the highest is above the bound and the lowest
  // is not, so the verdict is unsure.
  if (s.highest <= bound) return "yes";
  if (s.lowest > bound) return "NO";
  return "unsure (within the spread)";
}

bool printGoals(const Table& goals) {
  std::printf(
      "\nGoals: median of the runs [lowest, highest]; met when every run meets the goal,\n"
      "missed (NO) when no run does, unsure when the runs disagree (does not fail)\n");
  std::printf("%-64s %8s  %-18s %-36s %s\n", "measure", "ratio", "spread", "goal", "met");
  bool anyMissed = false;
  for (const std::string& name : goals.order) {
    const Series& goal = goals.series.at(name);
    const Spread s = spreadOf(goal.ratios);
    char spread[40];
    std::snprintf(spread, sizeof spread, "[%.3f, %.3f]", s.lowest, s.highest);
    const char* verdict = verdictOf(s, goal.bound);
    // An unsure verdict does not count as a miss: only a goal whose every run is above the bound
    // fails.
    anyMissed = anyMissed || s.lowest > goal.bound;
    std::printf("%-64s %8.3f  %-18s %-36s %s\n", name.c_str(), s.median, spread,
                goal.wanted.c_str(), verdict);
  }
  return !anyMissed;
}

}  // namespace

int summarizeRuns(const std::vector<std::string>& ratioFiles) {
  Table limits;
  Table goals;
  for (const std::string& path : ratioFiles) {
    if (!readRun(path, limits, goals)) {
      std::fprintf(stderr, "cannot read the ratios of a run: %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("\nSummary of %zu runs\n", ratioFiles.size());
  printLimits(limits);
  // Exits with 2 when some goal was missed by every run, else 0.
  return printGoals(goals) ? 0 : 2;
}

}  // namespace nalto::bench
