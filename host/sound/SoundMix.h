// The listened sources mixed to stereo, sample by sample from the render's first sample on: each
// source's player takes its events at their exact samples, and sits at its place between left
// and right (equal power) at its level. Two mixes of the same sources and events make the same
// samples, whether the events are handed over all at once or block by block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Listen.h"
#include "SoundEvent.h"
#include "SoundPlayer.h"

namespace nalto::modhost {

// Events on their way into a mix, in clock order: those from `next` up to `end`.
struct SoundEvents {
  const SoundEvent* next;
  const SoundEvent* end;
};

class SoundMix {
 public:
  SoundMix(const std::vector<ListenSource>& sources, double sampleRate);
  // The next `frames` frames (at most kLongestRender), left and right interleaved, into
  // `stereo`; each event due by their end is played at its sample, and `events` moves past it.
  static constexpr int32_t kLongestRender = 4096;
  void render(int32_t frames, float* stereo, SoundEvents& events);

  // A source's own volume on top of its level (1 as it is; 0 silent), for a listener's controls.
  void setVolume(size_t source, float volume);
  // Each source's loudest sample (at its level and volume, before placement) since the last call
  // to forgetLevels, when measuring.
  void measureLevels(bool measure) { measure_ = measure; }
  const std::vector<float>& levels() const { return levels_; }
  void forgetLevels() { std::fill(levels_.begin(), levels_.end(), 0.0f); }

 private:
  void renderStretch(int32_t frames, float* stereo);

  std::vector<std::unique_ptr<SoundPlayer>> players_;
  std::vector<double> left_;  // placement and level, without the volume
  std::vector<double> right_;
  std::vector<double> level_;
  std::vector<float> leftGain_;
  std::vector<float> rightGain_;
  std::vector<float> levelGain_;
  std::vector<float> levels_;
  std::vector<float> mono_;  // one player's stretch
  bool measure_ = false;
  int64_t clock_ = 0;
};

}  // namespace nalto::modhost
