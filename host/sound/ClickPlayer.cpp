/*
 * Turns click events into one-shot sine bursts, each shaped by the envelope and rendered into a
 * mono buffer until it has died away.
 */
#include "ClickPlayer.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

namespace {

constexpr double kAttack = 0.0005;
constexpr double kDecay = 0.03;

}  // namespace

ClickPlayer::ClickPlayer(double sampleRate) : sampleRate_(sampleRate) {
  // Sustain 0 makes the decay end in silence, so the click needs no key-off.
  envelope_.setAllTimes(kAttack, kDecay, 0.0, 0.001, sampleRate);
}

void ClickPlayer::play(const SoundEvent& event) {
  if (event.kind != SoundEvent::Kind::click) return;
  const bool accented = event.value > 0.0f;
  sine_.reset();
  sine_.setFrequency(noteFrequency(accented ? 98.0 : 91.0, sampleRate_), sampleRate_);
  envelope_.keyOn();
  gain_ = accented ? 1.0f : 0.6f;
  // At 44100 Hz: ceil(0.0305 × 44100) + 1 = 1347 samples until sounding() turns false.
  left_ = static_cast<int64_t>(std::ceil((kAttack + kDecay) * sampleRate_)) + 1;
}

void ClickPlayer::render(float* mono, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i)
    mono[i] = static_cast<float>(envelope_.tick() * sine_.tick()) * gain_;
  left_ = std::max<int64_t>(0, left_ - frames);
}

}  // namespace nalto::modhost
