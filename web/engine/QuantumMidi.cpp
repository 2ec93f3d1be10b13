/*
 * Gathers each recording's MIDI messages into a fixed array once per quantum, and keeps the host's
 * time for the page to read.
 */
#include "QuantumMidi.h"

#include <algorithm>

namespace nalto::web {

void QuantumMidi::collect(const modhost::Recordings& instances, int64_t blockClock,
                          int32_t quantum) {
  // Only the count resets here; `lost_` keeps adding up across quanta.
  count_ = 0;
  for (const modhost::Recording* recording : instances)
    for (const modhost::SentByModule& sent : recording->sent) {
      if (!sent.midi) continue;
      if (count_ == kRoom) {
        ++lost_;
        continue;
      }
      // A message stamped before the block lands on sample 0, and one past its end lands on the
      // last sample. For example, with quantum 128 a clock 130 samples in gives 127.
      const int64_t offset = std::clamp<int64_t>(sent.clock - blockClock, 0, quantum - 1);
      messages_[static_cast<size_t>(2 * count_)] = static_cast<int32_t>(offset);
      messages_[static_cast<size_t>(2 * count_ + 1)] = sent.value;
      ++count_;
    }
}

void QuantumMidi::keepSong(const modhost::HostTime& time) {
  // The transport becomes 1.0 or 0.0 so that it fits the same double array.
  song_ = {time.songPosition, time.tempo, time.running ? 1.0 : 0.0};
}

}  // namespace nalto::web
