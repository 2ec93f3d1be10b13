// The sound of a rack as a live host plays it, block by block: each block's listened events
// (clicks and tones from its stream outputs, notes from its MIDI outputs) go through the same
// mix as a render's audio.wav, so that what a live host plays is that file's sound before its
// end and its scaling (TakeEnd.h). Allocates nothing once made, for blocks of up to the length
// it was made for.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Listen.h"
#include "ListenedStreams.h"
#include "Recording.h"
#include "SoundMix.h"

namespace nalto::modhost {

class LiveSound {
 public:
  LiveSound(std::vector<ListenSource> sources, double sampleRate, int32_t longestBlock);

  // One block of `count` frames from `clock` on: its stream pins in `pins` (by rackPinKey) and
  // its MIDI as `recordings` hold it (the latest block's). Its frames go into stereo().
  void playBlock(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins,
                 const Recordings& recordings);
  const float* stereo() const { return stereo_.data(); }  // left and right interleaved

  const std::vector<ListenSource>& sources() const { return streams_.sources(); }
  SoundMix& mix() { return mix_; }

 private:
  ListenedStreams streams_;
  SoundMix mix_;
  std::vector<float> stereo_;
};

}  // namespace nalto::modhost
