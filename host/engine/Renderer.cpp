#include "Renderer.h"

#include "RackRenderer.h"

namespace nalto::modhost {

// A single module is a rack of one, played by the same host; its pins keep their indexes in the
// sinks' maps.
Recording render(const ModuleSummary& module, const Patch& patch,
                 const std::vector<StreamSink*>& sinks, const RunOptions& options) {
  Recording recording =
      std::move(renderRack(rackOfOne(module, patch), options, sinks).instances.front().recording);
  recording.patch = patch;
  return recording;
}

}  // namespace nalto::modhost
