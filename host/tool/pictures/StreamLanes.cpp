/*
 * Draws a recording's list and stream pins as lanes of a timing diagram. List pins become labelled
 * stretches between value changes. Stream pins become a scaled step line or, in a summary, a band
 * from low to high, with status marks on top. Constant unwired stream inputs are gathered into one
 * lane of text. Stream drawing reads the pin's StreamSketch one column per pixel and maps values
 * through a Scale fitted to the sketch's extremes. pathOf then builds the SVG paths, and each draw
 * function leaves page.y below its lane plus kLaneGap.
 */
#include "StreamLanes.h"

#include <algorithm>
#include <cmath>

#include "StatusMarks.h"
#include "StretchLabels.h"
#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr double kListHeight = 26.0;
constexpr double kStreamHeight = 70.0;
constexpr double kPad = 6.0;  // between a stream's extremes and its frame
constexpr double kHeldLineWidth = kPlotRight - kPlotLeft;

std::vector<Stretch> listStretches(const DiagramPage& page, const Recording& r,
                                   const PinSummary& pin) {
  std::vector<TimedListValue> changes;
  for (const TimedListValue& change : r.lists)
    if (change.pin == pin.index) changes.push_back(change);
  std::vector<Stretch> stretches;
  for (size_t i = 0; i < changes.size(); ++i) {
    // A value holds from its change to the pin's next change, and the last value holds to the end
    // of the recording. Stretches wholly outside the window are skipped.
    const int64_t end = i + 1 < changes.size() ? changes[i + 1].clock : r.length();
    if (!page.window().overlaps(changes[i].clock, end)) continue;
    const std::string value = std::to_string(changes[i].value);
    const std::string label = pin.choices ? pin.choices->labelOf(changes[i].value) : "";
    std::vector<std::string> forms = {value};
    // When a choice label differs from the number, three forms are offered, longest first, such as
    // Saw (2), Saw, 2; otherwise the number is the only form.
    if (!label.empty() && label != value) forms = {label + " (" + value + ")", label, value};
    stretches.push_back({page.x(changes[i].clock), page.x(end), forms,
                         pin.name + " = " + forms.front() + ", samples " +
                             std::to_string(changes[i].clock) + " to " + std::to_string(end),
                         "#eef4e8", kInputColour});
  }
  return stretches;
}

