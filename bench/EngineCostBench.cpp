// What the rack engine costs beyond the modules' own work: examples/rack-all-three.json (Pacer,
// two Stepgates and Arpline, a chord held) played for ten minutes at 48000 samples per second by
// the engine alone, nothing recorded (`engine`), against the same instances driven by a bare loop
// (`bareLoop`): wires as shared buffers, every module processed in every block in wire order, the
// chord and each input's first status sent once, the host's time told each block, what the
// modules send dropped. The bare loop is the least a host can do to play the rack; the engine
// adds the patch's events at their samples, statuses and MIDI along the wires, idling and the
// record of what was sent.
#include <fstream>
#include <memory>
#include <vector>

#include "Benchmarks.h"
#include "PatchFile.h"
#include "RackRenderer.h"
#include "nalto/PinDescription.h"
#include "nalto/host/HostInstance.h"

namespace nalto::bench {

namespace {

constexpr int64_t kTenMinutes = 600 * 48000;

const modhost::Rack& tenMinuteRack() {
  static const modhost::Rack rack = [] {
    std::ifstream file(NALTO_EXAMPLES_DIR "/rack-all-three.json");
    nlohmann::json patch = nlohmann::json::parse(file);
    patch["length"] = kTenMinutes;
    return modhost::parseRack(patch, NALTO_EXAMPLES_DIR);
  }();
  return rack;
}

void engine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(modhost::renderRack(tenMinuteRack()));
}

// The rack's instances as a bare loop plays them.
class BareRack {
 public:
  explicit BareRack(const modhost::Rack& rack) : rack_(rack), order_(modhost::rackOrder(rack)) {
    const int32_t block = rack.settings.blockSize;
    for (const modhost::RackInstance& instance : rack.instances)
      hosts_.push_back(std::make_unique<host::HostInstance>(*instance.module.library, block));
    for (size_t i = 0; i < hosts_.size(); ++i) prepare(i);
    for (const modhost::RackWire& wire : rack.wires)
      host(wire.to.instance).useBuffer(wire.to.pin, host(wire.from.instance).buffer(wire.from.pin));
    for (size_t i = 0; i < hosts_.size(); ++i) {
      host::HostInstance& h = *hosts_[i];
      h.setSampleRate(static_cast<float>(rack.settings.sampleRate));
      h.setBlockSize(block);
      h.setTempo(120.0);
      h.setTransportRunning(true);
      h.start();
      for (const modhost::PinSummary& pin : rack.instances[i].module.pins)
        if (pin.isInput() && pin.isStream())
          h.sendPinStatus(pin.index, wired(i, pin.index) ? StatusRunning : StatusStatic);
      for (const modhost::TimedMidi& midi : rack.instances[i].inputs.midi)
        h.sendMidi(0, midi.message);
      h.clearLog();
    }
  }

  void play() {
    const modhost::Patch& settings = rack_.settings;
    double songPosition = 0.0;
    for (int64_t clock = 0; clock < settings.length; clock += settings.blockSize) {
      for (int32_t index : order_) {
        host::HostInstance& h = host(index);
        h.setSongPosition(songPosition);
        h.setBlockStartClock(static_cast<int32_t>(clock));
        h.process(0, settings.blockSize);
        h.clearLog();
      }
      songPosition += settings.blockSize * 120.0 / (60.0 * settings.sampleRate);
    }
  }

 private:
  host::HostInstance& host(int32_t index) { return *hosts_[static_cast<size_t>(index)]; }
  bool wired(size_t instance, int32_t pin) const {
    for (const modhost::RackWire& wire : rack_.wires)
      if (wire.to.instance == static_cast<int32_t>(instance) && wire.to.pin == pin) return true;
    return false;
  }
  // Lists and constant inputs as the patch gives them from the start.
  void prepare(size_t i) {
    const modhost::ModuleInputs& inputs = rack_.instances[i].inputs;
    for (const modhost::TimedListValue& list : inputs.lists)
      if (list.clock == 0) hosts_[i]->setListValue(list.pin, list.value);
    for (const auto& [pin, signal] : inputs.streams) hosts_[i]->fill(pin, signal.valueAt(0));
  }

  const modhost::Rack& rack_;
  std::vector<int32_t> order_;
  std::vector<std::unique_ptr<host::HostInstance>> hosts_;
};

void bareLoop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BareRack rack(tenMinuteRack());
    state.ResumeTiming();
    rack.play();
  }
}

}  // namespace

void registerEngineCost(SpeedReport& report) {
  const std::string engineName = "rack/tenMinutes/engine";
  const std::string bareName = "rack/tenMinutes/bareLoop";
  benchmark::RegisterBenchmark(engineName.c_str(), engine)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(bareName.c_str(), bareLoop)->Unit(benchmark::kMillisecond);
  report.addMeasure({engineName, kTenMinutes, ""});
  report.addMeasure({bareName, kTenMinutes, ""});
  report.addGoal({"three-module rack, 10 min: engine / bare loop", engineName, bareName, 2.0,
                  "the engine's own cost (<= 2)"});
}

}  // namespace nalto::bench
