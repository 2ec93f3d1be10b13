#include "StretchLabels.h"

#include <algorithm>

#include "SvgText.h"

namespace nalto::modhost {

namespace {

constexpr double kInset = 5.0;       // between a box's edge and its label
constexpr double kRowHeight = 17.0;  // of the row of labels below the lane
constexpr double kSpacing = 10.0;    // between two labels on that row

// The first form that fits between the box's edges, "" if none does.
std::string fittingForm(const Stretch& stretch) {
  for (const std::string& form : stretch.forms)
    if (textWidth(form, kLabelText) <= stretch.right - stretch.left - 2.0 * kInset) return form;
  return "";
}

// A label that did not fit its stretch, placed on the row below the lane.
struct Outside {
  double middle;  // of its stretch
  std::string text;
  double width;
  double left = 0.0;
};

// Each label as near under its stretch as the labels before and after it let it be, in the
// order of their stretches so that no two lines up to them cross; a label with no room left is
// dropped (its box's title still names it).
std::vector<Outside> spread(std::vector<Outside> labels) {
  double end = kPlotLeft - kSpacing;
  for (Outside& label : labels) {
    label.left = std::max(label.middle - label.width / 2.0, end + kSpacing);
    end = label.left + label.width;
  }
  double start = kPlotRight + kSpacing;
  for (size_t i = labels.size(); i-- > 0;) {
    Outside& label = labels[i];
    label.left = std::min(label.left, start - kSpacing - label.width);
    start = label.left;
  }
  std::vector<Outside> placed;
  for (const Outside& label : labels)
    if (label.left >= kPlotLeft &&
        (placed.empty() || placed.back().left + placed.back().width + kSpacing <= label.left))
      placed.push_back(label);
  return placed;
}

}  // namespace

double drawStretches(DiagramPage& page, const std::vector<Stretch>& stretches, double top,
                     double height) {
  std::ostringstream& svg = page.svg();
  std::vector<Outside> outside;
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
    if (inside.empty() && !page.summary() && !stretch.forms.empty())
      outside.push_back({(stretch.left + stretch.right) / 2.0, stretch.forms.front(),
                         textWidth(stretch.forms.front(), kLabelText)});
  }
  if (outside.empty()) return 0.0;
  const double bottom = top + height;
  const double baseline = bottom + kRowHeight - 4.0;
  for (const Outside& label : spread(outside)) {
    svg << "<line x1=\"" << fixed(label.middle) << "\" x2=\""
        << fixed(label.left + label.width / 2.0) << "\" y1=\"" << fixed(bottom) << "\" y2=\""
        << fixed(baseline - kLabelText + 1.0) << "\" stroke=\"#999\" stroke-width=\"0.8\"/>\n";
    page.text(label.left, baseline, kLabelText, "#222", label.text);
  }
  return kRowHeight;
}

}  // namespace nalto::modhost
