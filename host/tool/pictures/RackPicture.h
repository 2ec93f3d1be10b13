// A picture of a rack, to see it at a glance: each module instance as a box with its input pins
// down the left side and its outputs down the right, the boxes in columns by how far down the
// wires they are, and the wires drawn between the pins they join.
#pragma once

#include <string>

#include "Rack.h"

namespace nalto::modhost {

std::string rackPictureSvg(const Rack& rack);

}  // namespace nalto::modhost
