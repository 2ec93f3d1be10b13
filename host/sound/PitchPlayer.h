// A tone for a stream output: a sine with its octave above at the note the stream value maps
// to, sounding while its gate is high (5 ms attack, 50 ms release). While the gate is low the
// tone keeps its last pitch, so that a gated output falling to 0.0 does not slide on release.
#pragma once

#include "Envelope.h"
#include "Listen.h"
#include "Sine.h"
#include "SoundPlayer.h"

namespace nalto::modhost {

class PitchPlayer : public SoundPlayer {
 public:
  PitchPlayer(const ListenSource& source, double sampleRate);
  void play(const SoundEvent& event) override;
  bool sounding() const override { return !envelope_.idle(); }
  void render(float* mono, int32_t frames) override;

 private:
  void tune(float value);

  const ListenSource& source_;
  double sampleRate_;
  Sine fundamental_;
  Sine octave_;
  Envelope envelope_;
  bool high_ = false;
};

}  // namespace nalto::modhost
