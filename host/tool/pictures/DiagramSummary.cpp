/*
 * Decides whether a timing diagram shows a summary: it counts the marks that fall in the window
 * and proposes a narrower window with fewer of them.
 */
#include "DiagramSummary.h"

#include <algorithm>
#include <cmath>

#include "TimeAxis.h"

namespace nalto::modhost {

namespace {

// An item counts when its clock is in [from, to).
template <class Items, class ClockOf>
int64_t countIn(const Items& items, const TimeWindow& window, ClockOf clockOf) {
  return std::count_if(items.begin(), items.end(),
                       [&](const auto& item) { return window.shows(clockOf(item)); });
}

}  // namespace

// Host spans are counted only once, from the first recording, because the host is shared. Idle
// stretches count by their start. `recordings` must not be empty.
int64_t marksIn(const Recordings& recordings, const TimeWindow& window) {
  int64_t marks = countIn(recordings.front()->hostSpans, window,
                          [](const HostSpan& span) { return span.clock; });
  for (const Recording* r : recordings) {
    marks += countIn(r->lists, window, [](const TimedListValue& v) { return v.clock; });
    marks += countIn(r->midiIn, window, [](const TimedMidi& m) { return m.clock; });
    marks += countIn(r->statusesIn, window, [](const TimedStatus& s) { return s.clock; });
    marks += countIn(r->sent, window, [](const SentByModule& s) { return s.clock; });
    marks += countIn(r->idle, window, [](const IdleStretch& idle) { return idle.from; });
  }
  return marks;
}

std::string detailWindow(int64_t marks, const TimeWindow& window, double sampleRate) {
  // wanted = length * 3000 / 3 / marks samples, with no marks counted as one. For example, 480000
  // samples with 4000 marks give 120000 samples, which is 2.5 s at 48000 Hz.
  const double wanted = static_cast<double>(window.length()) * static_cast<double>(kMostMarks) /
                        3.0 / static_cast<double>(std::max<int64_t>(marks, 1));
  // 1, 2 or 5 times a power of ten seconds, at most the wanted length, at least a sample.
  const double seconds = wanted / sampleRate;
  // The largest power of ten not above `seconds`. For 2.5 s it is 1; the loop then takes 2 because
  // 2 <= 2.5 and skips 5, which gives 96000 samples.
  const double power = std::pow(10.0, std::floor(std::log10(seconds)));
  double step = power;
  for (double factor : {2.0, 5.0})
    if (factor * power <= seconds) step = factor * power;
  const int64_t length = std::max<int64_t>(1, std::llround(step * sampleRate));
  return "--from " + patchTimeText(window.from(), sampleRate) + " --to " +
         patchTimeText(window.from() + length, sampleRate);
}

}  // namespace nalto::modhost
