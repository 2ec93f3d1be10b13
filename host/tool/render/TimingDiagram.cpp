/*
 * Builds an SVG timing diagram of one or more module recordings. The diagram has an optional host
 * lane, then one section per recording with its input lanes (lists, streams, held constants, MIDI
 * piano rolls), its output lanes and shading where the host let it idle, and then a time axis and
 * a legend. Drawing methods append to `body_` and advance `y_`, switching `r_` to the recording
 * whose section is being drawn. `draw` then writes the title and beat grid around that body. Times
 * map to pixels by each recording's own length through `x`.
 */
#include "TimingDiagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "MidiText.h"

namespace nalto::modhost {

namespace {

constexpr double kWidth = 1400.0;
constexpr double kLeft = 200.0;
// The plot is one pixel per sketch column: `stepPath` places column c at kLeft + c.
constexpr double kPlotWidth = kDiagramColumns;
// The margin right of the plot, so kWidth - kRight is the plot's right edge, where the header
// rules end.
constexpr double kRight = kWidth - kLeft - kPlotWidth;
// The first lane starts here, below the title block; bar labels sit just above it.
constexpr double kTop = 84.0;
constexpr double kGap = 12.0;
constexpr double kStreamHeight = 62.0;
constexpr double kListHeight = 24.0;
constexpr double kHostHeight = 30.0;
constexpr double kHeaderHeight = 22.0;
constexpr double kRollMinHeight = 60.0;
constexpr double kRollMaxHeight = 180.0;
constexpr double kRollRowHeight = 9.0;
constexpr double kStatusLabelSpacing = 60.0;
constexpr size_t kConstantLineLength = 150;

const char* const kInputColour = "#4d7a2a";
const char* const kOutputColour = "#1f5fa8";
const char* const kIdleColour = "#8a8a8a";
// Indexed by a status clamped to 0..2. The legend reads these as grey static, orange one-off and
// green running.
const char* const kStatusColours[3] = {"#888888", "#e08a00", "#2a9d4a"};

// Formats with `decimals` digits after the point, e.g. fixed(12.345) gives "12.3" and fixed(48000,
// 0) gives "48000".
std::string fixed(double value, int decimals = 1) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Four significant digits with %g, so 120.0 prints as "120" and 1234.56 as "1235". Very large or
// small values switch to exponent form.
std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Replaces the four characters that would break SVG text or double-quoted attribute values with
// their entities; every other byte passes unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// One played note. `off` is the clock of its end, or the render's end if it never ended.
struct Note {
  int64_t on;
  int64_t off;
  int32_t key;
  int32_t velocity;
};

// Notes and other messages of one MIDI pin, with the range of keys to draw.
struct Roll {
  std::vector<Note> notes;
  std::vector<std::pair<int64_t, int32_t>> others;  // messages that are no note
  // These defaults give a lane with no notes 13 rows, from 60 to 72.
  int32_t lowest = 60;
  int32_t highest = 72;
};

// Pairs each note end with the oldest still-open note-on of the same key, matching by key alone.
// An end with no open note goes to `others`, as does every message that is neither a note start
// nor a note end. Example: notes on keys 64 and 67 give a range of 63 to 68, one key of padding
// each side, clamped to 0..127.
Roll rollOf(const std::vector<std::pair<int64_t, int32_t>>& messages, int64_t end) {
  Roll roll;
  std::vector<Note> open;
  for (const auto& [clock, message] : messages) {
    const MidiBytes bytes = unpackMidi(message);
    if (isNoteOn(bytes)) {
      // The off time is `end` until a matching end replaces it.
      open.push_back({clock, end, bytes.data1, bytes.data2});
    } else if (isNoteEnd(bytes)) {
      auto match = std::find_if(open.begin(), open.end(),
                                [&](const Note& n) { return n.key == bytes.data1; });
      if (match == open.end()) {
        roll.others.emplace_back(clock, message);
        continue;
      }
      match->off = clock;
      roll.notes.push_back(*match);
      open.erase(match);
    } else {
      roll.others.emplace_back(clock, message);
    }
  }
  // Notes never ended are kept, running to the render's end; they come after the closed ones, so
  // `notes` is not in start order.
  roll.notes.insert(roll.notes.end(), open.begin(), open.end());
  if (!roll.notes.empty()) {
    roll.lowest = roll.highest = roll.notes.front().key;
    for (const Note& note : roll.notes) {
      roll.lowest = std::min(roll.lowest, note.key);
      roll.highest = std::max(roll.highest, note.key);
    }
    roll.lowest = std::max(0, roll.lowest - 1);
    roll.highest = std::min(127, roll.highest + 1);
  }
  return roll;
}

bool isBlackKey(int32_t key) {
  // The double modulo keeps the pitch class in 0..11 even for a negative key. Classes 1, 3, 6, 8
  // and 10 are the sharps, with class 0 as C.
  const int32_t pitch = ((key % 12) + 12) % 12;
  return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// A step in seconds of 1, 2 or 5 times a power of ten, giving about ten ticks.
double tickStep(double seconds) {
  // Example: 2.3 seconds gives raw 0.23 and power 0.1. Factors 1 and 2 fall short and 5 gives 0.5,
  // so ticks fall at 0, 0.5 … 2.0.
  const double raw = seconds / 10.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw) return factor * power;
  // Reached when raw's leading digits exceed 5, e.g. raw 0.7 gives a step of 1.0.
  return 10.0 * power;
}

// Renders one SVG for all recordings in a single `draw` call. `body_` and `y_` are filled as lanes
// are drawn, so a second `draw` would append to the first body.
class Diagram {
 public:
  explicit Diagram(const Recordings& recordings)
      : recordings_(recordings), r_(recordings.front()) {}

