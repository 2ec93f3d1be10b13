// What the page's lane of a MIDI output shows: sample by sample, the key of the newest note the
// output holds (-1 for none), from the messages it sent in the latest block. Allocates nothing.
#pragma once

#include <array>
#include <cstdint>

#include "Recording.h"

namespace nalto::web {

class NoteLane {
 public:
  NoteLane(int32_t instance, int32_t pin, size_t lane)
      : instance_(instance), pin_(pin), lane_(lane) {}

  // Writes `count` samples of the block that starts at `blockClock` into `keys`.
  void fill(const modhost::Recording& recording, int64_t blockClock, float* keys, int32_t count);

  int32_t instance() const { return instance_; }
  size_t lane() const { return lane_; }

 private:
  void receive(int32_t message);
  int32_t newestKey() const;

  struct Held {
    int32_t key = -1;
    int64_t order = 0;
  };
  int32_t instance_;
  int32_t pin_;
  size_t lane_;
  std::array<Held, 16> held_{};  // the oldest gives way when more are held
  int64_t notes_ = 0;
};

}  // namespace nalto::web
