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

std::string duration(double seconds) {
  const auto whole = static_cast<int64_t>(std::ceil(std::min(seconds, 1e9)));
  char text[48];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole % 3600 / 60));
  else if (whole >= 60)
    std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
  else
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(whole));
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
  char text[160];
  std::snprintf(text, sizeof text, "rendering: %lld of %lld samples (%.0f %%), %.1fx real time, ",
                static_cast<long long>(samplesDone), static_cast<long long>(length_), percent,
                speed);
  return text + duration(left) + " left";
}

void RenderProgress::update(int64_t samplesDone) {
  if (!terminal_) return;
  const double now = now_();
  const double seconds = now - started_;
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
