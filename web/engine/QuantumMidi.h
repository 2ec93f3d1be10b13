// Every MIDI message the rack's outputs sent in the latest quantum, for the page to hand on to a
// MIDI port: pairs of (sample within the quantum, packed message), in the instances' order, and
// the host's time at the quantum's first sample, from which the page counts the song's clock.
// Allocates nothing once made.
#pragma once

#include <array>
#include <cstdint>

#include "InstanceRun.h"
#include "Recording.h"

namespace nalto::web {

class QuantumMidi {
 public:
  static constexpr int32_t kRoom = 1024;  // messages a quantum keeps; more are counted as lost

  void collect(const modhost::Recordings& instances, int64_t blockClock, int32_t quantum);
  void keepSong(const modhost::HostTime& time);

  const int32_t* messages() const { return messages_.data(); }
  int32_t count() const { return count_; }
  int64_t lost() const { return lost_; }
  // The song's position in beats, its tempo and whether it runs (1) or stands (0).
  const double* song() const { return song_.data(); }

 private:
  std::array<int32_t, 2 * kRoom> messages_{};
  std::array<double, 3> song_{};
  int32_t count_ = 0;
  int64_t lost_ = 0;
};

}  // namespace nalto::web
