/*
 * SoundMix keeps one SoundPlayer per source in source order, so event.source indexes players_.
 * render splits its frames into stretches that end at the next event's clock, plays every due
 * event first, and then renderStretch adds each sounding player into stereo at its gains. clock_
 * carries over between calls, so events land on absolute samples however the frames are split.
 */
#include "SoundMix.h"

#include <algorithm>
#include <cmath>

#include "ClickPlayer.h"
#include "NotesPlayer.h"
#include "PitchPlayer.h"

namespace nalto::modhost {

namespace {

constexpr double kPi = 3.14159265358979323846;  // as the C library's M_PI, which not all have

// Notes and clicks return from inside the switch; pitch falls through to the PitchPlayer below.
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

SoundMix::SoundMix(const std::vector<ListenSource>& sources, double sampleRate)
    : levels_(sources.size(), 0.0f), mono_(kLongestRender) {
  for (const ListenSource& source : sources) {
    players_.push_back(playerFor(source, sampleRate));
    // Equal power: pan -1 gives angle 0 (left = level, right = 0), and pan 0 gives π/4 (both about
    // 0.707 × level).
    const double angle = (source.pan + 1.0) * kPi / 4.0;
    left_.push_back(std::cos(angle) * source.level);
    right_.push_back(std::sin(angle) * source.level);
    level_.push_back(source.level);
    // The float gains start at volume 1.
    leftGain_.push_back(static_cast<float>(left_.back()));
    rightGain_.push_back(static_cast<float>(right_.back()));
    levelGain_.push_back(static_cast<float>(source.level));
  }
}

// Recomputed from the volume-free doubles, so successive volumes replace each other and do not
// compound.
void SoundMix::setVolume(size_t source, float volume) {
  leftGain_.at(source) = static_cast<float>(left_[source] * volume);
  rightGain_[source] = static_cast<float>(right_[source] * volume);
  levelGain_[source] = static_cast<float>(level_[source] * volume);
}

void SoundMix::render(int32_t frames, float* stereo, SoundEvents& events) {
  std::fill(stereo, stereo + 2 * static_cast<size_t>(frames), 0.0f);
  for (int32_t done = 0; done < frames;) {
    // An event whose clock has already passed is played at the current sample.
    while (events.next != events.end && events.next->clock <= clock_) {
      const SoundEvent& event = *events.next++;
      players_[static_cast<size_t>(event.source)]->play(event);
    }
    int64_t until = clock_ + (frames - done);
    // Example: clock_ 100, 64 frames, next event at 130: 30 frames are rendered, the event plays,
    // then 34 more frames.
    if (events.next != events.end) until = std::min(until, events.next->clock);
    // Never 0: every event due at clock_ was played just above, so any event left lies beyond
    // clock_.
    const auto stretch = static_cast<int32_t>(until - clock_);
    renderStretch(stretch, stereo + 2 * static_cast<size_t>(done));
    done += stretch;
    clock_ = until;
  }
}

// No event falls inside the stretch; a player silent at its start stays silent throughout.
void SoundMix::renderStretch(int32_t frames, float* stereo) {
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
    if (!measure_) continue;
    float loudest = 0.0f;
    for (int32_t i = 0; i < frames; ++i)
      loudest = std::max(loudest, std::fabs(mono_[static_cast<size_t>(i)]));
    // Keeps the maximum over every render until forgetLevels.
    levels_[p] = std::max(levels_[p], loudest * levelGain_[p]);
  }
}

}  // namespace nalto::modhost
