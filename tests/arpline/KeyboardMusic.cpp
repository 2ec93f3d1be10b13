#include "KeyboardMusic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace arpline_test {
namespace {

// How the pianist plays, in samples.
constexpr int32_t kLate = 300;      // each beat's keys come this far behind the clock's rise
constexpr int32_t kSpread = 90;     // between the keys of a chord, from the lowest up
constexpr int32_t kRestrike = 140;  // a shared key is let go this long before the beat's keys
constexpr int32_t kOverlap = 900;   // legato: the old chord's other keys are let go this late
constexpr int32_t kLift = 1200;     // detached: a note is let go this long before its end
constexpr int32_t kPedalUp = 400;   // the pedal goes up this long after the beat's keys
constexpr int32_t kPedalDown = 1400;
constexpr int32_t kReleaseVelocity = 64;
constexpr int32_t kSustainPedal = 64;

struct Chord {
  double beat;   // where it starts
  double beats;  // how long it lasts
  std::vector<int32_t> keys;
};

int32_t keyNumber(const std::string& name) {
  static const int32_t kFromC[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  size_t at = 1;
  int32_t key = kFromC[name.at(0) - 'A'];
  if (name.at(at) == '#') {
    ++key;
    ++at;
  } else if (name.at(at) == 'b') {
    --key;
    ++at;
  }
  return key + 12 * (std::stoi(name.substr(at)) + 1);
}

std::vector<Chord> chordsOf(const char* notes) {
  std::vector<Chord> chords;
  std::istringstream words(notes);
  std::string word;
  double beat = 0.0;
  while (words >> word) {
    const size_t colon = word.find(':');
    Chord chord{beat, std::stod(word.substr(colon + 1)), {}};
    std::istringstream keys(word.substr(0, colon));
    std::string key;
    while (std::getline(keys, key, '+')) {
      if (key != "r") chord.keys.push_back(keyNumber(key));
    }
    std::sort(chord.keys.begin(), chord.keys.end());
    beat += chord.beats;
    chords.push_back(chord);
  }
  return chords;
}

int64_t samplesAt(double beat) { return std::llround(beat * kBeat); }

// A pianist's timing: a few samples early or late, the same at every run.
class Pianist {
 public:
  explicit Pianist(int32_t channel) : channel_(channel) {}

  void press(int64_t clock, int32_t key) {
    const int32_t velocity = 60 + (serial_ % 31);  // never 100, the arpeggiator's own
    send(clock, 0x90 + channel_, key, velocity);
  }
  void release(int64_t clock, int32_t key) { send(clock, 0x80 + channel_, key, kReleaseVelocity); }
  void pedal(int64_t clock, bool down) {
    send(clock, 0xB0 + channel_, kSustainPedal, down ? 127 : 0);
  }
  void throwSwitch(int64_t clock, int16_t onOff) {
    inputs_.push_back({TimedInput::Switch, clock, onOff});
  }

  void playHand(const Hand& hand, bool pedal) {
    const std::vector<Chord> chords = chordsOf(hand.notes);
    for (size_t j = 0; j < chords.size(); ++j) {
      const Chord& chord = chords[j];
      const Chord* next = j + 1 < chords.size() ? &chords[j + 1] : nullptr;
      if (next != nullptr && next->keys.empty()) next = nullptr;
      const int64_t start = samplesAt(chord.beat);
      const int64_t end = samplesAt(chord.beat + chord.beats);
      for (size_t i = 0; i < chord.keys.size(); ++i) {
        const int32_t key = chord.keys[i];
        press(start + kLate + kSpread * static_cast<int64_t>(i) + nudge(), key);
        release(releaseClock(hand.touch, key, end, next), key);
      }
      if (pedal && !chord.keys.empty()) {
        if (j > 0) this->pedal(start + kLate + kPedalUp, false);
        this->pedal(start + kLate + kPedalDown, true);
      }
    }
    if (pedal && !chords.empty()) {
      this->pedal(samplesAt(chords.back().beat + chords.back().beats) - kLift / 2, false);
    }
  }

  std::vector<TimedInput> inputs() const {
    std::vector<TimedInput> sorted = inputs_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimedInput& a, const TimedInput& b) { return a.clock < b.clock; });
    return sorted;
  }

