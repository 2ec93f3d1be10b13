/*
 * Builds a standalone SVG picture of a rack: a title, one box per module instance with its pins,
 * curved wires between the pins and a legend. draw first sets the page width and the title. It
 * then gives each instance a column by its longest wire path from a source, sizes and stacks the
 * boxes, and draws all wires and then the boxes over them. Finally it wraps the DiagramPage body
 * in an svg element sized from the results. RackDrawing uses the page only to collect SVG and
 * write text, never for positions in time.
 */
#include "RackPicture.h"

#include <algorithm>
#include <sstream>

#include "DiagramPage.h"
#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr double kNameText = 16.0;
constexpr double kHeadHeight = 54.0;  // a box's name and module above its pins
constexpr double kPinRow = 22.0;
constexpr double kInset = 12.0;       // between a box's edge and its pin names
constexpr double kColumnGap = 150.0;  // room for the wires between columns
constexpr double kBoxGap = 34.0;
constexpr double kLeastBoxWidth = 170.0;

// MIDI pins get their own colour, list pins the input colour and all other pins the output colour.
// A wire takes the colour of its source pin.
const char* colourOf(const PinSummary& pin) {
  if (pin.isMidi()) return "#8e44ad";
  if (pin.isList()) return kInputColour;
  return kOutputColour;
}

struct Box {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::vector<int32_t> inputs;  // pin indexes, top to bottom
  std::vector<int32_t> outputs;
};

class RackDrawing {
 public:
  // boxes_ holds one Box per instance, indexed like rack.instances.
  explicit RackDrawing(const Rack& rack) : rack_(rack), boxes_(rack.instances.size()) {}

  std::string draw() {
    const double top = titleBlock();
    const double bottom = placeBoxes(top);
    // Wires are drawn first so that the boxes drawn after them cover the wire ends; the ports
    // drawn with each box then sit on top again.
    for (size_t w = 0; w < rack_.wires.size(); ++w) wire(w);
    for (size_t i = 0; i < boxes_.size(); ++i) box(i);
    // The legend starts 28 pixels below the lowest box and the page ends 8 pixels below the
    // legend's last line. width_ is only final after placeBoxes.
    const double height = legend(bottom + 28.0) + 8.0;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << fixed(width_, 0)
        << "\" height=\"" << fixed(height, 0) << "\" viewBox=\"0 0 " << fixed(width_, 0) << " "
        << fixed(height, 0) << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << page_.body() << "</svg>\n";
    return svg.str();
  }

 private:
  const PinSummary& pinOf(const RackPin& pin) const {
    return rack_.instances[static_cast<size_t>(pin.instance)]
        .module.pins[static_cast<size_t>(pin.pin)];
  }

  // How many wires lead from a source of the rack to each instance, at most.
  std::vector<size_t> depths() const {
    // Sources stay at 0. Each instance in rackOrder passes its depth plus one to the instances it
    // feeds, so A→B, B→C and A→C give C the depth 2, not 1. The result is the longest path only
    // when every instance comes in rackOrder after all the instances that feed it.
    std::vector<size_t> depth(rack_.instances.size(), 0);
    for (int32_t index : rackOrder(rack_))
      for (const RackWire& wire : rack_.wires)
        if (wire.from.instance == index)
          depth[static_cast<size_t>(wire.to.instance)] = std::max(
              depth[static_cast<size_t>(wire.to.instance)], depth[static_cast<size_t>(index)] + 1);
    return depth;
  }

  void measure(size_t i) {
    const RackInstance& instance = rack_.instances[i];
    Box& b = boxes_[i];
    double inWidth = 0.0;
    double outWidth = 0.0;
    for (const PinSummary& pin : instance.module.pins) {
      (pin.isInput() ? b.inputs : b.outputs).push_back(pin.index);
      (pin.isInput() ? inWidth : outWidth) =
          std::max(pin.isInput() ? inWidth : outWidth, textWidth(pin.name, kSmallText));
    }
    // The width is the largest of four: the minimum width, the bold instance name, the module
    // name, and both pin columns side by side with 24 pixels between them. An inset is added on
    // both sides.
    b.width = std::max({kLeastBoxWidth, textWidth(instance.name, kNameText, true) + 2 * kInset,
                        textWidth(instance.module.name, kSmallText) + 2 * kInset,
                        inWidth + outWidth + 2 * kInset + 24.0});
    const auto rows = static_cast<double>(std::max(b.inputs.size(), b.outputs.size()));
    // For example, 3 inputs and 1 output give 3 rows, so the box is 54 + 66 + 6 = 126 pixels tall.
    b.height = kHeadHeight + rows * kPinRow + 6.0;
  }

