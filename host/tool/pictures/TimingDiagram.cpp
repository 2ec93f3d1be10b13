/*
 * Draws the SVG timing diagram of one recording or a rack of them. A Diagram lays the title and
 * settings into its own page, head_, and the lanes, time axis and legend into page_, moving
 * page_.y down as each part is drawn. Both are then wrapped in one svg element whose height is
 * known only once the legend is placed. The window, sample rate, title and settings all come from
 * the first recording's patch. page_ draws a summary when the marks in that window exceed
 * kMostMarks.
 */
#include "TimingDiagram.h"

#include <algorithm>

#include "DiagramSummary.h"
#include "HostLane.h"
#include "MidiLane.h"
#include "StreamLanes.h"
#include "SvgText.h"
#include "TimeAxis.h"

namespace nalto::modhost {

namespace {

constexpr double kHeaderHeight = 22.0;
constexpr double kTextWidth = kPageWidth - 2.0 * kMargin;
constexpr double kLegendLine = 17.0;

TimeWindow windowOf(const Patch& patch) { return {patch.shownFrom, patch.shownEnd()}; }

class Diagram {
 public:
  // The first recording is dereferenced, so `recordings` must not be empty. page_ is built from
  // marks_, which is declared before it and so is already set when page_ is made.
  Diagram(const Recordings& recordings, const DiagramSketches& sketches)
      : recordings_(recordings),
        sketches_(sketches),
        first_(*recordings.front()),
        marks_(marksIn(recordings, windowOf(first_.patch))),
        page_(windowOf(first_.patch), marks_ > kMostMarks) {}

  // The order matters: titleBlock leaves page_.y under the header, the lanes push it down, the
  // axis goes under the last lane, and the legend goes below the axis. The beat grid is drawn last
  // but emitted before page_.body(), so it lies beneath the lanes.
  std::string draw() {
    titleBlock();
    const double lanesTop = page_.y + 22.0;
    page_.y = lanesTop;
    if (showsHostLane(recordings_)) {
      hostLane_ = true;
      drawHostLane(page_, first_);
    }
    // Recording i is paired with the sketches at the same index.
    for (size_t i = 0; i < recordings_.size(); ++i) drawSection(*recordings_[i], sketches_.of(i));
    const double lanesBottom = page_.y;
    drawTimeAxis(page_, first_.patch.sampleRate, lanesBottom);
    // 62 leaves room for the axis's tick marks and its two label rows, which sit 19 and 34 below
    // lanesTop.
    const double height = legend(lanesBottom + 62.0) + 10.0;

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPageWidth << "\" height=\""
        << fixed(height, 0) << "\" viewBox=\"0 0 " << kPageWidth << " " << fixed(height, 0)
        << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << head_.body();
    svg << beatGrid(page_, first_, lanesTop, lanesBottom);
    svg << page_.body();
    svg << "</svg>\n";
    return svg.str();
  }

 private:
  // One recording with a named instance is drawn as a rack too, with its section title.
  bool inRack() const { return recordings_.size() > 1 || !first_.instance.empty(); }

  // Lines of text from `y`, wrapped to the page; answers where the next line would go.
  double paragraph(DiagramPage& page, double y, const std::string& text, double size,
                   const char* fill, bool bold = false) {
    for (const std::string& line : wrapped(text, kTextWidth, size, bold)) {
      page.text(kMargin, y, size, fill, line, bold ? "font-weight=\"bold\"" : "");
      y += size * 1.35;
    }
    return y;
  }

  void titleBlock() {
    std::string names;
    for (const Recording* recording : recordings_)
      names += (names.empty() ? "" : ", ") + recording->instance;
    const std::string title = (inRack() ? "Rack of " + names : first_.module.name) +
                              (first_.patch.title.empty() ? "" : ": " + first_.patch.title);
    // The title's first baseline is 34 from the top, and 2 more separates it from the settings
    // line.
    double y = paragraph(head_, 34.0, title, kTitleText, "#222", true) + 2.0;
    y = paragraph(head_, y, settingsText(), kSubtitleText, "#555");
    if (page_.summary())
      y = paragraph(head_, y,
                    "A summary: " + std::to_string(marks_) +
                        " marks are too many to draw one by one, so each lane shows the range "
                        "of its values in each pixel column and nearby marks are drawn as one. "
                        "For the detail, render a shorter window, such as " +
                        detailWindow(marks_, page_.window(), first_.patch.sampleRate) + ".",
                    kSubtitleText, "#a04000");
    // Lanes then begin 22 below where the header's next line would have gone.
    page_.y = y;
  }

  std::string settingsText() const {
    const Patch& patch = first_.patch;
    const CallPlan& calls = patch.calls;
    std::string text = fixed(patch.sampleRate, 0) + " samples per second, blocks of " +
                       std::to_string(patch.blockSize);
    if (calls.random)
      text += " in random calls of " + std::to_string(calls.randomLowest) + " to " +
              std::to_string(calls.randomHighest);
    else if (!calls.wholeBlocks())
      text += " in calls of " + std::to_string(calls.sizes.front()) + " and more, in turn";
    text += ", " + durationText(first_.length(), patch.sampleRate);
    const TimeWindow& window = page_.window();
    // The shown window is only named when it leaves out part of the render.
    if (window.from() > 0 || window.to() < first_.length())
      text += "; shown: samples " + std::to_string(window.from()) + " to " +
              std::to_string(window.to()) + ", " + durationText(window.length(), patch.sampleRate);
    return text;
  }

