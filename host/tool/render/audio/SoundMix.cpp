/*
 * Mixes the listened sources into interleaved stereo. The constructor sets the toolkit's sample
 * rate and makes one player per source, with a left and a right gain for each. Each render call
 * first plays every event whose clock has come on its source's player, taking events in vector
 * order. It then fills frames up to the next event's clock or the buffer's end. clock_ and
 * nextEvent_ carry over between calls, so successive render calls continue one timeline.
 */
#include "SoundMix.h"

#include <stk/Stk.h>

#include <algorithm>
#include <cmath>

#include "ClickPlayer.h"
#include "NotesPlayer.h"
#include "PitchPlayer.h"

namespace nalto::modhost {

namespace {

// The notes and click kinds get players built from the rate alone. The pitch kind, and any value
// the switch does not name, falls through to the PitchPlayer below, which also takes the source.
std::unique_ptr<SoundPlayer> playerFor(const ListenSource& source, double sampleRate) {
  switch (source.kind) {
    case ListenKind::notes:
      return std::make_unique<NotesPlayer>(sampleRate);
    case ListenKind::click:
      return std::make_unique<ClickPlayer>(sampleRate);
    case ListenKind::pitch:
      break;
  }
  return std::make_unique<PitchPlayer>(source, sampleRate);
}

}  // namespace

SoundMix::SoundMix(const std::vector<ListenSource>& sources, const std::vector<SoundEvent>& events,
                   double sampleRate)
    : events_(events), mono_(kLongestRender) {
  // The toolkit's oscillators and envelopes take their rate from here when they are made and
  // set.
  stk::Stk::setSampleRate(sampleRate);
  for (const ListenSource& source : sources) {
    players_.push_back(playerFor(source, sampleRate));
    // Equal-power pan: pan -1 gives angle 0 (left = level, right = 0), pan 0 gives π/4 (both ≈
    // 0.707 × level), and pan 1 gives π/2 (right only).
    const double angle = (source.pan + 1.0) * M_PI / 4.0;
    leftGain_.push_back(static_cast<float>(std::cos(angle) * source.level));
    rightGain_.push_back(static_cast<float>(std::sin(angle) * source.level));
  }
}

void SoundMix::render(int32_t frames, float* stereo) {
  // Zeroed first because renderStretch adds each player into the buffer rather than writing it.
  std::fill(stereo, stereo + 2 * static_cast<size_t>(frames), 0.0f);
  for (int32_t done = 0; done < frames;) {
    // Events whose clock is already behind clock_ are played now, at the start of this stretch.
    while (nextEvent_ < events_.size() && events_[nextEvent_].clock <= clock_) {
      const SoundEvent& event = events_[nextEvent_++];
      players_[static_cast<size_t>(event.source)]->play(event);
    }
    // The stretch ends at the buffer's end or the next event's clock, whichever comes first. With
    // clock_ 1000, 256 frames and an event at 1100, the first stretch is 100 frames; the event
    // then plays and a 156-frame stretch follows. Any event at or before clock_ was just
    // delivered, so the stretch is never zero.
    int64_t until = clock_ + (frames - done);
    if (nextEvent_ < events_.size()) until = std::min(until, events_[nextEvent_].clock);
    const auto stretch = static_cast<int32_t>(until - clock_);
    renderStretch(stretch, stereo + 2 * static_cast<size_t>(done));
    done += stretch;
    clock_ = until;
  }
}

// No event falls inside the stretch; a player silent at its start stays silent throughout.
void SoundMix::renderStretch(int32_t frames, float* stereo) {
  // mono_ holds kLongestRender samples, so one stretch must not be longer than that.
  for (size_t p = 0; p < players_.size(); ++p) {
    SoundPlayer& player = *players_[p];
    if (!player.sounding()) continue;
    player.render(mono_.data(), frames);
    const float left = leftGain_[p];
    const float right = rightGain_[p];
    for (int32_t i = 0; i < frames; ++i) {
      stereo[2 * i] += mono_[static_cast<size_t>(i)] * left;
      stereo[2 * i + 1] += mono_[static_cast<size_t>(i)] * right;
    }
  }
}

}  // namespace nalto::modhost
