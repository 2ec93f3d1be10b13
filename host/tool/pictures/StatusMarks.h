// Pin statuses in a timing diagram: a triangle over the lane at each status the host gave or the
// module sent, coloured by status, named where there is room. A summary gathers the marks of a
// few pixels into one triangle that says how many it stands for.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DiagramPage.h"

namespace nalto::modhost {

// (clock, status) pairs in clock order.
using TimedStatuses = std::vector<std::pair<int64_t, int32_t>>;

void drawStatusMarks(DiagramPage& page, const TimedStatuses& marks, double top);

}  // namespace nalto::modhost
