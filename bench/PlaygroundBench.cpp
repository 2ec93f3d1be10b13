// The playground's live engine on examples/rack-all-three.json: one 128-sample quantum at 48000
// samples per second (the rack host, the three modules and the voice and clicks), natively. The
// same quantum under node and in Chromium: scripts/bench-playground.sh, which sets the three side
// by side.
#include <fstream>
#include <sstream>

#include "Benchmarks.h"
#include "PatchFile.h"
#include "Playground.h"

namespace nalto::bench {

namespace {

void playQuantum(benchmark::State& state) {
  std::ifstream file(NALTO_EXAMPLES_DIR "/rack-all-three.json");
  std::ostringstream patch;
  patch << file.rdbuf();
  const modhost::ModuleFiles modules;
  web::Playground playground(modules);
  playground.load(patch.str());
  playground.startLive(48000.0);
  playground.setTransport(true);
  playground.sendMidi(2, 0x90 | 64 << 8 | 100 << 16, 0);
  for (auto _ : state) playground.playQuantum();
  state.counters["budgetPercent"] = benchmark::Counter(
      100.0 * 48000.0 / web::kQuantum, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

void registerPlayground(SpeedReport&) {
  benchmark::RegisterBenchmark("playground/quantum", playQuantum)->Unit(benchmark::kMicrosecond);
}

}  // namespace nalto::bench
