// A render's sound, as modhost render makes it: it listens to the render as it plays and, once
// the render is done, writes audio.wav (and audio.ogg when asked for) into its output folder. A
// render longer than ten minutes writes sound only when asked for (--audio); --no-audio writes
// none. A modhost built without the sound libraries writes none and says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Listen.h"
#include "OutputFolder.h"
#include "Rack.h"
#include "Recording.h"

namespace nalto::modhost {

struct SoundChoice {
  bool none = false;       // --no-audio
  bool anyLength = false;  // --audio: also for a render longer than ten minutes
  bool ogg = false;        // --ogg: a compressed copy too, which takes several times longer
};

// The longest render that writes sound without --audio.
constexpr double kLongestSoundSeconds = 600.0;

class RenderSound {
 public:
  RenderSound(const Rack& rack, std::vector<ListenSource> sources, SoundChoice choice);
  ~RenderSound();
  RenderSound(const RenderSound&) = delete;
  RenderSound& operator=(const RenderSound&) = delete;

  // What takes the render's streams; nullptr when no sound is written.
  StreamSink* sink();
  // Writes the files into the folder (before it is committed); nothing when no sound is written.
  void write(const Recordings& recordings, const OutputFolder& folder);
  // The lines of the render's summary about its sound, each ending in a line break.
  std::string summary() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace nalto::modhost
