// One listened source's sound: it takes its events at their samples and makes the samples
// between them a stretch at a time. A player that is not sounding makes only silence, so the mix
// may skip it.
#pragma once

#include <cstdint>

#include "SoundEvent.h"

namespace nalto::modhost {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void play(const SoundEvent& event) = 0;
  virtual bool sounding() const = 0;
  // The next `frames` samples, into `mono`.
  virtual void render(float* mono, int32_t frames) = 0;
};

// The frequency of a MIDI note number (69 is 440 Hz), kept between 20 Hz and 45% of the sample
// rate so that no tone is inaudible or folds over.
double noteFrequency(double note, double sampleRate);

}  // namespace nalto::modhost