  // One module's lanes: inputs, then outputs, under the instance's name in a rack, with the
  // stretches in which the host let it idle shaded.
  void drawSection(const Recording& r, const PinSketches& sketches) {
    // The section's top is taken before its title and header move the cursor; the idle shading
    // starts kHeaderHeight below it.
    const double top = page_.y;
    if (inRack()) sectionTitle(r);
    header("Inputs");
    const auto& pins = r.module.pins;
    for (const PinSummary& pin : pins)
      if (pin.isInput() && pin.isList()) drawListLane(page_, r, pin);
    // Held, unwired stream inputs get no lane of their own; drawHeldInputs lists them together
    // below the other input lanes.
    for (const PinSummary& pin : pins)
      if (pin.isInput() && pin.isStream() && !isHeldInput(r, sketches, pin))
        drawStreamLane(page_, r, sketches, pin, kInputColour);
    drawHeldInputs(page_, r, sketches);
    for (const PinSummary& pin : pins)
      if (pin.isInput() && pin.isMidi()) drawMidiLane(page_, r, pin, midiInOf(r), kInputColour);
    header("Outputs");
    for (const PinSummary& pin : pins)
      if (!pin.isInput() && pin.isStream()) drawStreamLane(page_, r, sketches, pin, kOutputColour);
    for (const PinSummary& pin : pins)
      if (!pin.isInput() && pin.isMidi())
        drawMidiLane(page_, r, pin, midiOutOf(r, pin.index), kOutputColour);
    // The shading stops kLaneGap above the cursor left by the last lane.
    shadeIdle(r, top + kHeaderHeight, page_.y - kLaneGap);
  }

  void sectionTitle(const Recording& r) {
    page_.svg() << "<text x=\"" << kMargin << "\" y=\"" << fixed(page_.y + 18) << "\" font-size=\""
                << kSectionText << "\" font-weight=\"bold\" fill=\"#222\">" << escaped(r.instance)
                << "<tspan dx=\"10\" font-size=\"" << kLabelText
                << "\" font-weight=\"normal\" fill=\"#666\">" << escaped(r.module.name)
                << "</tspan></text>\n";
    // 6 more than a header's height separates the section title from its Inputs header.
    page_.y += kHeaderHeight + 6.0;
  }

  void header(const char* text) {
    page_.text(kMargin, page_.y + 15.0, kHeaderText, "#444", text,
               "font-weight=\"bold\" letter-spacing=\"1\"");
    page_.svg() << "<line x1=\"" << kMargin << "\" x2=\"" << kPlotRight << "\" y1=\""
                << fixed(page_.y + 21) << "\" y2=\"" << fixed(page_.y + 21)
                << "\" stroke=\"#bbb\"/>\n";
    page_.y += kHeaderHeight + 8.0;
  }

  // Idle stretches closer than a pixel are shaded as one.
  void shadeIdle(const Recording& r, double top, double bottom) {
    // The next stretch is merged into the one before when it starts less than a pixel to the right
    // of that one's end. For example, an end at x 100.3 and a start at 101.1 are 0.8 apart and
    // make one rect, which then ends where the later stretch ends.
    std::vector<std::pair<int64_t, int64_t>> shaded;
    for (const IdleStretch& idle : r.idle) {
      if (!page_.window().overlaps(idle.from, idle.to)) continue;
      if (!shaded.empty() && page_.x(idle.from) - page_.x(shaded.back().second) < 1.0)
        shaded.back().second = idle.to;
      else
        shaded.emplace_back(idle.from, idle.to);
    }
    for (const auto& [from, to] : shaded) {
      const double left = page_.x(from);
      // The width is at least 0.5, so a stretch of a sample or two stays visible.
      page_.svg() << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(top) << "\" width=\""
                  << fixed(std::max(0.5, page_.x(to) - left)) << "\" height=\""
                  << fixed(bottom - top) << "\" fill=\"" << kIdleColour
                  << "\" fill-opacity=\"0.12\"><title>"
                  << escaped(r.instance.empty() ? "idle" : r.instance + " idle") << ", samples "
                  << from << " to " << to << "</title></rect>\n";
    }
    // This is accumulated over all sections, so the legend explains shading if any section drew
    // some.
    idleShown_ = idleShown_ || !shaded.empty();
  }

  double legend(double y) {
    std::string text =
        "Green: inputs the host feeds; blue: outputs the module wrote. Triangles: pin status "
        "changes (grey static, orange one-off, green running).";
    if (hostLane_)
      text +=
          " Vertical lines: beats of the host's song position while its transport runs, darker "
          "at each bar of four. The host lane is green while the transport runs. The host reads "
          "a change of tempo, transport or song position at block starts: in the host lane a "
          "dashed line marks where the patch asked for it, a solid line the block start where "
          "it took effect.";
    if (idleShown_)
      text +=
          " Grey shading: the host let the module idle (its process routine was not called, "
          "its outputs held their last sample) until an event for it came.";
    // paragraph answers the next line's baseline; stepping back kLegendLine and adding 4 brings it
    // back near the last line, under which draw adds 10.
    return paragraph(page_, y, text, kLabelText, "#555") - kLegendLine + 4.0;
  }

  const Recordings& recordings_;
  const DiagramSketches& sketches_;
  const Recording& first_;
  int64_t marks_;
  DiagramPage page_;
  // A page of its own for the header text, emitted before the grid and lanes.
  DiagramPage head_{windowOf(first_.patch)};
  bool hostLane_ = false;
  bool idleShown_ = false;
};

}  // namespace

std::string timingDiagramSvg(const Recordings& recordings, const DiagramSketches& sketches) {
  return Diagram(recordings, sketches).draw();
}

}  // namespace nalto::modhost
