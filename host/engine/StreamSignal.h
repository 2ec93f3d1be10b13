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
  // The pin statuses a host announces for the signal before `length`, as (clock, status), the
  // first at 0: a signal that never changes is static; one that changes from sample to sample
  // (pulses, a ramp while it moves) is running, and static once a ramp holds its last value; a
  // signal that jumps now and then (steps, edges) is static, with a one-off change at each jump,
  // as a knob that is moved, so that a module which went idle is woken to read the new value.
  std::vector<std::pair<int64_t, int32_t>> statuses(int64_t length) const;
};

}  // namespace nalto::modhost