 private:
  int64_t releaseClock(Touch touch, int32_t key, int64_t end, const Chord* next) {
    if (touch == Touch::Legato && next != nullptr) {
      const bool shared = std::find(next->keys.begin(), next->keys.end(), key) != next->keys.end();
      return end + kLate + (shared ? -kRestrike : kOverlap) + nudge();
    }
    return end - kLift + nudge();
  }

  // -40 to 40 samples, less than half of kSpread, so a chord's keys keep their order.
  int32_t nudge() { return (serial_ * 29 % 9 - 4) * 10; }

  void send(int64_t clock, int32_t status, int32_t first, int32_t second) {
    inputs_.push_back({TimedInput::Midi, clock, status | first << 8 | second << 16});
    ++serial_;
  }

  int32_t channel_;
  int32_t serial_ = 0;
  std::vector<TimedInput> inputs_;
};

}  // namespace

std::vector<TimedInput> perform(const Piece& piece) {
  Pianist pianist(piece.channel);
  for (size_t h = 0; h < piece.hands.size(); ++h)
    pianist.playHand(piece.hands[h], piece.pedal && h == 0);
  for (const SwitchThrow& s : piece.switches) {
    pianist.throwSwitch(samplesAt(s.beat) + s.samples, s.onOff);
  }
  return pianist.inputs();
}

const std::vector<Piece>& keyboardPieces() {
  static const std::vector<Piece> pieces = {
      // J. S. Bach, Prelude in C major BWV 846, bars 1 to 11: each bar's harmony held as one
      // chord, the figuration left to the arpeggiator; neighbouring bars share keys. Switched
      // off in bar 4 and on again within bar 5's chord change, between the shared keys' release
      // and their return (E5, the last key pressed before, among them); off again in bar 7 and
      // on in bar 8, whose keys went through and end as bar 9 comes, after the gate has risen.
      {"BachPreludeInC",
       0,
       {{"C4+E4+G4+C5+E5:4 C4+D4+A4+D5+F5:4 B3+D4+G4+D5+F5:4 C4+E4+G4+C5+E5:4 "
         "C4+E4+A4+E5+A5:4 C4+D4+F#4+A4+D5:4 B3+D4+G4+D5+G5:4 B3+C4+E4+G4+C5:4 "
         "A3+C4+E4+G4+C5:4 D3+A3+D4+F#4+C5:4 G3+B3+D4+G4+B4:4",
         Touch::Legato}},
       true,
       {{15.5, 0, 0}, {16.0, 230, 1}, {25.5, 0, 0}, {29.5, 0, 1}},
       true,
       true},
      // W. A. Mozart, the theme of the variations K. 265 on "Ah, vous dirai-je, maman", bars 1
      // to 4 twice: a melody of repeated notes over a walking bass, both hands detached, so
      // each beat's keys come after the gate has risen on none. Switched off in bar 2 and on
      // again with the keys that went through still down.
      {"MozartThemeK265",
       3,
       {{"C5:1 C5:1 G5:1 G5:1 A5:1 A5:1 G5:2 F5:1 F5:1 E5:1 E5:1 D5:1 D5:1 C5:2 "
         "C5:1 C5:1 G5:1 G5:1 A5:1 A5:1 G5:2 F5:1 F5:1 E5:1 E5:1 D5:1 D5:1 C5:2",
         Touch::Detached},
        {"C3:1 C4:1 E4:1 C4:1 F4:1 C4:1 E4:1 C4:1 D4:1 B3:1 C4:1 A3:1 F3:1 G3:1 C3:2 "
         "C3:1 C4:1 E4:1 C4:1 F4:1 C4:1 E4:1 C4:1 D4:1 B3:1 C4:1 A3:1 F3:1 G3:1 C3:2",
         Touch::Detached}},
       false,
       {{4.5, 0, 0}, {6.5, 0, 1}},
       false,
       true},
      // The same theme's melody, bars 1 to 4, over a pedal point: C3 held by the left hand all
      // through, so each repeated note is struck again with no other key struck in between.
      // Switched off in bar 3 and on again between F5's release and its return, F5 being the
      // last key pressed before.
      {"MozartThemeOverAPedalPoint",
       0,
       {{"C3:16", Touch::Legato},
        {"C5:1 C5:1 G5:1 G5:1 A5:1 A5:1 G5:2 F5:1 F5:1 E5:1 E5:1 D5:1 D5:1 C5:2", Touch::Detached}},
       false,
       {{8.5, 0, 0}, {9.0, 100, 1}},
       false,
       true},
  };
  return pieces;
}

}  // namespace arpline_test
