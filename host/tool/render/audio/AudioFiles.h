// The sound of a render on disk: audio.wav (the render's sample rate, 16-bit stereo) and
// audio.ogg (Ogg Vorbis, for pages that carry it inline), both written by libsndfile from the
// same mix. The mix is made twice: once for its peak, then scaled so that the peak lands at
// -1 dBFS and written; nothing of it is held in memory beyond a short stretch. Silence stays
// silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Listen.h"
#include "SoundEvent.h"

namespace nalto::modhost {

struct AudioTake {
  const std::vector<ListenSource>& sources;
  const std::vector<SoundEvent>& events;
  double sampleRate;
  int64_t length;  // frames
};

// The loudest sample of either channel of the mix, before scaling.
float mixPeak(const AudioTake& take);

// Writes the files; an empty path skips its file. Throws std::runtime_error naming the file
// that cannot be written.
void writeAudioFiles(const AudioTake& take, const std::string& wavPath, const std::string& oggPath);

}  // namespace nalto::modhost
