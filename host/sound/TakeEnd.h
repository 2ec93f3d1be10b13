// How a take of sound ends, the same for modhost's audio.wav and the playground's WAV: its last
// moments fade out, so that a tone still sounding at the end does not stop with a click, and the
// whole is scaled so that its loudest sample lands at -1 dBFS (silence stays silence).
#pragma once

#include <cstdint>

namespace nalto::modhost {

constexpr double kTakeFadeSeconds = 0.02;
constexpr float kTakePeakLevel = 0.891f;  // -1 dBFS

// Fades `frames` stereo frames, the first of which is frame `first` of a take of `length`: the
// last kTakeFadeSeconds (at most the take's second half) fall straight to 0 at its last frame.
void fadeTakeEnd(float* stereo, int32_t frames, int64_t first, int64_t length, double sampleRate);

// The gain that brings a take whose loudest sample is `peak` to kTakePeakLevel.
inline float takeGain(float peak) { return peak > 0.0f ? kTakePeakLevel / peak : 0.0f; }

}  // namespace nalto::modhost
