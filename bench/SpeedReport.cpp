/*
 * Sits in Google Benchmark's console output: it prints as usual and also keeps, by registered
 * name, the CPU time per iteration of each repetition. After RunSpecifiedBenchmarks, printSummary
 * and writeRatios take the median of those times and match it by name against the measures and
 * goals added at registration. A measure or goal with no recorded time, because it was filtered
 * out or ended in an error, is skipped, so ReportRuns must have run before either.
 */
#include "SpeedReport.h"

#include <algorithm>
#include <cstdio>

namespace nalto::bench {

void SpeedReport::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Skips the aggregate rows that repetitions produce and any errored run, so each repetition
    // counts once.
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    // The adjusted time is in the run's unit: 12.5 with kMillisecond is 12.5 / 1000 = 0.0125 s,
    // stored as 1.25e7 ns.
    const double seconds =
        run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    nanoseconds_[run.run_name.function_name].push_back(seconds * 1e9);
  }
}

bool SpeedReport::hasMedian(const std::string& name) const { return nanoseconds_.count(name) != 0; }

// Requires hasMedian(name), since at() finds the entry. Repetitions of 10, 12 and 11 give 11; with
// an even count it is the mean of the two middle values.
double SpeedReport::medianNanoseconds(const std::string& name) const {
  std::vector<double> times = nanoseconds_.at(name);
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

bool SpeedReport::printSummary() const {
  printCosts();
  return printGoals();
}

// For example, a median of 144e6 ns over 2,880,000 samples gives 50 ns per sample.
double SpeedReport::perSample(const Measure& measure) const {
  return medianNanoseconds(measure.name) / static_cast<double>(measure.samplesPerIteration);
}

const Measure* SpeedReport::limitOf(const Measure& measure) const {
  // The limit must have been added as a measure and must have run; otherwise there is no ratio.
  if (measure.limitName.empty() || !hasMedian(measure.limitName)) return nullptr;
  const auto limit = std::find_if(measures_.begin(), measures_.end(),
                                  [&](const Measure& m) { return m.name == measure.limitName; });
  return limit == measures_.end() ? nullptr : &*limit;
}

void SpeedReport::printCosts() const {
  std::printf("\nCost per sample (median of the repetitions) and ratio to the limit kernel\n");
  std::printf("%-48s %12s %12s %8s\n", "benchmark", "ns/sample", "limit", "ratio");
  for (const Measure& measure : measures_) {
    // Per-call measures (0 samples) are left out here, which avoids dividing by zero, and are
    // printed in the second table.
    if (!hasMedian(measure.name) || measure.samplesPerIteration == 0) continue;
    const Measure* limit = limitOf(measure);
    if (limit == nullptr) {
      std::printf("%-48s %12.4f\n", measure.name.c_str(), perSample(measure));
      continue;
    }
    std::printf("%-48s %12.4f %12.4f %8.2f\n", measure.name.c_str(), perSample(measure),
                perSample(*limit), perSample(measure) / perSample(*limit));
  }
  std::printf("\nCost per call (median of the repetitions)\n");
  for (const Measure& measure : measures_) {
    if (!hasMedian(measure.name) || measure.samplesPerIteration != 0) continue;
    std::printf("%-48s %12.2f ns\n", measure.name.c_str(), medianNanoseconds(measure.name));
  }
}

bool SpeedReport::printGoals() const {
  std::printf("\nGoals (ratios of medians from this run)\n");
  std::printf("%-64s %8s  %-36s %s\n", "measure", "ratio", "goal", "met");
  bool allMet = true;
  for (const Goal& goal : goals_) {
    // A goal with either side not run is left out and does not count against allMet.
    if (!hasMedian(goal.measured) || !hasMedian(goal.against)) continue;
    // Medians per iteration, not per sample, so the two benchmarks compared should cover the same
    // number of samples.
    const double ratio = medianNanoseconds(goal.measured) / medianNanoseconds(goal.against);
    const bool met = ratio <= goal.bound;
    allMet = allMet && met;
    std::printf("%-64s %8.3f  %-36s %s\n", goal.label.c_str(), ratio, goal.wanted.c_str(),
                met ? "yes" : "NO");
  }
  return allMet;
}

// Matches the fields readRun expects. The ratio is printed with six decimals and the bound with
// %g, so 1.25 prints as 1.25.
void SpeedReport::writeRatios(std::FILE* out) const {
  for (const Measure& measure : measures_) {
    if (!hasMedian(measure.name) || measure.samplesPerIteration == 0) continue;
    const Measure* limit = limitOf(measure);
    if (limit == nullptr) continue;
    std::fprintf(out, "limit\t%s\t%.6f\n", measure.name.c_str(),
                 perSample(measure) / perSample(*limit));
  }
  for (const Goal& goal : goals_) {
    if (!hasMedian(goal.measured) || !hasMedian(goal.against)) continue;
    std::fprintf(out, "goal\t%s\t%.6f\t%g\t%s\n", goal.label.c_str(),
                 medianNanoseconds(goal.measured) / medianNanoseconds(goal.against), goal.bound,
                 goal.wanted.c_str());
  }
}

}  // namespace nalto::bench