TimedStatuses statusesOf(const Recording& r, const PinSummary& pin) {
  TimedStatuses marks;
  for (const TimedStatus& status : r.statusesIn)
    if (status.pin == pin.index) marks.emplace_back(status.clock, status.status);
  for (const SentByModule& sent : r.sent)
    if (!sent.midi && sent.pin == pin.index) marks.emplace_back(sent.clock, sent.value);
  // Host statuses go in before module sends, and the stable sort keeps that order at equal clocks.
  std::stable_sort(marks.begin(), marks.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return marks;
}

struct Scale {
  double top;
  double lowest;
  double highest;
  double y(double value) const {
    // highest maps to kPad below top and lowest to kPad above the lane's bottom. For example, top
    // 100, lowest -1, highest 1 and value 0 give 100 + 6 + 58·0.5 = 135. highest must differ from
    // lowest.
    return top + kPad + (kStreamHeight - 2 * kPad) * (highest - value) / (highest - lowest);
  }
};

struct PathPoint {
  double x;
  double y;
  bool starts;  // a new stretch after samples that are not finite
};

std::string pathOf(const std::vector<PathPoint>& points) {
  // Points that repeat the one before, and points inside a flat stretch (one way along it), are
  // left out.
  std::vector<PathPoint> kept;
  for (const PathPoint& point : points) {
    if (!point.starts && !kept.empty()) {
      const PathPoint& last = kept.back();
      if (last.x == point.x && last.y == point.y) continue;
      const PathPoint& before = kept.size() >= 2 ? kept[kept.size() - 2] : last;
      // Three points on one horizontal line that move the same way collapse to two: (0,5), (1,5),
      // (2,5) keep (0,5) and (2,5). The sign test keeps a turn back, as at a band's right end. A
      // point that starts a subpath is never replaced.
      const bool flat = kept.size() >= 2 && !last.starts && before.y == last.y &&
                        last.y == point.y && (last.x - before.x) * (point.x - last.x) > 0.0;
      if (flat) {
        kept.back() = point;
        continue;
      }
    }
    kept.push_back(point);
  }
  std::ostringstream path;
  for (const PathPoint& point : kept)
    path << (point.starts ? " M" : " L") << fixed(point.x) << "," << fixed(point.y);
  return path.str();
}

// The samples drawn as a step line, one column per pixel, with each column's lowest and highest
// value so that no pulse disappears.
std::string stepPath(const StreamSketch& sketch, const Scale& scale) {
  std::vector<PathPoint> points;
  bool drawing = false;
  for (size_t c = 0; c < sketch.columns().size(); ++c) {
    const auto [first, last, low, high] = sketch.columns()[c];
    // A NaN first value marks a column with no finite samples, and the next finite column starts a
    // new subpath with M.
    if (std::isnan(first)) {
      drawing = false;
      continue;
    }
    const double at = kPlotLeft + static_cast<double>(c);
    // A column draws its first value at its left edge, a vertical stroke through its low and high
    // when they differ, and its last value at its right edge; the next column steps from there.
    points.push_back({at, scale.y(first), !drawing});
    if (high != low) {
      points.push_back({at, scale.y(low), false});
      points.push_back({at, scale.y(high), false});
    }
    points.push_back({at + 1.0, scale.y(last), false});
    drawing = true;
  }
  return pathOf(points);
}

// Each column's range as one band, for a summary: its highest values left to right, then its
// lowest back, for each stretch of columns with finite samples.
std::string envelopePath(const StreamSketch& sketch, const Scale& scale) {
  std::string path;
  const auto& columns = sketch.columns();
  for (size_t c = 0; c < columns.size();) {
    if (std::isnan(columns[c].first)) {
      ++c;
      continue;
    }
    size_t end = c;
    while (end < columns.size() && !std::isnan(columns[end].first)) ++end;
    std::vector<PathPoint> band;
    for (size_t i = c; i < end; ++i) {
      const double left = kPlotLeft + static_cast<double>(i);
      band.push_back({left, scale.y(columns[i].high), i == c});
      band.push_back({left + 1.0, scale.y(columns[i].high), false});
    }
    // i-- > c walks from end - 1 down to c inclusive without wrapping the unsigned index.
    for (size_t i = end; i-- > c;) {
      const double left = kPlotLeft + static_cast<double>(i);
      band.push_back({left + 1.0, scale.y(columns[i].low), false});
      band.push_back({left, scale.y(columns[i].low), false});
    }
    // Each run of finite columns becomes its own closed outline.
    path += pathOf(band) + " Z";
    c = end;
  }
  return path;
}

double scaleLabel(DiagramPage& page, double value, double at) {
  const std::string text = shortNumber(value);
  page.text(kPlotLeft - 6.0, at + 4.0, kSmallText, "#666", text, "text-anchor=\"end\"");
  return textWidth(text, kSmallText);
}

}  // namespace

std::string laneDetail(const Recording& r, const PinSummary& pin) {
  const auto wired = r.wiredFrom.find(pin.index);
  // A wired pin names its source; any other pin shows its direction, data type and index.
  if (wired != r.wiredFrom.end()) return "from " + wired->second;
  return std::string(pin.isInput() ? "input" : "output") + " · " + dataTypeName(pin.dataType) +
         " · pin " + std::to_string(pin.index);
}

void drawListLane(DiagramPage& page, const Recording& r, const PinSummary& pin) {
  const double top = page.y + 4.0;
  page.laneLabel(pin.name, laneDetail(r, pin), top - 4.0, kListHeight + 8.0, kInputColour);
  // drawStretches returns the extra height used below the stretches, which is added to the lane's
  // height.
  const double below = drawStretches(page, listStretches(page, r, pin), top, kListHeight);
  page.y = top + kListHeight + below + kLaneGap;
}

bool isHeldInput(const Recording& r, const PinSketches& sketches, const PinSummary& pin) {
  return pin.isInput() && pin.isStream() && sketches.at(pin.index).constant() &&
         r.wiredFrom.count(pin.index) == 0;
}

