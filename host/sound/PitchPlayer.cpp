/*
 * PitchPlayer follows the tone events of one pitch source: play retunes while the gate is high and
 * keys the envelope on gate edges, and render writes the sine pair shaped by that envelope.
 * source_ is a reference, so the ListenSource must outlive the player.
 */
#include "PitchPlayer.h"

#include <algorithm>

namespace nalto::modhost {

PitchPlayer::PitchPlayer(const ListenSource& source, double sampleRate)
    : source_(source), sampleRate_(sampleRate) {
  // Sustain stays at full level, so the tone holds at its peak until the gate falls.
  envelope_.setAllTimes(0.005, 0.001, 1.0, 0.05, sampleRate);
}

void PitchPlayer::tune(float value) {
  const double frequency = noteFrequency(source_.noteOf(value), sampleRate_);
  fundamental_.setFrequency(frequency, sampleRate_);
  octave_.setFrequency(std::min(2.0 * frequency, 0.45 * sampleRate_), sampleRate_);
}

void PitchPlayer::play(const SoundEvent& event) {
  if (event.kind != SoundEvent::Kind::tone) return;
  const bool high = event.key != 0;
  if (high && !sounding()) {  // a tone from silence starts its sine afresh
    fundamental_.reset();
    octave_.reset();
  }
  // A low event leaves the frequency alone, so the release keeps the last pitch.
  if (high) tune(event.value);
  if (high && !high_) envelope_.keyOn();
  if (!high && high_) envelope_.keyOff();
  high_ = high;
}

void PitchPlayer::render(float* mono, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    const double tone = fundamental_.tick() + 0.3 * octave_.tick();
    // Writes over mono rather than adding, at half amplitude.
    mono[i] = static_cast<float>(envelope_.tick() * tone * 0.5);
  }
}

}  // namespace nalto::modhost