  // Lanes are drawn first, because the beat grid and axis need the lanes' bottom. The grid is
  // emitted before the body so that SVG paints its lines behind the lanes.
  std::string draw() {
    y_ = kTop;
    drawHostLane();
    for (const Recording* recording : recordings_) {
      r_ = recording;
      drawSection();
    }
    // The title, axis and grid read `r_`, so they use the first recording's patch and length.
    r_ = recordings_.front();
    const double lanesBottom = y_;
    drawTimeAxis(lanesBottom);
    drawLegend(lanesBottom + 56.0);
    // 92 px holds the axis and the first legend line; each further legend line adds 15 px,
    // matching the offsets in `drawLegend`.
    const double height =
        lanesBottom + 92.0 + (hostLaneDrawn_ ? 15.0 : 0.0) + (idleShown_ ? 15.0 : 0.0);

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << fixed(height, 0) << "\" viewBox=\"0 0 " << kWidth << " " << fixed(height, 0)
        << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << titleBlock();
    svg << beatGrid(kTop, lanesBottom);
    svg << body_.str();
    svg << "</svg>\n";
    return svg.str();
  }

 private:
  // A rack is more than one recording, or a single one that has an instance name.
  bool inRack() const { return recordings_.size() > 1 || !r_->instance.empty(); }

  // One module's lanes: inputs, then outputs, under the instance's name in a rack, with the
  // stretches in which the host let it idle shaded.
  void drawSection() {
    // The section's top, kept so the idle shading can cover every lane drawn below it.
    const double top = y_;
    if (inRack()) sectionTitle();
    header("Inputs");
    for (const PinSummary& pin : r_->module.pins)
      if (pin.isInput() && pin.isList()) drawListLane(pin);
    for (const PinSummary& pin : r_->module.pins)
      if (pin.isInput() && pin.isStream() && (!isConstant(pin) || isWired(pin)))
        drawStreamLane(pin, kInputColour);
    drawConstantInputs();
    for (const PinSummary& pin : r_->module.pins)
      if (pin.isInput() && pin.isMidi()) drawRollLane(pin, midiIn(), kInputColour);
    header("Outputs");
    for (const PinSummary& pin : r_->module.pins)
      if (!pin.isInput() && pin.isStream()) drawStreamLane(pin, kOutputColour);
    for (const PinSummary& pin : r_->module.pins)
      if (!pin.isInput() && pin.isMidi()) drawRollLane(pin, midiOut(pin.index), kOutputColour);
    // The shading starts one header height below the section's top and ends at the last lane's
    // bottom, leaving out the trailing gap. It is drawn after the lanes, so its translucent fill
    // lies over them.
    shadeIdle(top + kHeaderHeight, y_ - kGap);
  }

  void sectionTitle() {
    body_ << "<text x=\"20\" y=\"" << fixed(y_ + 18) << "\" font-size=\"16\" font-weight=\"bold\" "
          << "fill=\"#222\">" << escaped(r_->instance) << "<tspan dx=\"10\" font-size=\"13\" "
          << "font-weight=\"normal\" fill=\"#666\">" << escaped(r_->module.name)
          << "</tspan></text>\n";
    y_ += kHeaderHeight + 4.0;
  }

  void shadeIdle(double top, double bottom) {
    for (const IdleStretch& idle : r_->idle) {
      const double left = x(idle.from);
      // At least half a pixel wide, so a stretch too short to show still leaves a mark and a
      // tooltip.
      const double width = std::max(0.5, x(idle.to) - left);
      body_ << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(top) << "\" width=\""
            << fixed(width) << "\" height=\"" << fixed(bottom - top) << "\" fill=\"" << kIdleColour
            << "\" fill-opacity=\"0.12\"><title>" << escaped(r_->instance) << " idle, samples "
            << idle.from << " to " << idle.to << "</title></rect>\n";
    }
    // Stays true once any section has idle stretches, so the legend explains the shading.
    idleShown_ = idleShown_ || !r_->idle.empty();
  }

