#include "Renderer.h"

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

// A single module is a rack of one, played by the same host.
Recording render(const ModuleSummary& module, const Patch& patch) {
  Rack rack;
  rack.settings = patch;
  rack.instances.push_back({"", module, patch.inputs});
  Recording recording = std::move(renderRack(rack).instances.front().recording);
  recording.patch = patch;
  return recording;
}

}  // namespace nalto::modhost
