/*
 * Adds a decaying sine click to the output after each rising edge of the pulse. The edge state and
 * the count of samples since the edge carry over between calls, so a click can span block
 * boundaries.
 */
#include "PulseClicks.h"

#include <cmath>

namespace nalto::web {

namespace {
constexpr double kClickSeconds = 0.012;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void PulseClicks::render(const float* pulse, float* out, int32_t count, float gain) {
  const double frequency = accent_ ? 2400.0 : 1600.0;
  const double loudness = accent_ ? 0.9 : 0.5;
  // The click's length in samples: at 48000 Hz, 0.012 s gives 576.
  const double length = kClickSeconds * sampleRate_;
  for (int32_t i = 0; i < count; ++i) {
    const bool high = pulse[i] >= 0.5f;
    // A new edge restarts the click even in the middle of one. The INT64_MAX start keeps the
    // output silent before the first edge.
    if (high && !high_) sinceEdge_ = 0;
    high_ = high;
    if (sinceEdge_ >= static_cast<int64_t>(length)) continue;
    const double t = static_cast<double>(sinceEdge_++);
    // This falls linearly from 1 toward 0 and is squared below.
    const double envelope = 1.0 - t / length;
    out[i] += static_cast<float>(std::sin(2.0 * kPi * frequency * t / sampleRate_) * envelope *
                                 envelope * loudness * gain);
  }
}

}  // namespace nalto::web