  // `wiredFrom` holds a pin only when another instance feeds it.
  bool isWired(const PinSummary& pin) const { return r_->wiredFrom.count(pin.index) > 0; }

  // Linear map from a clock to a pixel across the current recording's length. Example: with a
  // length of 48000, clock 12000 lies a quarter of the plot width right of kLeft.
  double x(int64_t clock) const {
    return kLeft + kPlotWidth * static_cast<double>(clock) / static_cast<double>(r_->length());
  }

  std::string titleBlock() const {
    std::ostringstream out;
    std::string names;
    for (const Recording* recording : recordings_)
      names += (names.empty() ? "" : ", ") + recording->instance;
    // In a rack the title lists every instance name, joined by ", ", in place of the module name.
    const std::string title = (inRack() ? "Rack of " + names : r_->module.name) +
                              (r_->patch.title.empty() ? "" : ": " + r_->patch.title);
    out << "<text x=\"20\" y=\"32\" font-size=\"20\" font-weight=\"bold\" fill=\"#222\">"
        << escaped(title) << "</text>\n";
    const CallPlan& calls = r_->patch.calls;
    std::string blockText = "blocks of " + std::to_string(r_->patch.blockSize);
    // Three wordings: random call sizes with their bounds, a cycle of sizes shown by its first, or
    // plain whole blocks.
    if (calls.random)
      blockText += " in random calls of " + std::to_string(calls.randomLowest) + " to " +
                   std::to_string(calls.randomHighest);
    else if (!calls.wholeBlocks())
      blockText += " in calls of " + std::to_string(calls.sizes.front()) + " and more, in turn";
    out << "<text x=\"20\" y=\"56\" font-size=\"13\" fill=\"#555\">"
        << escaped(fixed(r_->patch.sampleRate, 0) + " samples per second, " + blockText + ", " +
                   fixed(r_->seconds(r_->length()), 2) + " s (" + std::to_string(r_->length()) +
                   " samples)")
        << "</text>\n";
    return out.str();
  }

  void header(const char* text) {
    body_ << "<text x=\"20\" y=\"" << fixed(y_ + 15) << "\" font-size=\"13\" font-weight=\"bold\" "
          << "fill=\"#444\" letter-spacing=\"1\">" << text << "</text>\n";
    body_ << "<line x1=\"20\" x2=\"" << kWidth - kRight << "\" y1=\"" << fixed(y_ + 20)
          << "\" y2=\"" << fixed(y_ + 20) << "\" stroke=\"#bbb\"/>\n";
    y_ += kHeaderHeight + 6.0;
  }

  // Prints the pin's name and, under it, either the instance it is wired from or its direction,
  // data type and index.
  void laneLabel(const PinSummary& pin, double top, double height, const char* colour) {
    const auto wired = r_->wiredFrom.find(pin.index);
    const std::string detail = wired != r_->wiredFrom.end()
                                   ? "from " + wired->second
                                   : std::string(pin.isInput() ? "input" : "output") + " · " +
                                         dataTypeName(pin.dataType) + " · pin " +
                                         std::to_string(pin.index);
    const double middle = top + height / 2.0;
    body_ << "<text x=\"20\" y=\"" << fixed(middle - 2)
          << "\" font-size=\"13\" font-weight=\"bold\" fill=\"" << colour << "\">"
          << escaped(pin.name) << "</text>\n";
    body_ << "<text x=\"20\" y=\"" << fixed(middle + 12) << "\" font-size=\"10\" fill=\"#777\">"
          << escaped(detail) << "</text>\n";
  }

  void laneFrame(double top, double height) {
    body_ << "<rect x=\"" << kLeft << "\" y=\"" << fixed(top) << "\" width=\"" << kPlotWidth
          << "\" height=\"" << fixed(height) << "\" fill=\"none\" stroke=\"#ccc\"/>\n";
  }

  // --- The host's time ---------------------------------------------------------------------