  // Columns by depth from the left, boxes in a column one under the other in the rack's order.
  double placeBoxes(double top) {
    const std::vector<size_t> depth = depths();
    // There is one more column than the deepest instance's depth.
    const size_t columns = *std::max_element(depth.begin(), depth.end()) + 1;
    double x = kMargin + 10.0;
    double bottom = top;
    for (size_t column = 0; column < columns; ++column) {
      double columnWidth = 0.0;
      double y = top;
      for (size_t i = 0; i < boxes_.size(); ++i) {
        if (depth[i] != column) continue;
        // Each box is measured here exactly once, because every depth is below columns.
        measure(i);
        boxes_[i].x = x;
        boxes_[i].y = y;
        y += boxes_[i].height + kBoxGap;
        columnWidth = std::max(columnWidth, boxes_[i].width);
      }
      // After the last box, y sits one gap past it, so that gap is taken back. A column with no
      // boxes leaves bottom unchanged.
      bottom = std::max(bottom, y - kBoxGap);
      x += columnWidth + kColumnGap;
    }
    // The last column's trailing gap is taken off and the margin is added on the right.
    width_ = std::max(width_, x - kColumnGap + kMargin + 10.0);
    return bottom;
  }

  double rowMiddle(const Box& b, const std::vector<int32_t>& pins, int32_t pin) const {
    const auto row = std::find(pins.begin(), pins.end(), pin) - pins.begin();
    // Row r has its middle at y + kHeadHeight + 22·(r + 0.5), so row 0 is 11 pixels below the
    // head.
    return b.y + kHeadHeight + kPinRow * (static_cast<double>(row) + 0.5);
  }

  bool isWired(size_t instance, int32_t pin) const {
    return std::any_of(rack_.wires.begin(), rack_.wires.end(), [&](const RackWire& w) {
      return (static_cast<size_t>(w.from.instance) == instance && w.from.pin == pin) ||
             (static_cast<size_t>(w.to.instance) == instance && w.to.pin == pin);
    });
  }

  void wire(size_t w) {
    const RackWire& wire = rack_.wires[w];
    const Box& from = boxes_[static_cast<size_t>(wire.from.instance)];
    const Box& to = boxes_[static_cast<size_t>(wire.to.instance)];
    const double x1 = from.x + from.width;
    const double y1 = rowMiddle(from, from.outputs, wire.from.pin);
    const double x2 = to.x;
    const double y2 = rowMiddle(to, to.inputs, wire.to.pin);
    // The control points lie bend pixels right of the start and left of the end, so every wire
    // leaves and enters horizontally. The 50-pixel minimum keeps short wires, and wires that run
    // leftwards, curved.
    const double bend = std::max(50.0, (x2 - x1) / 2.0);
    page_.svg() << "<path d=\"M" << fixed(x1) << "," << fixed(y1) << " C" << fixed(x1 + bend) << ","
                << fixed(y1) << " " << fixed(x2 - bend) << "," << fixed(y2) << " " << fixed(x2)
                << "," << fixed(y2) << "\" fill=\"none\" stroke=\"" << colourOf(pinOf(wire.from))
                << "\" stroke-width=\"2\"><title>"
                << escaped(rack_.pinText(wire.from) + " → " + rack_.pinText(wire.to))
                << "</title></path>\n";
  }

  void port(double x, double y, const PinSummary& pin, bool wired) {
    page_.svg() << "<circle cx=\"" << fixed(x) << "\" cy=\"" << fixed(y) << "\" r=\"4\" fill=\""
                << (wired ? colourOf(pin) : "white") << "\" stroke=\"" << colourOf(pin)
                << "\" stroke-width=\"1.5\"/>\n";
  }

