/*
 * Computes a stream input's value at a given sample clock for each kind of signal, reading only
 * the fields that kind uses, and says whether the signal changes over time.
 */
#include "StreamSignal.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

float StreamSignal::valueAt(int64_t clock) const {
  switch (kind) {
    case Kind::Constant:
      return static_cast<float>(constant);
    case Kind::Pulses: {
      if (clock < start || clock >= stop) return low;
      // The phase counts samples since `start`. Example: period 100, duty 0.25, start 0. At clock
      // 130 the phase is 30, which is not below 25, so the value is `low`.
      const double phase = std::fmod(static_cast<double>(clock - start), period);
      return phase < duty * period ? high : low;
    }
    case Kind::Steps: {
      // The last point whose clock is at or before `clock` wins, in vector order. Before the first
      // point, the first point's value holds.
      float value = points.front().second;
      for (const auto& [at, v] : points)
        if (at <= clock) value = v;
      return value;
    }
    case Kind::Ramp: {
      if (clock <= points.front().first) return points.front().second;
      for (size_t i = 1; i < points.size(); ++i) {
        const auto& [a, va] = points[i - 1];
        const auto& [b, vb] = points[i];
        if (clock >= b) continue;
        // Linear interpolation between the two points around `clock`. Example: points (0, 0) and
        // (100, 1) at clock 25 give t = 0.25 and a value of 0.25.
        const double t = static_cast<double>(clock - a) / static_cast<double>(b - a);
        return static_cast<float>(va + (vb - va) * t);
      }
      return points.back().second;
    }
    case Kind::Edges: {
      // Counts the edges at or before `clock`; an even count means low. With edges {10, 20}, clock
      // 10 is high and clock 20 is low again.
      const auto passed = std::upper_bound(edges.begin(), edges.end(), clock) - edges.begin();
      return passed % 2 == 0 ? low : high;
    }
  }
  return 0.0f;
}

bool StreamSignal::varies() const {
  switch (kind) {
    case Kind::Constant:
      return false;
    case Kind::Edges:
      return !edges.empty();
    default:
      // Reached by Pulses, Steps and Ramp: pulses always count as varying, while steps and ramps
      // vary only with more than one point.
      return kind == Kind::Pulses || points.size() > 1;
  }
}

}  // namespace nalto::modhost
