// A click for a pulse output: a short sine burst (0.5 ms attack from the edge's own sample,
// 30 ms decay to silence), 1600 Hz, or 2400 Hz and louder when accented. Each click starts its
// sine afresh, so every click of a kind is the same.
#pragma once

#include <cstdint>

#include "Envelope.h"
#include "Sine.h"
#include "SoundPlayer.h"

namespace nalto::modhost {

class ClickPlayer : public SoundPlayer {
 public:
  explicit ClickPlayer(double sampleRate);
  void play(const SoundEvent& event) override;
  bool sounding() const override { return left_ > 0; }
  void render(float* mono, int32_t frames) override;

 private:
  double sampleRate_;
  Sine sine_;
  Envelope envelope_;
  float gain_ = 0.0f;
  int64_t left_ = 0;  // samples until the click has died away
};

}  // namespace nalto::modhost
