// The sound of a render on disk: audio.wav (the render's sample rate, 16-bit stereo) and, when
// asked for, audio.ogg (Ogg Vorbis, for pages that carry it inline), both written by libsndfile
// from the same mix, its end faded and the whole scaled so that its peak lands at -1 dBFS, as
// TakeEnd.h says. Silence stays silence.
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

// Writes audio.wav, and audio.ogg unless its path is empty. Throws std::runtime_error naming the
// file that cannot be written.
void writeAudioFiles(const AudioTake& take, const std::string& wavPath, const std::string& oggPath);

}  // namespace nalto::modhost
