#include "Renderer.h"

#include <stdexcept>

#include "RackRenderer.h"

namespace nalto::modhost {

int32_t Recording::midiOutPin() const {
  int32_t found = -1;
  for (const PinSummary& pin : module.pins) {
    if (!pin.isMidi() || pin.isInput()) continue;
    if (pin.name == "MIDI Out") return pin.index;
    if (found < 0) found = pin.index;
  }
  return found;
}

void KeptSamples::write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) {
  for (const auto& [pin, samples] : pins) {
    std::vector<float>& kept = streams[pin];
    if (kept.size() != static_cast<size_t>(clock)) throw std::logic_error("blocks out of order");
    kept.insert(kept.end(), samples, samples + count);
  }
}

// A single module is a rack of one, played by the same host; its pins keep their indexes in the
// sinks' maps.
Recording render(const ModuleSummary& module, const Patch& patch,
                 const std::vector<StreamSink*>& sinks, const RunOptions& options) {
  Rack rack;
  rack.settings = patch;
  rack.instances.push_back({"", module, patch.inputs});
  Recording recording = std::move(renderRack(rack, options, sinks).instances.front().recording);
  recording.patch = patch;
  return recording;
}

}  // namespace nalto::modhost
