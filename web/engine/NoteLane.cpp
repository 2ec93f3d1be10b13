/*
 * Turns what one MIDI output pin sent in a block into a key for each sample. fill walks the
 * recording and, before each message, writes the newest held key up to that message's sample. It
 * then passes the message to receive, which updates a sixteen-slot table of held keys that
 * newestKey reads.
 */
#include "NoteLane.h"

#include <algorithm>

#include "MidiText.h"

namespace nalto::web {

void NoteLane::fill(const modhost::Recording& recording, int64_t blockClock, float* keys,
                    int32_t count) {
  int64_t done = 0;
  for (const modhost::SentByModule& sent : recording.sent) {
    if (!sent.midi || sent.pin != pin_) continue;
    // The position is clamped between the samples already written and count, so an early message
    // lands at the start and a late one at the end; blockClock 1000, clock 1005, done 2 gives at
    // 5.
    const int64_t at = std::min<int64_t>(count, std::max<int64_t>(done, sent.clock - blockClock));
    std::fill(keys + done, keys + at, static_cast<float>(newestKey()));
    done = at;
    receive(sent.value);
  }
  std::fill(keys + done, keys + count, static_cast<float>(newestKey()));
}

void NoteLane::receive(int32_t message) {
  const modhost::MidiBytes bytes = modhost::unpackMidi(message);
  if (modhost::isNoteOn(bytes)) {
    // A note-on overwrites the slot with the smallest order, and cleared slots have order 0, so
    // they are taken before any held note.
    Held& slot = *std::min_element(held_.begin(), held_.end(),
                                   [](const Held& a, const Held& b) { return a.order < b.order; });
    slot = {bytes.data1 & 0x7F, ++notes_};
  } else if (modhost::isNoteEnd(bytes)) {
    // A note end clears every slot holding that key, so one end releases a key struck twice.
    for (Held& held : held_)
      if (held.key == (bytes.data1 & 0x7F)) held = {};
  }
}

int32_t NoteLane::newestKey() const {
  // With every slot empty, all orders are 0 and max_element returns the first slot, whose key is
  // -1.
  const Held& newest = *std::max_element(
      held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.order < b.order; });
  return newest.key;
}

}  // namespace nalto::web
