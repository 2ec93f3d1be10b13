/*
 * Computes a patch's stream input value at any sample clock, and from it the pin statuses a host
 * announces over a render, by comparing values on either side of each jump.
 */
#include "StreamSignal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nalto::modhost {

float StreamSignal::valueAt(int64_t clock) const {
  switch (kind) {
    case Kind::Constant:
      return static_cast<float>(constant);
    case Kind::Pulses: {
      if (clock < start || clock >= stop) return low;
      // Example: period 100, duty 0.25, start 0 gives high on clocks 0 to 24 and low on 25 to 99,
      // then repeats.
      const double phase = std::fmod(static_cast<double>(clock - start), period);
      return phase < duty * period ? high : low;
    }
    case Kind::Steps: {  // the last point at or before the clock; the first before it
      // Points must be sorted by clock; with (0,1),(10,3), clock 9 reads 1 and clock 10 reads 3.
      const auto after = std::upper_bound(
          points.begin(), points.end(), clock,
          [](int64_t at, const std::pair<int64_t, float>& point) { return at < point.first; });
      return after == points.begin() ? points.front().second : std::prev(after)->second;
    }
    case Kind::Ramp: {  // between the last point at or before the clock and the next
      if (clock <= points.front().first) return points.front().second;
      // The search skips the first point, since the clock already lies past it; with
      // (0,0),(100,1), clock 25 gives 0.25.
      const auto next = std::upper_bound(
          std::next(points.begin()), points.end(), clock,
          [](int64_t at, const std::pair<int64_t, float>& point) { return at < point.first; });
      if (next == points.end()) return points.back().second;
      const auto& [a, va] = *std::prev(next);
      const auto& [b, vb] = *next;
      const double t = static_cast<double>(clock - a) / static_cast<double>(b - a);
      return static_cast<float>(va + (vb - va) * t);
    }
    case Kind::Edges: {
      // Counts the edges at or before the clock: with edges 10 and 20, clocks 10 to 19 read high
      // and all others low.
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
      // Pulses always vary; steps and ramps vary only with two or more points.
      return kind == Kind::Pulses || points.size() > 1;
  }
}

std::vector<std::pair<int64_t, int32_t>> StreamSignal::statuses(int64_t length) const {
  constexpr int32_t kStatic = 0, kOneOff = 1, kRunning = 2;
  std::vector<std::pair<int64_t, int32_t>> announced;
  if (kind == Kind::Pulses || (kind == Kind::Ramp && varies())) {
    announced.emplace_back(0, kRunning);
    if (kind == Kind::Ramp && points.back().first > 0 && points.back().first < length)
      announced.emplace_back(points.back().first, kStatic);
    return announced;
  }
  announced.emplace_back(0, kStatic);
  std::vector<int64_t> jumps = edges;
  for (const auto& point : points) jumps.push_back(point.first);
  jumps.erase(std::unique(jumps.begin(), jumps.end()), jumps.end());
  // Jumps at clock 0 or at or past length are skipped, and a point that repeats the prior value
  // announces nothing.
  for (int64_t at : jumps)
    if (at > 0 && at < length && valueAt(at) != valueAt(at - 1))
      announced.emplace_back(at, kOneOff);
  return announced;
}

}  // namespace nalto::modhost