  void drawHostLane() {
    // The host lane appears when the patch sets host time, or when any recording saw the module
    // ask for it.
    const bool timeAsked = std::any_of(recordings_.begin(), recordings_.end(),
                                       [](const Recording* r) { return r->timeInfoRequests > 0; });
    if (!r_->patch.hostTimeGiven && !timeAsked) return;
    hostLaneDrawn_ = true;
    const double top = y_;
    body_ << "<text x=\"20\" y=\"" << fixed(top + 13) << "\" font-size=\"13\" font-weight=\"bold\" "
          << "fill=\"#444\">Host</text>\n";
    body_ << "<text x=\"20\" y=\"" << fixed(top + 26) << "\" font-size=\"10\" fill=\"#777\">"
          << "tempo and transport</text>\n";
    const std::vector<HostSpan>& spans = r_->hostSpans;
    size_t first = 0;
    // Merges runs of spans with the same transport state and tempo into one box. The pass at i ==
    // size closes the last run. Example: spans at 0 (120, running), 100 (120, running) and 200
    // (90, running) give boxes over [0, 200) and [200, length).
    for (size_t i = 1; i <= spans.size(); ++i) {
      const bool ends = i == spans.size() || spans[i].running != spans[first].running ||
                        spans[i].tempo != spans[first].tempo;
      if (!ends) continue;
      const HostSpan& from = spans[first];
      // The final run lasts until the render's end.
      const int64_t end = i == spans.size() ? r_->length() : spans[i].clock;
      const double left = x(from.clock);
      const double width = std::max(0.5, x(end) - left);
      body_ << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(top) << "\" width=\""
            << fixed(width) << "\" height=\"" << kHostHeight << "\" fill=\""
            << (from.running ? "#dff0d8" : "#f2f2f2") << "\" stroke=\"white\"/>\n";
      const std::string text =
          shortNumber(from.tempo) + " bpm, " + (from.running ? "running" : "stopped");
      // The text goes only in boxes wide enough to hold it.
      if (width > 80.0)
        body_ << "<text x=\"" << fixed(left + 6) << "\" y=\"" << fixed(top + 19)
              << "\" font-size=\"12\" "
              << "fill=\"#333\">" << escaped(text) << "</text>\n";
      first = i;
    }
    // Every span gets a mark, including spans merged into one box, such as a change of song
    // position alone.
    for (const HostSpan& span : spans) drawHostChangeMark(span, top);
    y_ += kHostHeight + kGap;
  }

  // Where the patch asked for a change of the host's time (a dashed line) and the block start
  // where the host reported it (a solid line), joined when they differ.
  void drawHostChangeMark(const HostSpan& span, double top) {
    // The span at clock 0 is the starting state, not a change.
    if (span.clock == 0) return;
    const double asked = x(span.askedClock);
    const double effective = x(span.clock);
    const double bottom = top + kHostHeight;
    body_ << "<g stroke=\"#8a5a00\"><title>asked at sample " << span.askedClock
          << ", in effect from the block start at sample " << span.clock << "</title>\n";
    body_ << "<line x1=\"" << fixed(asked) << "\" x2=\"" << fixed(asked) << "\" y1=\"" << fixed(top)
          << "\" y2=\"" << fixed(bottom) << "\" stroke-dasharray=\"2 2\"/>\n";
    body_ << "<line x1=\"" << fixed(effective) << "\" x2=\"" << fixed(effective) << "\" y1=\""
          << fixed(top) << "\" y2=\"" << fixed(bottom) << "\" stroke-width=\"1.5\"/>\n";
    if (span.askedClock != span.clock)
      body_ << "<line x1=\"" << fixed(asked) << "\" x2=\"" << fixed(effective) << "\" y1=\""
            << fixed(bottom - 3) << "\" y2=\"" << fixed(bottom - 3) << "\"/>\n";
    body_ << "</g>\n";
  }

  // Beats and bars (four beats) of the host's song position while its transport runs.
  std::string beatGrid(double top, double bottom) const {
    std::ostringstream out;
    double lastLabel = -1e9;
    const std::vector<HostSpan>& spans = r_->hostSpans;
    for (size_t i = 0; i < spans.size(); ++i) {
      const HostSpan& block = spans[i];
      // Beats exist only while the transport runs at a positive tempo; the negated test also skips
      // a NaN tempo.
      if (!block.running || !(block.tempo > 0.0)) continue;
      const int64_t spanEnd = i + 1 < spans.size() ? spans[i + 1].clock : r_->length();
      // Example: 120 bpm at 48000 samples per second gives 1/24000 beats per sample, a beat every
      // 24000 samples.
      const double beatsPerSample = block.tempo / (60.0 * r_->patch.sampleRate);
      const double end =
          block.songPosition + static_cast<double>(spanEnd - block.clock) * beatsPerSample;
      // A beat that fell on the span's first sample counts despite the rounding of the sum.
      for (double beat = std::ceil(block.songPosition - 1e-9); beat < end; beat += 1.0) {
        // The clock where this whole beat falls, counted from the span's start and its song
        // position.
        const double clock = block.clock + (beat - block.songPosition) / beatsPerSample;
        const double at = x(static_cast<int64_t>(std::llround(clock)));
        // Beats 0, 4, 8 … are bars, labelled bar 1, bar 2, bar 3 ….
        const bool bar = std::fmod(beat, 4.0) == 0.0;
        out << "<line x1=\"" << fixed(at) << "\" x2=\"" << fixed(at) << "\" y1=\"" << fixed(top)
            << "\" y2=\"" << fixed(bottom) << "\" stroke=\"" << (bar ? "#b0b0b0" : "#e4e4e4")
            << "\" stroke-width=\"" << (bar ? "1.2" : "1") << "\"/>\n";
        // `lastLabel` persists across spans, so bar labels stay at least 40 px apart over the
        // whole grid.
        if (bar && at - lastLabel > 40.0) {
          out << "<text x=\"" << fixed(at + 3) << "\" y=\"" << fixed(top - 4)
              << "\" font-size=\"10\" "
              << "fill=\"#888\">bar " << static_cast<long long>(beat / 4.0) + 1 << "</text>\n";
          lastLabel = at;
        }
      }
    }
    return out.str();
  }

