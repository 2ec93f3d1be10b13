// Runs every benchmark, then prints each routine's cost per sample against its limit kernel and
// the speed goals against the ratios measured in this run. Google Benchmark's own options apply
// (--benchmark_repetitions, --benchmark_filter, ...), and two of this program's:
//   --ratios=FILE        also writes the ratios of this run into FILE
//   --summarize FILE...  runs nothing: sums up the ratio files of several runs (RunSpread.h)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "RunSpread.h"

namespace nalto::bench {

std::string blockName(const char* module, const char* routine, int32_t block) {
  return std::string(module) + "/" + routine + "/block:" + std::to_string(block);
}

std::string edgeName(const char* module, const char* routine, int32_t block, int32_t edge) {
  return blockName(module, routine, block) + "/edge:" + std::to_string(edge);
}

}  // namespace nalto::bench

namespace {

constexpr char kRatiosOption[] = "--ratios=";

// Takes this program's own --ratios option out of the arguments, for the library's parser.
std::string takeRatiosPath(int& argc, char** argv) {
  std::string path;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kRatiosOption, sizeof kRatiosOption - 1) == 0) {
      path = argv[i] + sizeof kRatiosOption - 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--summarize") == 0)
    return nalto::bench::summarizeRuns(std::vector<std::string>(argv + 2, argv + argc));

  const std::string ratiosPath = takeRatiosPath(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nalto::bench::SpeedReport report(isatty(STDOUT_FILENO) != 0);
  nalto::bench::registerStepgate(report);
  nalto::bench::registerArpline(report);
  nalto::bench::registerPacer(report);
  nalto::bench::registerRack(report);
  nalto::bench::registerPlayground(report);
  nalto::bench::registerEngineCost(report);
#if defined(NALTO_BENCH_AUDIO)
  nalto::bench::registerAudio(report);
#endif
  benchmark::RunSpecifiedBenchmarks(&report);
  const bool met = report.printSummary();
  benchmark::Shutdown();
  if (!ratiosPath.empty()) {
    std::FILE* out = std::fopen(ratiosPath.c_str(), "w");
    if (out == nullptr) return 1;
    report.writeRatios(out);
    std::fclose(out);
  }
  return met ? 0 : 2;
}
