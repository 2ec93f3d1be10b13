// Plays a rack as a host would, and records every instance. Each block the instances are
// processed in the rack's order (upstream first); a wired stream input reads its upstream
// output's buffer; a status or MIDI message sent on an output reaches every wired input as an
// event at its clock, before the downstream module processes that sample; a module that asks to
// idle is not called again until the sample of its next event, and the host holds its outputs
// at the last sample it wrote meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstanceRun.h"
#include "Rack.h"
#include "Recording.h"

namespace nalto::modhost {

struct InstanceRecording {
  Recording recording;  // wired inputs hold their upstream output's samples
  int64_t processCalls = 0;
  int64_t processedSamples = 0;
};

struct RackRecording {
  Rack rack;
  std::vector<InstanceRecording> instances;  // in the rack's order

  std::vector<const Recording*> recordings() const;
};

struct RackOptions {
  bool honourIdle = true;     // false: the host keeps calling a module that asked to idle
  bool recordSamples = true;  // false: no stream samples are kept (for long benchmark runs)
};

// Throws std::runtime_error for a rack whose wires are wrong (see rackOrder) or a library that
// cannot be driven; nothing has run then.
RackRecording renderRack(const Rack& rack, const RunOptions& options = {});

}  // namespace nalto::modhost