  // --- Lists ---------------------------------------------------------------------------------

  void drawListLane(const PinSummary& pin) {
    const double top = y_;
    laneLabel(pin, top, kListHeight + 6.0, kInputColour);
    // This pin's changes, in the order of `r_->lists`. Each box lasts until the next change, or
    // until the end for the last one.
    std::vector<TimedListValue> changes;
    for (const TimedListValue& change : r_->lists)
      if (change.pin == pin.index) changes.push_back(change);
    for (size_t i = 0; i < changes.size(); ++i) {
      const int64_t end = i + 1 < changes.size() ? changes[i + 1].clock : r_->length();
      const double left = x(changes[i].clock);
      const double width = std::max(0.5, x(end) - left);
      const std::string label = pin.choices ? pin.choices->labelOf(changes[i].value) : "";
      // A choice label is shown with its number, e.g. "Saw (2)". When there is no label, or the
      // label is only the number, just the number appears.
      const std::string text = label.empty() || label == std::to_string(changes[i].value)
                                   ? std::to_string(changes[i].value)
                                   : label + " (" + std::to_string(changes[i].value) + ")";
      body_ << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(top + 3) << "\" width=\""
            << fixed(width) << "\" height=\"" << kListHeight
            << "\" rx=\"3\" fill=\"#eef4e8\" stroke=\"" << kInputColour
            << "\" stroke-width=\"0.8\"/>\n";
      if (width > 30.0)
        body_ << "<text x=\"" << fixed(left + 6) << "\" y=\"" << fixed(top + 19)
              << "\" font-size=\"12\" "
              << "fill=\"#222\">" << escaped(text) << "</text>\n";
    }
    y_ += kListHeight + 6.0 + kGap;
  }

  // --- Streams -------------------------------------------------------------------------------

  bool isConstant(const PinSummary& pin) const { return r_->sketches.at(pin.index).constant(); }

  // Inputs held at one value for the whole render, listed in a few lines instead of flat lanes.
  void drawConstantInputs() {
    std::vector<std::string> items;
    for (const PinSummary& pin : r_->module.pins)
      if (pin.isInput() && pin.isStream() && isConstant(pin) && !isWired(pin))
        items.push_back("\"" + pin.name +
                        "\" = " + shortNumber(r_->sketches.at(pin.index).firstValue()));
    if (items.empty()) return;
    // Packs items into lines of about kConstantLineLength characters; the three-space separator is
    // not counted in the test.
    std::vector<std::string> lines(1);
    for (const std::string& item : items) {
      if (lines.back().size() + item.size() > kConstantLineLength) lines.emplace_back();
      lines.back() += (lines.back().empty() ? "" : "   ") + item;
    }
    const double top = y_;
    body_ << "<text x=\"20\" y=\"" << fixed(top + 13)
          << "\" font-size=\"13\" font-weight=\"bold\" fill=\"" << kInputColour
          << "\">Held inputs</text>\n";
    body_ << "<text x=\"20\" y=\"" << fixed(top + 26) << "\" font-size=\"10\" fill=\"#777\">"
          << "constant streams</text>\n";
    for (size_t i = 0; i < lines.size(); ++i)
      body_ << "<text x=\"" << kLeft << "\" y=\"" << fixed(top + 13 + 15.0 * static_cast<double>(i))
            << "\" font-size=\"12\" fill=\"#333\">" << escaped(lines[i]) << "</text>\n";
    // At least 30 px, the height of the two label lines, or 15 px per text line plus 6.
    y_ += std::max(30.0, 15.0 * static_cast<double>(lines.size()) + 6.0) + kGap;
  }