  void box(size_t i) {
    const RackInstance& instance = rack_.instances[i];
    const Box& b = boxes_[i];
    std::ostringstream& svg = page_.svg();
    svg << "<g class=\"boxed\"><rect x=\"" << fixed(b.x) << "\" y=\"" << fixed(b.y) << "\" width=\""
        << fixed(b.width) << "\" height=\"" << fixed(b.height)
        << "\" rx=\"6\" fill=\"white\" stroke=\"#555\" stroke-width=\"1.5\"/>\n";
    // A light divider 8 pixels above the first pin row separates the head from the pins.
    svg << "<line x1=\"" << fixed(b.x) << "\" x2=\"" << fixed(b.x + b.width) << "\" y1=\""
        << fixed(b.y + kHeadHeight - 8.0) << "\" y2=\"" << fixed(b.y + kHeadHeight - 8.0)
        << "\" stroke=\"#ddd\"/>\n";
    page_.text(b.x + kInset, b.y + 22.0, kNameText, "#222", instance.name, "font-weight=\"bold\"");
    page_.text(b.x + kInset, b.y + 39.0, kSmallText, "#666", instance.module.name);
    for (const int32_t index : b.inputs) {
      const PinSummary& pin = instance.module.pins[static_cast<size_t>(index)];
      const double middle = rowMiddle(b, b.inputs, index);
      page_.text(b.x + kInset, middle + 4.0, kSmallText, "#222", pin.name);
    }
    for (const int32_t index : b.outputs) {
      const PinSummary& pin = instance.module.pins[static_cast<size_t>(index)];
      const double middle = rowMiddle(b, b.outputs, index);
      page_.text(b.x + b.width - kInset, middle + 4.0, kSmallText, "#222", pin.name,
                 "text-anchor=\"end\"");
    }
    svg << "</g>\n";
    // The ports are drawn after the group closes and are centred on the box edges, so half of each
    // dot lies outside the box.
    for (const int32_t index : b.inputs)
      port(b.x, rowMiddle(b, b.inputs, index), instance.module.pins[static_cast<size_t>(index)],
           isWired(i, index));
    for (const int32_t index : b.outputs)
      port(b.x + b.width, rowMiddle(b, b.outputs, index),
           instance.module.pins[static_cast<size_t>(index)], isWired(i, index));
  }

  double paragraph(double y, const std::string& text, double size, const char* fill,
                   bool bold = false) {
    // Lines wrap at the page width less both margins and sit 1.35 text sizes apart. The returned y
    // is where a next line would go.
    for (const std::string& line : wrapped(text, width_ - 2.0 * kMargin, size, bold)) {
      page_.text(kMargin, y, size, fill, line, bold ? "font-weight=\"bold\"" : "");
      y += size * 1.35;
    }
    return y;
  }

  // The page is at least as wide as the timing diagram's, so that titles wrap alike.
  double titleBlock() {
    // width_ is set before the boxes are placed, so the title wraps at kPageWidth even when the
    // boxes later widen the page.
    width_ = kPageWidth;
    std::string names;
    for (const RackInstance& instance : rack_.instances)
      names += (names.empty() ? "" : ", ") + instance.name;
    const std::string& title = rack_.settings.title;
    double y = paragraph(34.0, "Rack of " + names + (title.empty() ? "" : ": " + title), kTitleText,
                         "#222", true);
    // The line reads, for example, 3 modules, 1 wire; only a count of exactly one wire is
    // singular.
    y = paragraph(y + 2.0,
                  std::to_string(rack_.instances.size()) + " modules, " +
                      std::to_string(rack_.wires.size()) +
                      (rack_.wires.size() == 1 ? " wire" : " wires"),
                  kSubtitleText, "#555");
    return y + 16.0;
  }

  double legend(double y) {
    return paragraph(y,
                     "Each box is a module instance: its input pins on the left, its outputs on "
                     "the right, a filled dot where a wire joins. Blue: streams; purple: MIDI; "
                     "green: lists.",
                     kLabelText, "#555");
  }

  const Rack& rack_;
  std::vector<Box> boxes_;
  DiagramPage page_{TimeWindow(0, 1)};
  double width_ = kPageWidth;
};

}  // namespace

std::string rackPictureSvg(const Rack& rack) { return RackDrawing(rack).draw(); }

}  // namespace nalto::modhost
