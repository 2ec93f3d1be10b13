// A small polyphonic voice for a MIDI output: eight voices, each a sine with its octave above,
// shaped by an envelope (5 ms attack from the note-on's own sample, 120 ms decay to 60%, 80 ms
// release from the note end) and as loud as its velocity. A note-on with every voice busy takes
// the voice that started longest ago.
#pragma once

#include <array>
#include <cstdint>

#include "Envelope.h"
#include "Sine.h"
#include "SoundPlayer.h"

namespace nalto::modhost {

class NotesPlayer : public SoundPlayer {
 public:
  explicit NotesPlayer(double sampleRate);
  void play(const SoundEvent& event) override;
  bool sounding() const override;
  void render(float* mono, int32_t frames) override;

 private:
  struct Voice {
    Sine fundamental;
    Sine octave;
    Envelope envelope;
    int32_t key = -1;  // channel * 128 + key; -1 when free
    float gain = 0.0f;
    int64_t started = 0;
  };

  void start(const SoundEvent& event);
  void end(int32_t key);

  double sampleRate_;
  std::array<Voice, 8> voices_;
  int64_t notesStarted_ = 0;
};

}  // namespace nalto::modhost
