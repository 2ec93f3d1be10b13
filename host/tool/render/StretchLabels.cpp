#include "StretchLabels.h"

#include <algorithm>

#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr double kInset = 5.0;       // between a box's edge and its label
constexpr double kRowHeight = 17.0;  // of a row of labels below the lane
constexpr double kSpacing = 8.0;     // between two labels on one row
constexpr size_t kMostRows = 3;      // beyond these, a label is left to the box's title

// The first form that fits between the box's edges, "" if none does.
std::string fittingForm(const Stretch& stretch) {
  for (const std::string& form : stretch.forms)
    if (textWidth(form, kLabelText) <= stretch.right - stretch.left - 2.0 * kInset) return form;
  return "";
}

// Labels placed below the lane, row by row. A label's line up to its stretch crosses the rows
// above its own, so no label there may cover the line.
class OutsideRows {
 public:
  // The first row where a label over [left, right) with a line at `line` fits, or kMostRows.
  size_t rowFor(double left, double right, double line) const {
    for (size_t row = 0; row < kMostRows; ++row)
      if (fits(row, left, right, line)) return row;
    return kMostRows;
  }
  void take(size_t row, double left, double right, double line) {
    placed_.push_back({row, left, right, line});
    rows_ = std::max(rows_, row + 1);
  }
  size_t count() const { return rows_; }

 private:
  struct Placed {
    size_t row;
    double left;
    double right;
    double line;
  };

  bool fits(size_t row, double left, double right, double line) const {
    for (const Placed& p : placed_) {
      if (p.row == row && left < p.right + kSpacing && p.left < right + kSpacing) return false;
      if (p.row < row && line > p.left - 3.0 && line < p.right + 3.0) return false;
      if (p.row > row && p.line > left - 3.0 && p.line < right + 3.0) return false;
    }
    return true;
  }

  std::vector<Placed> placed_;
  size_t rows_ = 0;
};

}  // namespace

double drawStretches(DiagramPage& page, const std::vector<Stretch>& stretches, double top,
                     double height) {
  std::ostringstream& svg = page.svg();
  OutsideRows rows;
  const double bottom = top + height;
  for (const Stretch& stretch : stretches) {
    const double width = std::max(0.5, stretch.right - stretch.left);
    svg << "<g class=\"boxed\"><title>" << escaped(stretch.title) << "</title>\n";
    svg << "<rect x=\"" << fixed(stretch.left) << "\" y=\"" << fixed(top) << "\" width=\""
        << fixed(width) << "\" height=\"" << fixed(height) << "\" rx=\"2\" fill=\"" << stretch.fill
        << "\" stroke=\"" << stretch.stroke << "\" stroke-width=\"0.8\"/>\n";
    const std::string inside = fittingForm(stretch);
    if (!inside.empty())
      page.text(stretch.left + kInset, top + height / 2.0 + kLabelText * 0.36, kLabelText, "#222",
                inside);
    svg << "</g>\n";
    if (!inside.empty() || page.summary() || stretch.forms.empty()) continue;

    const std::string& label = stretch.forms.front();
    const double labelWidth = textWidth(label, kLabelText);
    const double middle = (stretch.left + stretch.right) / 2.0;
    const double left = std::clamp(middle - labelWidth / 2.0, kPlotLeft, kPlotRight - labelWidth);
    const size_t row = rows.rowFor(left, left + labelWidth, middle);
    if (row == kMostRows) continue;
    rows.take(row, left, left + labelWidth, middle);
    const double baseline = bottom + kRowHeight * static_cast<double>(row + 1) - 4.0;
    svg << "<line x1=\"" << fixed(middle) << "\" x2=\"" << fixed(middle) << "\" y1=\""
        << fixed(bottom) << "\" y2=\"" << fixed(baseline - kLabelText + 1.0)
        << "\" stroke=\"#999\" stroke-width=\"0.8\"/>\n";
    page.text(left, baseline, kLabelText, "#222", label);
  }
  return kRowHeight * static_cast<double>(rows.count());
}

}  // namespace nalto::modhost
