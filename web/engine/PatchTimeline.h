// A patch's timed changes of the host's time (tempo, transport, song position) played live, block
// by block as modhost's rack host plays them, except for what the musician has taken over: a
// control the musician touches keeps the musician's value, and the patch's changes of it no longer
// apply. Applying allocates nothing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "InstanceRun.h"
#include "Rack.h"

namespace nalto::web {

class PatchTimeline {
 public:
  enum Control { kTempo = 1, kTransport = 2, kSongPosition = 4 };

  // The changes to play, in clock order; nothing is taken over yet.
  void reset(std::vector<modhost::TimedHostChange> changes);
  void take(Control control) { taken_ |= control; }
  bool taken(Control control) const { return (taken_ & control) != 0; }

  // Changes up to the block that starts at `clock`, as the rack host applies them: one inside
  // the previous block takes effect here.
  void apply(int64_t clock, modhost::HostTime& time);

 private:
  std::vector<modhost::TimedHostChange> changes_;
  size_t next_ = 0;
  int taken_ = 0;
};

// The rack's timed changes as the page shows them, in seconds: the host's, and each instance's
// list changes after the start, [{"at", "instance", "pin", "value"}].
nlohmann::json timelineJson(const modhost::Rack& rack);

}  // namespace nalto::web
