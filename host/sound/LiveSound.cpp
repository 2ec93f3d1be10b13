#include "LiveSound.h"

#include <algorithm>
#include <utility>

namespace nalto::modhost {

namespace {

constexpr size_t kEventsPerBlock = 4096;  // room kept for one block's events

// In clock order, each source's events keeping theirs; a block holds few, and this sort needs
// no room of its own.
void sortByClock(std::vector<SoundEvent>& events) {
  for (size_t i = 1; i < events.size(); ++i)
    for (size_t j = i; j > 0 && events[j].clock < events[j - 1].clock; --j)
      std::swap(events[j], events[j - 1]);
}

}  // namespace

LiveSound::LiveSound(std::vector<ListenSource> sources, double sampleRate, int32_t longestBlock)
    : streams_(std::move(sources)),
      mix_(streams_.sources(), sampleRate),
      stereo_(2 * static_cast<size_t>(longestBlock)) {
  streams_.kept().reserve(kEventsPerBlock);
}

void LiveSound::playBlock(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins,
                          const Recordings& recordings) {
  streams_.forget();
  streams_.write(clock, count, pins);
  streams_.addNotes(recordings);
  std::vector<SoundEvent>& events = streams_.kept();
  sortByClock(events);
  SoundEvents due{events.data(), events.data() + events.size()};
  for (int32_t done = 0; done < count;) {
    const int32_t frames = std::min(count - done, SoundMix::kLongestRender);
    mix_.render(frames, stereo_.data() + 2 * static_cast<size_t>(done), due);
    done += frames;
  }
}

}  // namespace nalto::modhost
