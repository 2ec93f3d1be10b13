// The keys held on the arpeggiator's MIDI input: a fixed, ascending, 1-based list of key numbers.
#pragma once

#include <cstdint>

namespace nalto {

class HeldNoteList {
 public:
  static constexpr int32_t kSlotCount = 100;      // slot 0 is storage, never part of the list
  static constexpr int32_t kCapacity = 99;        // keys in slots 1 to 99
  static constexpr int32_t kReleaseMarker = 127;  // what a released key's entries become
  static constexpr int32_t kNoKey = -1;           // lastPressed when no press can be repeated

  // [event call] Takes the key in unless the list is full or the key is the last one pressed and
  // has not been let go since: a press sent twice counts once, a key struck again counts again.
  void press(int32_t key);
  // [event call] Appends the key and sorts it into place; a full list takes nothing.
  void add(int32_t key);
  // [event call] Marks every entry of the key and drops the top entry out of the list; a key held
  // n times leaves n - 1 markers in the list as its rests. A release of a key that is not held
  // drops one rest that key left, if it left any, and otherwise changes nothing. Either way the
  // key has been let go (letGo).
  void release(int32_t key);
  // [event call] The key was let go: its next press is a new one, not a repeat.
  void letGo(int32_t key);
  // [event call] Ascending bubble sort of slots 1 to keyCount.
  void sort();
  // [event call] The list is empty and holds no rests; slots and lastPressed keep their values.
  void empty();
  // [start only] The list is empty and every slot is 0; lastPressed keeps its value.
  void reset();

  // Key of the latest press taken in while it is still down; kNoKey once it is let go or a release
  // has emptied the list, and before any press.
  int32_t lastPressed = kNoKey;
  int32_t keyCount = 0;  // keys in slots 1 to keyCount, 0 to kCapacity
  int32_t slots[kSlotCount] = {};

 private:
  static constexpr int32_t kKeyBytes = 256;  // a key is a message's data byte as it came

  int32_t heldEntries(int32_t key) const;
  void forgetRests();

  // The markers inside the list, by the key whose release left them there; their sum is restTotal.
  uint8_t restsLeftBy_[kKeyBytes] = {};
  int32_t restTotal_ = 0;
};

}  // namespace nalto