  void drawStreamLane(const PinSummary& pin, const char* colour) {
    const StreamSketch& sketch = r_->sketches.at(pin.index);
    const double top = y_ + 6.0;
    const double height = kStreamHeight;
    laneLabel(pin, top, height, colour);
    laneFrame(top, height);

    const double lowest = sketch.lowest();
    double highest = sketch.highest();
    // A flat signal gets a range of one, so `yOf` never divides by zero and the line sits at the
    // lane's bottom.
    if (highest == lowest) highest = lowest + 1.0;
    const double pad = 5.0;
    // Maps `highest` to the top plus pad and `lowest` to the bottom minus pad. With a height of 62
    // and a pad of 5, that is top + 5 and top + 57.
    auto yOf = [&](double v) {
      return top + pad + (height - 2 * pad) * (highest - v) / (highest - lowest);
    };
    scaleLabel(highest, yOf(highest));
    scaleLabel(lowest, yOf(lowest));
    // The dashed zero line is drawn only when the range strictly crosses zero.
    if (lowest < 0.0 && highest > 0.0) {
      scaleLabel(0.0, yOf(0.0));
      body_ << "<line x1=\"" << kLeft << "\" x2=\"" << kLeft + kPlotWidth << "\" y1=\""
            << fixed(yOf(0.0)) << "\" y2=\"" << fixed(yOf(0.0))
            << "\" stroke=\"#ccc\" stroke-dasharray=\"4 3\"/>\n";
    }

    // The same path is drawn twice: once closed down to the lowest value at the plot's edges as a
    // faint fill, then as the line itself.
    const std::string path = stepPath(sketch, yOf);
    if (!path.empty()) {
      body_ << "<path d=\"" << path << " L" << fixed(kLeft + kPlotWidth) << ","
            << fixed(yOf(lowest)) << " L" << fixed(kLeft) << "," << fixed(yOf(lowest))
            << " Z\" fill=\"" << colour << "\" fill-opacity=\"0.12\" stroke=\"none\"/>\n";
      body_ << "<path d=\"" << path << "\" fill=\"none\" stroke=\"" << colour
            << "\" stroke-width=\"1.4\" stroke-linejoin=\"round\"/>\n";
    }
    drawStatusMarks(pin, top);
    y_ = top + height + kGap;
  }

  void scaleLabel(double value, double at) {
    body_ << "<text x=\"" << kLeft - 6.0 << "\" y=\"" << fixed(at + 4) << "\" font-size=\"10\" "
          << "text-anchor=\"end\" fill=\"#666\">" << escaped(shortNumber(value)) << "</text>\n";
  }

  // A vertex of the step line, in pixels.
  struct PathPoint {
    double x;
    double y;
    bool starts;  // a new stretch after samples that are not finite
  };

  // The samples drawn as a step line, one column per pixel, with each column's lowest and
  // highest value so that no pulse disappears; points inside flat stretches are left out.
  template <class YOf>
  std::string stepPath(const StreamSketch& sketch, YOf yOf) const {
    // Each column adds its first value at its left edge, then its low and high when they differ,
    // then its last value one pixel to the right.
    std::vector<PathPoint> points;
    bool drawing = false;
    for (size_t c = 0; c < sketch.columns().size(); ++c) {
      const auto [first, last, low, high] = sketch.columns()[c];
      // A NaN first value marks a column without finite samples; the line breaks there and the
      // next drawn column starts a new subpath.
      if (std::isnan(first)) {
        drawing = false;
        continue;
      }
      const double at = kLeft + static_cast<double>(c);
      points.push_back({at, yOf(first), !drawing});
      if (high != low) {
        points.push_back({at, yOf(low), false});
        points.push_back({at, yOf(high), false});
      }
      points.push_back({at + 1.0, yOf(last), false});
      drawing = true;
    }
    std::ostringstream path;
    for (size_t i = 0; i < points.size(); ++i) {
      // Drops a point whose neighbours share its y and that neither starts nor precedes a subpath
      // start. Because points[0] always starts, i - 1 is read only when i > 0. Example: y values
      // 10, 10, 10 at x 200, 201 and 202 keep only the ends.
      const bool flatMiddle = !points[i].starts && i + 1 < points.size() && !points[i + 1].starts &&
                              points[i - 1].y == points[i].y && points[i + 1].y == points[i].y;
      if (flatMiddle) continue;
      path << (points[i].starts ? " M" : " L") << fixed(points[i].x) << "," << fixed(points[i].y);
    }
    return path.str();
  }

