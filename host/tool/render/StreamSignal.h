// A stream input's signal as a patch describes it, and its value at any sample clock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace nalto::modhost {

// A stream input's value at every sample.
struct StreamSignal {
  enum class Kind { Constant, Pulses, Steps, Ramp, Edges };
  Kind kind = Kind::Constant;
  double constant = 0.0;
  // Pulses: high for the first `duty` of each period, from `start` until `stop`.
  double period = 0.0;
  double duty = 0.5;
  int64_t start = 0;
  int64_t stop = INT64_MAX;
  float high = 1.0f;
  float low = 0.0f;
  // Steps and ramps: (clock, value) points; steps hold each value, ramps join them in lines.
  std::vector<std::pair<int64_t, float>> points;
  // Edges: the signal starts at `low` and toggles at each clock.
  std::vector<int64_t> edges;

  float valueAt(int64_t clock) const;
  bool varies() const;
};

}  // namespace nalto::modhost
