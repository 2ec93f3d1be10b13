// The listened sources mixed to stereo, sample by sample from the render's first sample on: each
// source's player takes its events at their exact samples, and sits at its place between left
// and right (equal power) at its level. Two mixes of the same sources and events make the same
// samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Listen.h"
#include "SoundEvent.h"
#include "SoundPlayer.h"

namespace nalto::modhost {

class SoundMix {
 public:
  SoundMix(const std::vector<ListenSource>& sources, const std::vector<SoundEvent>& events,
           double sampleRate);
  // The next `frames` frames (at most kLongestRender), left and right interleaved, into `stereo`.
  static constexpr int32_t kLongestRender = 4096;
  void render(int32_t frames, float* stereo);

 private:
  void renderStretch(int32_t frames, float* stereo);

  const std::vector<SoundEvent>& events_;
  std::vector<std::unique_ptr<SoundPlayer>> players_;
  std::vector<float> leftGain_;
  std::vector<float> rightGain_;
  std::vector<float> mono_;  // one player's stretch
  size_t nextEvent_ = 0;
  int64_t clock_ = 0;
};

}  // namespace nalto::modhost
