// The ratios of several runs of the whole benchmark, each written by SpeedReport::writeRatios,
// summed up: per ratio the median over the runs and its spread (lowest and highest run), and per
// goal a verdict that noise alone cannot turn.
#pragma once

#include <string>
#include <vector>

namespace nalto::bench {

// [after the runs] Prints both tables from the ratio files of the runs. Answers the program's
// exit status: 2 when a goal is missed in every run, 1 when a file cannot be read, else 0.
int summarizeRuns(const std::vector<std::string>& ratioFiles);

}  // namespace nalto::bench
