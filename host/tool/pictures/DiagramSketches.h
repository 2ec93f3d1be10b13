// The sketches of every stream pin of a render that the timing diagram draws, gathered from the
// samples the engine hands its stream sinks block by block: a wired input's samples are its
// upstream output's.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Recording.h"
#include "StreamSketch.h"

namespace nalto::modhost {

// One instance's sketches, by pin index.
using PinSketches = std::map<int32_t, StreamSketch>;

class DiagramSketches : public StreamSink {
 public:
  // Sketches of the window [from, to) of the render.
  DiagramSketches(int64_t from, int64_t to) : from_(from), to_(to) {}
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;

  // The instance's sketches, in the rack's order; empty for an instance that has none.
  const PinSketches& of(size_t instance) const;

 private:
  int64_t from_;
  int64_t to_;
  std::vector<PinSketches> instances_;
};

}  // namespace nalto::modhost
