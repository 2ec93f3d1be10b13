// The sound of a MIDI output: a few triangle-wave voices, each with a short attack and a release,
// so that notes from a rhythm are heard as notes. Allocates nothing.
#pragma once

#include <array>
#include <cstdint>

namespace nalto::web {

class NoteVoice {
 public:
  explicit NoteVoice(double sampleRate = 48000.0) : sampleRate_(sampleRate) {}

  // A packed MIDI message: a note-on starts the key, a note-off or note-on of velocity 0 ends
  // it; anything else is not heard.
  void receive(int32_t message);
  // Adds `count` samples, times `gain`, into `out`.
  void render(float* out, int32_t count, float gain);
  // The key of the newest sounding note, or -1.
  int32_t newestKey() const;

 private:
  struct Voice {
    int32_t key = -1;
    bool held = false;
    double phase = 0.0;
    double step = 0.0;  // phase per sample
    double level = 0.0;
    double peak = 0.0;
    int64_t started = 0;
  };

  double sampleRate_;
  std::array<Voice, 8> voices_{};
  int64_t notes_ = 0;  // started so far: the oldest voice gives way to a new note
};

}  // namespace nalto::web
