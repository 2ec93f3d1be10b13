// Stretches of a lane that each hold one state (a tempo and transport, a list value), drawn as
// boxes with a label that is never cut: the longest of its forms that fits inside the box, else
// its full form on a row below the lane with a line up to its stretch.
#pragma once

#include <string>
#include <vector>

#include "DiagramPage.h"

namespace nalto::modhost {

struct Stretch {
  double left;
  double right;
  std::vector<std::string> forms;  // the label, longest first
  std::string title;               // what a pointer over the box shows
  const char* fill;
  const char* stroke;
};

// Draws the stretches over [top, top + height) and answers the height of the row of labels
// placed below the lane (0 when every label fitted). A summary places no label outside.
double drawStretches(DiagramPage& page, const std::vector<Stretch>& stretches, double top,
                     double height);

}  // namespace nalto::modhost