void drawHeldInputs(DiagramPage& page, const Recording& r, const PinSketches& sketches) {
  std::vector<std::string> items;
  for (const PinSummary& pin : r.module.pins)
    if (isHeldInput(r, sketches, pin))
      items.push_back("\"" + pin.name + "\" = " + shortNumber(sketches.at(pin.index).firstValue()));
  if (items.empty()) return;
  std::vector<std::string> lines(1);
  for (const std::string& item : items) {
    const std::string longer = lines.back() + (lines.back().empty() ? "" : "   ") + item;
    // Items are packed greedily with three spaces between them, and an item that overflows starts
    // a new line. The first item on a line is placed even when it is longer than kHeldLineWidth.
    if (!lines.back().empty() && textWidth(longer, kLabelText) > kHeldLineWidth)
      lines.emplace_back(item);
    else
      lines.back() = longer;
  }
  const double top = page.y;
  page.laneLabel("Held inputs", "constant streams", top, 32.0, kInputColour);
  for (size_t i = 0; i < lines.size(); ++i)
    page.text(kPlotLeft, top + 14.0 + 18.0 * static_cast<double>(i), kLabelText, "#333", lines[i]);
  // Lines are 18 pixels apart, and the lane is at least 32 pixels tall.
  page.y += std::max(32.0, 18.0 * static_cast<double>(lines.size()) + 6.0) + kLaneGap;
}

void drawStreamLane(DiagramPage& page, const Recording& r, const PinSketches& sketches,
                    const PinSummary& pin, const char* colour) {
  const StreamSketch& sketch = sketches.at(pin.index);
  const double top = page.y + 8.0;
  // The frame is drawn first, so the scale labels, the zero line and the paths paint over it.
  page.laneFrame(top, kStreamHeight);

  Scale scale{top, sketch.lowest(), sketch.highest()};
  // A flat stream is widened to one unit above its value. This keeps Scale::y from dividing by
  // zero and puts the value on the bottom line.
  if (scale.highest == scale.lowest) scale.highest = scale.lowest + 1.0;
  double scaleWidth = std::max(scaleLabel(page, scale.highest, scale.y(scale.highest)),
                               scaleLabel(page, scale.lowest, scale.y(scale.lowest)));
  // A zero label and a dashed zero line appear only when the range spans both sides of 0.
  if (scale.lowest < 0.0 && scale.highest > 0.0) {
    scaleWidth = std::max(scaleWidth, scaleLabel(page, 0.0, scale.y(0.0)));
    page.svg() << "<line x1=\"" << kPlotLeft << "\" x2=\"" << kPlotRight << "\" y1=\""
               << fixed(scale.y(0.0)) << "\" y2=\"" << fixed(scale.y(0.0))
               << "\" stroke=\"#ccc\" stroke-dasharray=\"4 3\"/>\n";
  }
  // The lane label leaves room for the widest scale label plus 14 pixels.
  page.laneLabel(pin.name, laneDetail(r, pin), top, kStreamHeight, colour, scaleWidth + 14.0);

  std::ostringstream& svg = page.svg();
  if (page.summary()) {
    const std::string band = envelopePath(sketch, scale);
    if (!band.empty())
      svg << "<path d=\"" << band << "\" fill=\"" << colour << "\" fill-opacity=\"0.35\" stroke=\""
          << colour << "\" stroke-width=\"0.8\" stroke-linejoin=\"round\"/>\n";
  } else {
    const std::string path = stepPath(sketch, scale);
    if (!path.empty()) {
      // The fill closes the step line down to the lowest value's line at the plot's right and back
      // along it to the left.
      svg << "<path d=\"" << path << " L" << fixed(kPlotRight) << ","
          << fixed(scale.y(scale.lowest)) << " L" << fixed(kPlotLeft) << ","
          << fixed(scale.y(scale.lowest)) << " Z\" fill=\"" << colour
          << "\" fill-opacity=\"0.12\" stroke=\"none\"/>\n";
      svg << "<path d=\"" << path << "\" fill=\"none\" stroke=\"" << colour
          << "\" stroke-width=\"1.4\" stroke-linejoin=\"round\"/>\n";
    }
  }
  // The status triangles come last, so they sit above the trace.
  drawStatusMarks(page, statusesOf(r, pin), top);
  page.y = top + kStreamHeight + kLaneGap;
}

}  // namespace nalto::modhost