  void drawStatusMarks(const PinSummary& pin, double top) {
    // Combines statuses fed into the pin with non-MIDI values the module sent on it. The stable
    // sort keeps fed statuses before sent ones at the same clock.
    std::vector<std::pair<int64_t, int32_t>> marks;
    for (const TimedStatus& status : r_->statusesIn)
      if (status.pin == pin.index) marks.emplace_back(status.clock, status.status);
    for (const SentByModule& sent : r_->sent)
      if (!sent.midi && sent.pin == pin.index) marks.emplace_back(sent.clock, sent.value);
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < marks.size(); ++i) {
      const auto [clock, status] = marks[i];
      const double at = x(clock);
      // Statuses outside 0..2 take the nearest end colour.
      const char* colour = kStatusColours[std::clamp(status, 0, 2)];
      body_ << "<path d=\"M" << fixed(at - 3.5) << "," << fixed(top - 6) << " L" << fixed(at + 3.5)
            << "," << fixed(top - 6) << " L" << fixed(at) << "," << fixed(top) << " Z\" fill=\""
            << colour << "\"><title>" << escaped(describeStatus(status)) << " at sample " << clock
            << "</title></path>\n";
      // A label only where it has room between its neighbours; the colour says the rest.
      const bool roomBefore = i == 0 || at - x(marks[i - 1].first) >= kStatusLabelSpacing;
      const bool roomAfter =
          i + 1 == marks.size() || x(marks[i + 1].first) - at >= kStatusLabelSpacing;
      if (!roomBefore || !roomAfter) continue;
      body_ << "<text x=\"" << fixed(at + 5) << "\" y=\"" << fixed(top - 1)
            << "\" font-size=\"9\" fill=\"" << colour << "\">" << escaped(describeStatus(status))
            << "</text>\n";
    }
  }

  // --- MIDI ----------------------------------------------------------------------------------

  std::vector<std::pair<int64_t, int32_t>> midiIn() const {
    // Takes every recorded MIDI input message in recorded order, whatever the pin.
    std::vector<std::pair<int64_t, int32_t>> messages;
    for (const TimedMidi& midi : r_->midiIn) messages.emplace_back(midi.clock, midi.message);
    return messages;
  }

  std::vector<std::pair<int64_t, int32_t>> midiOut(int32_t pin) const {
    std::vector<std::pair<int64_t, int32_t>> messages;
    for (const SentByModule& sent : r_->sent)
      if (sent.midi && sent.pin == pin) messages.emplace_back(sent.clock, sent.value);
    // The stable sort by clock keeps the send order of same-clock messages, which decides how
    // `rollOf` pairs a note end with a start.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return messages;
  }

  void drawRollLane(const PinSummary& pin, const std::vector<std::pair<int64_t, int32_t>>& messages,
                    const char* colour) {
    const Roll roll = rollOf(messages, r_->length());
    // Example: keys 63 to 68 give 6 rows, and 54 px is raised to 60 px, so each row is 10 px. The
    // full 128 keys would be capped at 180 px, about 1.4 px per row.
    const int32_t rows = roll.highest - roll.lowest + 1;
    const double height = std::clamp(rows * kRollRowHeight, kRollMinHeight, kRollMaxHeight);
    const double top = y_ + 6.0;
    const double row = height / rows;
    laneLabel(pin, top, height, colour);
    for (int32_t key = roll.lowest; key <= roll.highest; ++key) {
      const double rowTop = top + (roll.highest - key) * row;
      if (isBlackKey(key))
        body_ << "<rect x=\"" << kLeft << "\" y=\"" << fixed(rowTop) << "\" width=\"" << kPlotWidth
              << "\" height=\"" << fixed(row) << "\" fill=\"#f3f3f3\"/>\n";
      const bool played = std::any_of(roll.notes.begin(), roll.notes.end(),
                                      [&](const Note& note) { return note.key == key; });
      // A key is named if it is played, or if it is a C and its row is at least 9 px tall.
      if (played || (key % 12 == 0 && row >= 9.0))
        body_ << "<text x=\"" << kLeft - 6.0 << "\" y=\"" << fixed(rowTop + row / 2 + 3.5)
              << "\" font-size=\"10\" text-anchor=\"end\" fill=\"#666\">" << noteName(key)
              << "</text>\n";
    }
    laneFrame(top, height);
    for (const Note& note : roll.notes) {
      const double left = x(note.on);
      // At least 1.5 px, so a note that ends on its start clock still shows.
      const double width = std::max(1.5, x(note.off) - left);
      const double rowTop = top + (roll.highest - note.key) * row;
      body_ << "<rect x=\"" << fixed(left) << "\" y=\"" << fixed(rowTop + 0.5) << "\" width=\""
            << fixed(width) << "\" height=\"" << fixed(std::max(1.0, row - 1.0))
            << "\" rx=\"1.5\" fill=\"" << colour << "\"><title>" << noteName(note.key)
            << " velocity " << note.velocity << ", samples " << note.on << " to " << note.off
            << "</title></rect>\n";
      // A name goes inside the note only when the bar is wide and its row tall enough for the
      // text.
      if (width > 24.0 && row >= 9.0)
        body_ << "<text x=\"" << fixed(left + 3) << "\" y=\"" << fixed(rowTop + row - 1.5)
              << "\" font-size=\"" << fixed(std::min(10.0, row - 1.0)) << "\" fill=\"white\">"
              << noteName(note.key) << "</text>\n";
    }
    // Messages that are not notes, and note ends with no open start, show as short red ticks at
    // the lane's bottom, each with its description as a tooltip.
    for (const auto& [clock, message] : roll.others)
      body_ << "<line x1=\"" << fixed(x(clock)) << "\" x2=\"" << fixed(x(clock)) << "\" y1=\""
            << fixed(top + height - 8) << "\" y2=\"" << fixed(top + height)
            << "\" stroke=\"#c0392b\">"
            << "<title>" << escaped(describeMidi(message)) << " at sample " << clock
            << "</title></line>\n";
    // A lane with no messages at all says so, instead of staying empty.
    if (messages.empty())
      body_ << "<text x=\"" << kLeft + 8 << "\" y=\"" << fixed(top + height / 2 + 4)
            << "\" font-size=\"11\" fill=\"#999\">no MIDI</text>\n";
    y_ = top + height + kGap;
  }

