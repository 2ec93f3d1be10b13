#include "HeldNoteList.h"

namespace nalto {

void HeldNoteList::press(int32_t key) {
  // A full list ignores the press completely, so the next press of this key is not filtered.
  if (key == lastPressed || keyCount >= kCapacity) return;
  lastPressed = key;
  add(key);
}

void HeldNoteList::add(int32_t key) {
  if (keyCount >= kCapacity) return;
  ++keyCount;
  slots[keyCount] = key;
  sort();
}

void HeldNoteList::release(int32_t key) {
  letGo(key);
  const bool inKeyRange = key >= 0 && key < kKeyBytes;
  const int32_t held = heldEntries(key);
  if (held > 0) {
    for (int32_t i = 1; i <= keyCount; ++i) {
      if (slots[i] == key) slots[i] = kReleaseMarker;
    }
    sort();
    // All entries are marked, one leaves the list: the others stay in it as this key's rests.
    if (inKeyRange) restsLeftBy_[key] = static_cast<uint8_t>(restsLeftBy_[key] + held - 1);
    restTotal_ += held - 1;
  } else if (inKeyRange && restsLeftBy_[key] > 0) {
    // A further release of a key held more than once: one of its rests leaves the list.
    --restsLeftBy_[key];
    --restTotal_;
  } else {
    return;  // a key nobody holds
  }
  --keyCount;
  if (keyCount <= 0) {
    keyCount = 0;
    lastPressed = kNoKey;
    forgetRests();
  }
}

void HeldNoteList::letGo(int32_t key) {
  if (key == lastPressed) lastPressed = kNoKey;
}

// The entries of the key that stand for presses: a held key 127 looks like a marker, so the
// markers counted as rests are not its own.
int32_t HeldNoteList::heldEntries(int32_t key) const {
  int32_t entries = 0;
  for (int32_t i = 1; i <= keyCount; ++i) {
    if (slots[i] == key) ++entries;
  }
  return key == kReleaseMarker ? entries - restTotal_ : entries;
}

void HeldNoteList::forgetRests() {
  if (restTotal_ == 0) return;
  for (uint8_t& rests : restsLeftBy_) rests = 0;
  restTotal_ = 0;
}

void HeldNoteList::sort() {
  bool exchanged = true;
  while (exchanged && keyCount > 1) {
    exchanged = false;
    for (int32_t i = 1; i < keyCount; ++i) {
      if (slots[i] > slots[i + 1]) {
        const int32_t higher = slots[i];
        slots[i] = slots[i + 1];
        slots[i + 1] = higher;
        exchanged = true;
      }
    }
  }
}

void HeldNoteList::empty() {
  keyCount = 0;
  forgetRests();
}

void HeldNoteList::reset() {
  keyCount = 0;
  forgetRests();
  for (int32_t& slot : slots) slot = 0;
}

}  // namespace nalto
