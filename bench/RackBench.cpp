// The three modules in one rack, as examples/rack-all-three.json wires them (Nalto Pacer's
// sixteenths through a Nalto Stepgate rhythm into Nalto Arpline's "Gate", a chord held), played
// for 60 s at 48000 samples per second in blocks of 64: the whole host's cost, with the host
// letting Stepgate and Arpline idle between edges as they ask, and with idling ignored.
#include <fstream>
#include <stdexcept>

#include "Benchmarks.h"
#include "PatchFile.h"
#include "RackPatch.h"
#include "RackRenderer.h"

namespace nalto::bench {

namespace {

constexpr int64_t kRackSamples = 60 * 48000;

const modhost::Rack& minuteRack() {
  static const modhost::Rack rack = [] {
    const std::string path = NALTO_EXAMPLES_DIR "/rack-all-three.json";
    std::ifstream file(path);
    nlohmann::json patch = nlohmann::json::parse(file);
    patch["length"] = kRackSamples;
    patch["blockSize"] = 64;
    return modhost::parseRack(patch, NALTO_EXAMPLES_DIR);
  }();
  return rack;
}

void playRack(benchmark::State& state, bool honourIdle) {
  modhost::RunOptions options;
  options.honourIdle = honourIdle;
  int64_t called = 0;
  for (auto _ : state) {
    const modhost::RackRecording played = modhost::renderRack(minuteRack(), options);
    called = 0;
    for (const modhost::InstanceRecording& instance : played.instances)
      called += instance.processedSamples;
  }
  state.counters["samplesProcessed"] = static_cast<double>(called);
}

}  // namespace

void registerRack(SpeedReport& report) {
  const std::string idling = "rack/threeModules60s/idling";
  const std::string ignored = "rack/threeModules60s/idleIgnored";
  benchmark::RegisterBenchmark(idling.c_str(), playRack, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(ignored.c_str(), playRack, false)->Unit(benchmark::kMillisecond);
  report.addMeasure({idling, kRackSamples, ""});
  report.addMeasure({ignored, kRackSamples, ""});
  report.addGoal({"three-module rack, 60 s: idling / idle ignored", idling, ignored, 1.0,
                  "idling saves (<= 1)"});
}

}  // namespace nalto::bench
