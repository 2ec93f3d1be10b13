// The notes the arpeggiator passed through from "MIDI In" while switched off and whose ends have
// not come through yet: one bit per channel and key. When the switch goes to On before a key is
// let go, its end would otherwise only release a key of the list and the note would sound on.
#pragma once

#include <cstdint>

namespace nalto {

class PassedNotes {
 public:
  // [event call] Follows a message passed on unchanged: a note-on with a velocity starts its
  // note, a note-off or a note-on with velocity 0 ends it. Other messages change nothing.
  void follow(uint32_t message) {
    const Note note = noteOf(message);
    if (note.key > kHighestKey) return;
    if (note.kind == kNoteOn && note.velocity > 0) {
      bits_[note.channel][note.key / kBitsPerWord] |= bitOf(note.key);
    } else if (endsANote(note)) {
      bits_[note.channel][note.key / kBitsPerWord] &= ~bitOf(note.key);
    }
  }

  // [event call] True when the message ends a note that was passed through and still sounds.
  bool endsSoundingNote(uint32_t message) const {
    const Note note = noteOf(message);
    return note.key <= kHighestKey && endsANote(note) &&
           (bits_[note.channel][note.key / kBitsPerWord] & bitOf(note.key)) != 0;
  }

 private:
  static constexpr int32_t kChannels = 16;
  static constexpr int32_t kHighestKey = 127;
  static constexpr int32_t kBitsPerWord = 32;
  static constexpr int32_t kNoteOff = 0x80;
  static constexpr int32_t kNoteOn = 0x90;

  struct Note {
    int32_t kind;  // high four bits of the status byte
    int32_t channel;
    int32_t key;
    int32_t velocity;
  };

  static Note noteOf(uint32_t message) {
    const auto status = static_cast<int32_t>(message & 0xFFu);
    return {status & 0xF0, status & 0x0F, static_cast<int32_t>((message >> 8) & 0xFFu),
            static_cast<int32_t>((message >> 16) & 0xFFu)};
  }
  static bool endsANote(const Note& note) {
    return note.kind == kNoteOff || (note.kind == kNoteOn && note.velocity == 0);
  }
  static uint32_t bitOf(int32_t key) { return 1u << (key % kBitsPerWord); }

  uint32_t bits_[kChannels][(kHighestKey + 1) / kBitsPerWord] = {};
};

}  // namespace nalto
