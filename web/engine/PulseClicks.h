// The sound of a pulse output: a short click on every rising edge (a sample reaching 0.5 or more
// after one below), louder and higher when it is accented, as for "Bar Start". Allocates nothing.
#pragma once

#include <cstdint>

namespace nalto::web {

class PulseClicks {
 public:
  PulseClicks(double sampleRate, bool accent) : sampleRate_(sampleRate), accent_(accent) {}

  // Adds the clicks of `count` samples of the pulse signal, times `gain`, into `out`.
  void render(const float* pulse, float* out, int32_t count, float gain);

 private:
  double sampleRate_;
  bool accent_;
  bool high_ = false;
  int64_t sinceEdge_ = INT64_MAX;  // samples since the last rising edge
};

}  // namespace nalto::web
