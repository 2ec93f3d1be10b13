#include "ListenSource.h"

#include <algorithm>
#include <utility>

#include "Rack.h"

namespace nalto::web {

ListenSource::ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate)
    : label_(std::move(label)),
      isVoice_(true),
      instance_(instance),
      pin_(pin),
      voice_(sampleRate),
      clicks_(sampleRate, false) {}

ListenSource::ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate,
                           bool accent)
    : label_(std::move(label)),
      isVoice_(false),
      instance_(instance),
      pin_(pin),
      voice_(sampleRate),
      clicks_(sampleRate, accent) {}

// A message sent inside the block is heard from its sample on, so the block is voiced in pieces.
void ListenSource::render(const modhost::Recording& recording,
                          const std::map<int32_t, const float*>& pins, int64_t blockClock,
                          float* out, int32_t count) {
  const float level = muted ? 0.0f : gain;
  if (!isVoice_) {
    const auto samples = pins.find(modhost::rackPinKey(instance_, pin_));
    if (samples != pins.end()) clicks_.render(samples->second, out, count, level);
    return;
  }
  int64_t done = 0;
  for (const modhost::SentByModule& sent : recording.sent) {
    if (!sent.midi || sent.pin != pin_) continue;
    const int64_t at = std::min<int64_t>(count, std::max<int64_t>(done, sent.clock - blockClock));
    voice_.render(out + done, static_cast<int32_t>(at - done), level);
    done = at;
    voice_.receive(sent.value);
  }
  voice_.render(out + done, static_cast<int32_t>(count - done), level);
}

}  // namespace nalto::web
