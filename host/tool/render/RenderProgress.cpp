/*
 * Draws a render's progress line on the given stream and redraws it in place with a carriage
 * return. update does nothing off a terminal, within the first two seconds, or within a quarter
 * second of the last drawing. line derives percent, speed against real time and time left,
 * extrapolating at the speed so far, and finish blanks the line. The clock is passed in as a
 * function, so any time source can drive it.
 */
#include "RenderProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace nalto::modhost {

namespace {

constexpr double kQuietSeconds = 2.0;  // shorter renders show no line
constexpr double kRedrawSeconds = 0.25;

std::string twoDigits(int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string duration(double seconds) {
  // Negative and NaN seconds become 0, since every comparison with NaN is false; the 1e9 cap keeps
  // the cast to int64_t in range.
  const double bounded = seconds > 0.0 ? std::min(seconds, 1e9) : 0.0;  // NaN too
  // Rounded up: 4.2 s shows as "5 s", and 3725 s shows as "1 h 02 min".
  const auto whole = static_cast<int64_t>(std::ceil(bounded));
  if (whole >= 3600)
    return std::to_string(whole / 3600) + " h " + twoDigits(whole % 3600 / 60) + " min";
  if (whole >= 60) return std::to_string(whole / 60) + " min " + twoDigits(whole % 60) + " s";
  return std::to_string(whole) + " s";
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

RenderProgress::RenderProgress(std::ostream& out, bool terminal, int64_t length, double sampleRate,
                               std::function<double()> now)
    : out_(out),
      terminal_(terminal),
      length_(length),
      sampleRate_(sampleRate),
      now_(std::move(now)),
      started_(now_()) {}

std::string RenderProgress::line(int64_t samplesDone, double seconds) const {
  const double percent = 100.0 * static_cast<double>(samplesDone) / static_cast<double>(length_);
  const double speed =
      seconds > 0.0 ? static_cast<double>(samplesDone) / sampleRate_ / seconds : 0.0;
  const double left =
      samplesDone > 0 ? seconds * static_cast<double>(length_ - samplesDone) / samplesDone : 0.0;
  return "rendering: " + std::to_string(samplesDone) + " of " + std::to_string(length_) +
         " samples (" + fixed(percent, 0) + " %), " + fixed(speed, 1) + "x real time, " +
         duration(left) + " left";
}

void RenderProgress::update(int64_t samplesDone) {
  if (!terminal_) return;
  const double now = now_();
  const double seconds = now - started_;
  // lastShown_ starts at -1, so the first update after the quiet period always draws.
  if (seconds < kQuietSeconds || now - lastShown_ < kRedrawSeconds) return;
  lastShown_ = now;
  const std::string text = line(samplesDone, seconds);
  // Spaces cover what is left of a longer line before; no terminal escapes, so that Windows
  // consoles show the same.
  out_ << "\r" << text
       << std::string(shownWidth_ > text.size() ? shownWidth_ - text.size() : 0, ' ') << std::flush;
  shownWidth_ = text.size();
}

void RenderProgress::finish() {
  if (shownWidth_ == 0) return;
  out_ << "\r" << std::string(shownWidth_, ' ') << "\r" << std::flush;
  shownWidth_ = 0;
}

bool RenderProgress::onTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

double RenderProgress::steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace nalto::modhost
