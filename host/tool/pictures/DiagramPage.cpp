/*
 * Writes the SVG pieces that every lane of a timing diagram shares into the page's body. These are
 * clocks mapped to plot columns, baseline texts, a lane's label at the left and its frame.
 */
#include "DiagramPage.h"

#include <algorithm>

#include "SvgText.h"

namespace nalto::modhost {

// Clamps to [from, to], then maps linearly onto the plot. With window 0..1000, clock 500 gives 240
// + 930 * 0.5 = 705, and clock 2000 gives 1170, the plot's right edge. length() is never zero,
// because the constructor keeps to above from.
double TimeWindow::x(int64_t clock) const {
  const int64_t held = std::clamp(clock, from_, to_);
  return kPlotLeft +
         kDiagramColumns * static_cast<double>(held - from_) / static_cast<double>(length());
}

// Writes straight to body_ rather than through svg(), so it makes no interruption check. `content`
// is escaped, but `more` is inserted as it is.
void DiagramPage::text(double x, double y, double size, const char* fill,
                       const std::string& content, const std::string& more) {
  body_ << "<text x=\"" << fixed(x) << "\" y=\"" << fixed(y) << "\" font-size=\"" << size
        << "\" fill=\"" << fill << "\"" << (more.empty() ? "" : " ") << more << ">"
        << escaped(content) << "</text>\n";
}

void DiagramPage::laneLabel(const std::string& name, const std::string& detail, double top,
                            double height, const char* colour, double reserved) {
  // With the default reserved of 6, the label has 240 - 20 - 6 - 4 = 210 pixels.
  const double width = kPlotLeft - kMargin - reserved - 4.0;
  const double middle = top + height / 2.0;
  const std::string shownName = shortenedTo(name, width, kLaneNameText, true);
  const std::string shownDetail = shortenedTo(detail, width, kSmallText);
  // The tooltip carries the full name and detail, even where the drawn texts are shortened.
  body_ << "<g><title>" << escaped(name + ": " + detail) << "</title>\n";
  // The name sits 3 pixels above the lane's middle and the detail 13 below, so the two lines
  // straddle it.
  text(kMargin, middle - 3.0, kLaneNameText, colour, shownName, "font-weight=\"bold\"");
  text(kMargin, middle + 13.0, kSmallText, "#666", shownDetail);
  body_ << "</g>\n";
}

void DiagramPage::laneFrame(double top, double height) {
  body_ << "<rect x=\"" << kPlotLeft << "\" y=\"" << fixed(top) << "\" width=\"" << kDiagramColumns
        << "\" height=\"" << fixed(height) << "\" fill=\"none\" stroke=\"#ccc\"/>\n";
}

}  // namespace nalto::modhost
