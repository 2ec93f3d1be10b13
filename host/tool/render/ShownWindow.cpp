/*
 * Turns --from and --to into sample clocks using the patch's forms of time, checks that the window
 * is non-empty and within the render, and stores it on the patch. WindowedSink clips each block to
 * that window before passing it on.
 */
#include "ShownWindow.h"

#include <algorithm>

#include "JsonEntry.h"

namespace nalto::modhost {

namespace {

int64_t clockOf(const std::string& text, const char* option, const PatchTime& time) {
  // The text is wrapped as a JSON string so the patch's time reader accepts it; the option name
  // labels any error.
  const nlohmann::json value = text;
  const int64_t clock = time.clock(JsonEntry(value, option));
  if (clock > time.length)
    throw PatchError(std::string(option) + ": " + text + " lies past the end of the render (" +
                     std::to_string(time.length) + " samples)");
  return clock;
}

}  // namespace

void setShownWindow(Patch& patch, const std::string& from, const std::string& to, bool csvToo) {
  const PatchTime time{patch.sampleRate, patch.length};
  patch.shownFrom = from.empty() ? 0 : clockOf(from, "--from", time);
  patch.shownTo = to.empty() ? 0 : clockOf(to, "--to", time);
  // An empty window is refused, with both the texts and their sample clocks in the message.
  if (patch.shownFrom >= patch.shownEnd())
    throw PatchError("--from " + (from.empty() ? "0" : from) + " must come before --to " +
                     (to.empty() ? std::to_string(patch.length) : to) + " (samples " +
                     std::to_string(patch.shownFrom) + " and " + std::to_string(patch.shownEnd()) +
                     ")");
  patch.windowedCsv = csvToo;
}

void WindowedSink::write(int64_t clock, int32_t count,
                         const std::map<int32_t, const float*>& pins) {
  const int64_t first = std::max(clock, from_);
  const int64_t end = std::min(clock + count, to_);
  if (first >= end) return;
  // A block at clock 0 of 512 samples with a window from 300 to past 512 skips 300 samples, shifts
  // each pointer by 300 and writes 212.
  const int64_t skipped = first - clock;
  for (const auto& [pin, samples] : pins) shifted_[pin] = samples + skipped;
  sink_.write(first, static_cast<int32_t>(end - first), shifted_);
}

}  // namespace nalto::modhost
