/*
 * Fades the end of one stretch of a take's interleaved stereo frames, linearly to zero at the
 * take's last frame.
 */
#include "TakeEnd.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

void fadeTakeEnd(float* stereo, int32_t frames, int64_t first, int64_t length, double sampleRate) {
  const int64_t fade = std::min<int64_t>(std::llround(kTakeFadeSeconds * sampleRate), length / 2);
  if (fade < 1) return;
  const int64_t fadeStart = length - fade;
  for (int64_t frame = std::max(first, fadeStart); frame < first + frames; ++frame) {
    const auto gain =
        static_cast<float>(static_cast<double>(length - 1 - frame) / static_cast<double>(fade));
    const auto at = static_cast<size_t>(2 * (frame - first));
    stereo[at] *= gain;
    stereo[at + 1] *= gain;
  }
}

}  // namespace nalto::modhost