  // --- Axis and legend -----------------------------------------------------------------------

  void drawTimeAxis(double top) {
    const double seconds = r_->seconds(r_->length());
    const double step = tickStep(seconds);
    body_ << "<line x1=\"" << kLeft << "\" x2=\"" << kLeft + kPlotWidth << "\" y1=\"" << fixed(top)
          << "\" y2=\"" << fixed(top) << "\" stroke=\"#444\"/>\n";
    // The 1e-9 keeps a tick that falls exactly at the end despite rounding in the summed steps.
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
      // Each tick is placed at its rounded sample clock, and that clock is printed under the
      // seconds.
      const auto clock = static_cast<int64_t>(std::llround(t * r_->patch.sampleRate));
      const double at = x(clock);
      // Decimals follow the step, e.g. a step of 0.5 prints "1.5 s" and a step of 0.02 prints
      // "0.04 s".
      const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
      body_ << "<line x1=\"" << fixed(at) << "\" x2=\"" << fixed(at) << "\" y1=\"" << fixed(top)
            << "\" y2=\"" << fixed(top + 5) << "\" stroke=\"#444\"/>\n";
      body_ << "<text x=\"" << fixed(at) << "\" y=\"" << fixed(top + 18) << "\" font-size=\"11\" "
            << "text-anchor=\"middle\" fill=\"#222\">" << fixed(t, decimals) << " s</text>\n";
      body_ << "<text x=\"" << fixed(at) << "\" y=\"" << fixed(top + 31) << "\" font-size=\"9\" "
            << "text-anchor=\"middle\" fill=\"#888\">" << clock << "</text>\n";
    }
    body_ << "<text x=\"20\" y=\"" << fixed(top + 18)
          << "\" font-size=\"11\" fill=\"#222\">seconds</text>\n";
    body_ << "<text x=\"20\" y=\"" << fixed(top + 31)
          << "\" font-size=\"9\" fill=\"#888\">samples</text>\n";
  }

  void drawLegend(double top) {
    body_ << "<text x=\"20\" y=\"" << fixed(top) << "\" font-size=\"11\" fill=\"#555\">"
          << "Green: inputs the host feeds; blue: outputs the module wrote. Triangles: pin status "
          << "changes (grey static, orange one-off, green running)."
          << (hostLaneDrawn_ ? " Vertical lines: beats of the host's song position while its "
                               "transport runs, darker at each bar of four."
                             : "")
          << "</text>\n";
    // The second and third legend lines match the 15 px each that `draw` adds to the height.
    if (hostLaneDrawn_)
      body_ << "<text x=\"20\" y=\"" << fixed(top + 15) << "\" font-size=\"11\" fill=\"#555\">"
            << "The host reads a change of tempo, transport or song position at block starts: "
            << "in the host lane a dashed line marks where the patch asked for it, a solid line "
            << "the block start where it took effect.</text>\n";
    if (idleShown_)
      body_
          << "<text x=\"20\" y=\"" << fixed(top + (hostLaneDrawn_ ? 30 : 15))
          << "\" font-size=\"11\" fill=\"#555\">"
          << "Grey shading: the host let the module idle (its process routine was not called, its "
          << "outputs held their last sample) until an event for it came.</text>\n";
  }

  // Read throughout `draw`, so the recordings must outlive the Diagram.
  const Recordings& recordings_;
  // Switched per section in `draw` and returned to the first recording afterwards.
  const Recording* r_;  // the section being drawn
  bool idleShown_ = false;
  // Everything drawn above the background, title and beat grid, in painting order.
  std::ostringstream body_;
  // The top of the next lane to draw.
  double y_ = kTop;
  bool hostLaneDrawn_ = false;
};

}  // namespace

// `recordings` must hold at least one recording, since the constructor reads its front.
std::string timingDiagramSvg(const Recordings& recordings) { return Diagram(recordings).draw(); }

}  // namespace nalto::modhost
