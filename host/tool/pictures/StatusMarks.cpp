/*
 * Draws a pin's status changes as small downward triangles above a lane, coloured by status.
 * drawStatusMarks keeps only the marks inside the page's time window. It then either draws each
 * mark with a label where there is room or, for a summary, one triangle per 8-pixel bucket.
 */
#include "StatusMarks.h"

#include <algorithm>
#include <cmath>

#include "MidiText.h"
#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr const char* kStatusColours[3] = {"#888888", "#e08a00", "#2a9d4a"};
constexpr double kGathered = 8.0;  // pixels whose marks a summary draws as one

// Statuses below 0 take the first colour and statuses above 2 the last.
const char* colourOf(int32_t status) { return kStatusColours[std::clamp(status, 0, 2)]; }

void triangle(DiagramPage& page, double at, double top, int32_t status, const std::string& title) {
  // The tip points down at `top`, and the base is 7 pixels wide and 6 pixels above it.
  page.svg() << "<path d=\"M" << fixed(at - 3.5) << "," << fixed(top - 6) << " L" << fixed(at + 3.5)
             << "," << fixed(top - 6) << " L" << fixed(at) << "," << fixed(top) << " Z\" fill=\""
             << colourOf(status) << "\"><title>" << escaped(title) << "</title></path>\n";
}

void drawEach(DiagramPage& page, const TimedStatuses& marks, double top) {
  double labelEnd = -1e9;
  for (size_t i = 0; i < marks.size(); ++i) {
    const auto [clock, status] = marks[i];
    const double at = page.x(clock);
    const std::string meaning = describeStatus(status);
    triangle(page, at, top, status, meaning + " at sample " + std::to_string(clock));
    // A label only where it reaches neither the next mark nor the plot's edge; the colour says
    // the rest.
    const double left = at + 5.0;
    const double right = left + textWidth(meaning, kSmallText);
    const double next = i + 1 < marks.size() ? page.x(marks[i + 1].first) : kPlotRight;
    // A label is dropped when it would start within 6 pixels of the previous label's end, come
    // within 6 pixels of the next mark, or cross the plot's right edge. labelEnd moves only when a
    // label is drawn.
    if (left < labelEnd + 6.0 || right + 6.0 > next || right > kPlotRight) continue;
    page.text(left, top - 2.0, kSmallText, colourOf(status), meaning);
    labelEnd = right;
  }
}

void drawGathered(DiagramPage& page, const TimedStatuses& marks, double top) {
  for (size_t first = 0; first < marks.size();) {
    // Buckets are fixed 8-pixel cells counted from the plot's left edge, not distances between
    // marks. Marks 3 and 9 pixels in fall into buckets 0 and 1 and are drawn apart.
    const double bucket = std::floor((page.x(marks[first].first) - kPlotLeft) / kGathered);
    size_t end = first + 1;
    while (end < marks.size() &&
           std::floor((page.x(marks[end].first) - kPlotLeft) / kGathered) == bucket)
      ++end;
    const auto [lastClock, lastStatus] = marks[end - 1];
    const std::string title =
        end - first == 1
            ? describeStatus(lastStatus) + " at sample " + std::to_string(lastClock)
            : std::to_string(end - first) + " status changes, samples " +
                  std::to_string(marks[first].first) + " to " + std::to_string(lastClock) +
                  ", the last " + describeStatus(lastStatus);
    // The triangle stands at the first mark's place but takes the colour of the bucket's last
    // status.
    triangle(page, page.x(marks[first].first), top, lastStatus, title);
    first = end;
  }
}

}  // namespace

void drawStatusMarks(DiagramPage& page, const TimedStatuses& all, double top) {
  TimedStatuses marks;
  for (const auto& mark : all)
    if (page.window().shows(mark.first)) marks.push_back(mark);
  if (page.summary())
    drawGathered(page, marks, top);
  else
    drawEach(page, marks, top);
}

}  // namespace nalto::modhost
