/*
 * Draws the host lane of a timing diagram and its beat grid. hostStretches merges runs of equal
 * tempo and transport into labelled stretches, which drawStretches draws. drawChangeMark then
 * marks each change of the host's time. beatGrid returns bar and beat lines between a top and a
 * bottom as SVG text for its caller. niceStep thins lines and labels so that they keep a least
 * spacing.
 */
#include "HostLane.h"

#include <algorithm>
#include <cmath>

#include "StretchLabels.h"
#include "SvgText.h"

namespace nalto::modhost {

namespace {

// The host lane's own height, not counting what drawStretches adds below it.
constexpr double kHostHeight = 30.0;
constexpr double kLeastBeatSpacing = 4.0;  // pixels between beat lines that are still drawn
// Least pixels between bar lines that are still drawn.
constexpr double kLeastBarSpacing = 10.0;

std::vector<Stretch> hostStretches(const DiagramPage& page, const Recording& r) {
  std::vector<Stretch> stretches;
  const std::vector<HostSpan>& spans = r.hostSpans;
  size_t first = 0;
  // Running i up to spans.size() closes the last group. A stretch ends where tempo or transport
  // changes, and the last one runs to the render's end. No spans give no stretches.
  for (size_t i = 1; i <= spans.size(); ++i) {
    const bool ends = i == spans.size() || spans[i].running != spans[first].running ||
                      spans[i].tempo != spans[first].tempo;
    if (!ends) continue;
    const HostSpan& from = spans[first];
    const int64_t end = i == spans.size() ? r.length() : spans[i].clock;
    first = i;
    if (!page.window().overlaps(from.clock, end)) continue;
    const std::string tempo = shortNumber(from.tempo);
    const std::string state = from.running ? "running" : "stopped";
    // The labels go from longest to shortest: at 120 bpm while running they are "120 bpm,
    // running", "120 bpm" and "120".
    stretches.push_back({page.x(from.clock),
                         page.x(end),
                         {tempo + " bpm, " + state, tempo + " bpm", tempo},
                         tempo + " bpm, transport " + state + ", samples " +
                             std::to_string(from.clock) + " to " + std::to_string(end),
                         from.running ? "#dff0d8" : "#f2f2f2",
                         "white"});
  }
  return stretches;
}

// Where the patch asked for a change of the host's time (a dashed line) and the block start
// where the host reported it (a solid line), joined when they differ.
void drawChangeMark(DiagramPage& page, const HostSpan& span, double top) {
  // The span at clock 0 is the starting state, not a change. A change is drawn when any part of
  // asked..clock lies in the window.
  if (span.clock == 0 || !page.window().overlaps(span.askedClock, span.clock + 1)) return;
  std::ostringstream& svg = page.svg();
  const double asked = page.x(span.askedClock);
  const double effective = page.x(span.clock);
  const double bottom = top + kHostHeight;
  svg << "<g stroke=\"#8a5a00\"><title>asked at sample " << span.askedClock
      << ", in effect from the block start at sample " << span.clock << "</title>\n";
  svg << "<line x1=\"" << fixed(asked) << "\" x2=\"" << fixed(asked) << "\" y1=\"" << fixed(top)
      << "\" y2=\"" << fixed(bottom) << "\" stroke-dasharray=\"2 2\"/>\n";
  svg << "<line x1=\"" << fixed(effective) << "\" x2=\"" << fixed(effective) << "\" y1=\""
      << fixed(top) << "\" y2=\"" << fixed(bottom) << "\" stroke-width=\"1.5\"/>\n";
  if (span.askedClock != span.clock)
    svg << "<line x1=\"" << fixed(asked) << "\" x2=\"" << fixed(effective) << "\" y1=\""
        << fixed(bottom - 3) << "\" y2=\"" << fixed(bottom - 3) << "\"/>\n";
  svg << "</g>\n";
}

// The smallest of 1, 2, 5, 10, 20, 50... that is at least `least`.
int64_t niceStep(double least) {
  // For example, 0.3 gives 1, 3.2 gives 5 and 13 gives 20.
  for (int64_t power = 1;; power *= 10)
    for (int64_t factor : {1, 2, 5})
      if (static_cast<double>(factor * power) >= least) return factor * power;
}

}  // namespace

// The lane is shown when the patch gave host time or any recording asked for time information.
bool showsHostLane(const Recordings& recordings) {
  return recordings.front()->patch.hostTimeGiven ||
         std::any_of(recordings.begin(), recordings.end(),
                     [](const Recording* r) { return r->timeInfoRequests > 0; });
}

void drawHostLane(DiagramPage& page, const Recording& r) {
  const double top = page.y;
  page.laneLabel("Host", "tempo and transport", top, kHostHeight, "#444");
  // `below` is the extra height the stretch labels took, and it is added before the gap to the
  // next lane.
  const double below = drawStretches(page, hostStretches(page, r), top, kHostHeight);
  for (const HostSpan& span : r.hostSpans) drawChangeMark(page, span, top);
  page.y = top + kHostHeight + below + kLaneGap;
}

std::string beatGrid(const DiagramPage& page, const Recording& r, double top, double bottom) {
  std::ostringstream out;
  double labelEnd = -1e9;
  const std::vector<HostSpan>& spans = r.hostSpans;
  const TimeWindow& window = page.window();
  for (size_t i = 0; i < spans.size(); ++i) {
    const HostSpan& block = spans[i];
    const int64_t spanEnd = i + 1 < spans.size() ? spans[i + 1].clock : r.length();
    // Stopped spans, spans without a positive tempo (NaN included) and spans outside the window
    // draw nothing.
    if (!block.running || !(block.tempo > 0.0) || !window.overlaps(block.clock, spanEnd)) continue;
    const double beatsPerSample = block.tempo / (60.0 * r.patch.sampleRate);
    // For example, 120 bpm at 48000 Hz gives 1/24000 beats per sample. Over a 480000-sample window
    // that is 20 beats, or 46.5 pixels a beat. Beats are drawn, and barStep is niceStep(10 / 186)
    // = 1.
    const double beatPixels = kDiagramColumns / (beatsPerSample * window.length());
    const bool beats = beatPixels >= kLeastBeatSpacing;
    const int64_t barStep = niceStep(kLeastBarSpacing / (4.0 * beatPixels));
    // The width of a seven-digit bar label, so label spacing does not depend on the bar numbers
    // that are shown.
    const double labelWidth = textWidth("bar 0000000", kSmallText);
    const int64_t labelStep =
        barStep * niceStep((labelWidth + 10.0) / (4.0 * beatPixels * barStep));
    // The beats inside the window only; one that fell on the span's first sample counts despite
    // the rounding of the sum.
    const double firstSample = static_cast<double>(std::max(block.clock, window.from()));
    const double lastSample = static_cast<double>(std::min(spanEnd, window.to()));
    const double end = block.songPosition + (lastSample - block.clock) * beatsPerSample;
    double beat =
        std::ceil(block.songPosition + (firstSample - block.clock) * beatsPerSample - 1e-9);
    for (; beat < end; beat += 1.0) {
      // Every fourth beat is a bar, and beat 0 begins bar 1.
      const bool bar = std::fmod(beat, 4.0) == 0.0;
      const auto barNumber = static_cast<int64_t>(std::floor(beat / 4.0)) + 1;
      // Only every barStep-th bar is drawn, counting from bar 1. Beats between bars are drawn only
      // when they are far enough apart.
      if (bar ? (barNumber - 1) % barStep != 0 : !beats) continue;
      const double clock = block.clock + (beat - block.songPosition) / beatsPerSample;
      const double at = page.x(static_cast<int64_t>(std::llround(clock)));
      out << "<line x1=\"" << fixed(at) << "\" x2=\"" << fixed(at) << "\" y1=\"" << fixed(top)
          << "\" y2=\"" << fixed(bottom) << "\" stroke=\"" << (bar ? "#b0b0b0" : "#e4e4e4")
          << "\" stroke-width=\"" << (bar ? "1.2" : "1") << "\"/>\n";
      const std::string label = "bar " + std::to_string(barNumber);
      const double width = textWidth(label, kSmallText);
      // A label is skipped when it is not on a labelStep bar, when it would start within 8 pixels
      // of the previous label's end, or when it would run past the plot. labelEnd carries over
      // between spans, so labels at a span's edge do not overlap.
      if (!bar || (barNumber - 1) % labelStep != 0 || at + 3.0 < labelEnd + 8.0 ||
          at + 3.0 + width > kPlotRight)
        continue;
      out << "<text x=\"" << fixed(at + 3) << "\" y=\"" << fixed(top - 4) << "\" font-size=\""
          << kSmallText << "\" fill=\"#888\">" << escaped(label) << "</text>\n";
      labelEnd = at + 3.0 + width;
    }
  }
  return out.str();
}

}  // namespace nalto::modhost
