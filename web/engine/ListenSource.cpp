/*
 * Renders one block for a ListenSource. A pulse source hands its pin's samples to its clicks. A
 * voice source plays the MIDI its pin sent through the note voice, splitting the block at each
 * message's sample.
 */
#include "ListenSource.h"

#include <algorithm>
#include <utility>

#include "Rack.h"

namespace nalto::web {

ListenSource::ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate,
                           size_t lane)
    : label_(std::move(label)),
      isVoice_(true),
      instance_(instance),
      pin_(pin),
      lane_(lane),
      voice_(sampleRate),
      clicks_(sampleRate, false) {}

ListenSource::ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate,
                           size_t lane, bool accent)
    : label_(std::move(label)),
      isVoice_(false),
      instance_(instance),
      pin_(pin),
      lane_(lane),
      voice_(sampleRate),
      clicks_(sampleRate, accent) {}

// A message sent inside the block is heard from its sample on, so the block is voiced in pieces.
void ListenSource::render(const modhost::Recording& recording,
                          const std::map<int32_t, const float*>& pins, int64_t blockClock,
                          float* out, float* keys, int32_t count) {
  // Muting keeps the rendering going at level 0 instead of skipping it.
  const float level = muted ? 0.0f : gain;
  if (!isVoice_) {
    const auto samples = pins.find(modhost::rackPinKey(instance_, pin_));
    // When the pin has no samples in the map, nothing is written to out.
    if (samples != pins.end()) clicks_.render(samples->second, out, count, level);
    return;
  }
  int64_t done = 0;
  auto voiceUntil = [&](int64_t at) {
    voice_.render(out + done, static_cast<int32_t>(at - done), level);
    // keys holds the newest key from before the message, so a note change shows from the message's
    // own sample on.
    std::fill(keys + done, keys + at, static_cast<float>(voice_.newestKey()));
    done = at;
  };
  for (const modhost::SentByModule& sent : recording.sent) {
    if (!sent.midi || sent.pin != pin_) continue;
    // A message's position is its clock minus blockClock, clamped to [done, count]. With
    // blockClock 1000 and count 64, a message at 1010 splits the block at 10. One at 990, or one
    // earlier than the previous message, takes effect at done. One at 1100 takes effect at 64.
    voiceUntil(std::min<int64_t>(count, std::max<int64_t>(done, sent.clock - blockClock)));
    voice_.receive(sent.value);
  }
  voiceUntil(count);
}

}  // namespace nalto::web
