// Public-domain keyboard music written out for the arpeggiator's tests, and the messages a pianist
// sends playing it: each key pressed a little behind the beat, a chord's keys a few samples apart
// from the lowest up, legato hands holding the old chord into the new one and striking a shared
// key again, the sustain pedal changed with each chord, and "On/Off" thrown with keys down.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace arpline_test {

constexpr int32_t kBeat = 24000;  // samples per beat: 120 beats per minute at 48 kHz

enum class Touch {
  Legato,    // each chord held until the next has sounded; a key in both is let go and struck again
  Detached,  // each note let go shortly before the next one
};

struct Hand {
  // Notes one after the other, each "<keys>:<beats>": a key ("C4", "F#4", "Bb3"; C4 is key 60),
  // keys joined by "+" for a chord, or "r" for a rest.
  const char* notes;
  Touch touch;
};

struct SwitchThrow {  // "On/Off" set to `onOff` at `beat` beats and `samples` samples
  double beat;
  int32_t samples;
  int16_t onOff;
};

struct Piece {
  const char* name;
  int32_t channel;
  std::vector<Hand> hands;
  bool pedal;  // the sustain pedal down through each chord of the first hand, changed with it
  std::vector<SwitchThrow> switches;
  // What the piece is there to try, so that its timing keeps trying it: a message that finds the
  // switch off while a step's note sounds; keys that come while the gate is already high.
  bool offWhileAStepSounds;
  bool keysWhileTheGateIsHigh;
};

struct TimedInput {
  enum Kind { Midi, Switch } kind;
  int64_t clock;
  int32_t value;  // a packed MIDI message, or the value of "On/Off"
};

// A test's name for the piece, in place of its bytes.
inline void PrintTo(const Piece& piece, std::ostream* out) { *out << piece.name; }

// The piece as a pianist sends it, in the order of the clock (ties in the order sent).
std::vector<TimedInput> perform(const Piece& piece);

// The pieces: melodies of repeated notes, over a walking bass and over a pedal point, and legato
// chord changes that share keys under the sustain pedal. Every key pressed is let go before the
// piece ends.
const std::vector<Piece>& keyboardPieces();

}  // namespace arpline_test
