// Plays a rack as a host would, and records every instance. Each block every instance is
// processed after every instance wired into it; a wired stream input reads its upstream
// output's buffer; a status or MIDI message sent on an output reaches every wired input as an
// event at its clock, before the downstream module processes that sample; a module that asks to
// idle is not called again until the sample of its next event, and the host holds its outputs
// at the last sample it wrote meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InstanceRun.h"
#include "Rack.h"
#include "Recording.h"

namespace nalto::modhost {

struct InstanceRecording {
  Recording recording;
  int64_t processCalls = 0;
  int64_t processedSamples = 0;
};

struct RackRecording {
  Rack rack;
  std::vector<InstanceRecording> instances;  // in the rack's order

  Recordings recordings() const;
};

// The sinks take every instance's stream pins block by block, each under its rackPinKey. Throws
// std::runtime_error for a rack whose wires are wrong (see rackOrder) or a library that cannot be
// driven, before anything runs, and when a sink cannot write.
RackRecording renderRack(const Rack& rack, const RunOptions& options = {},
                         const std::vector<StreamSink*>& sinks = {});

class RackSession;

// Plays a rack block by block for a host that runs live, with the same host as renderRack: the
// host's time, list values and constant stream inputs may change between blocks, and MIDI may
// arrive from outside. Each instance's recording holds only the latest
// block's events, in room reserved up front, so that a block allocates nothing. The rack must
// outlive the player; its length is how long the player's song may run.
class RackPlayer {
 public:
  RackPlayer(const Rack& rack, const std::vector<StreamSink*>& sinks);
  ~RackPlayer();
  RackPlayer(const RackPlayer&) = delete;
  RackPlayer& operator=(const RackPlayer&) = delete;

  void playBlock();
  int64_t clock() const;  // the next block's first sample
  HostTime& hostTime();   // what the host reports from the next block on
  InstanceRun& instance(int32_t index);
  const Recording& recording(int32_t index) const;  // the latest block's events

 private:
  std::vector<StreamSink*> sinks_;
  std::unique_ptr<RackSession> session_;
};

}  // namespace nalto::modhost
