// The host's time in a timing diagram: a lane of tempo and transport stretches with the places
// where the patch changed them, and the beats and bars of the song position as grid lines.
#pragma once

#include <string>

#include "DiagramPage.h"
#include "Recording.h"

namespace nalto::modhost {

// Whether the diagram has a host lane: the patch set the host's time or a module asked for it.
bool showsHostLane(const Recordings& recordings);
void drawHostLane(DiagramPage& page, const Recording& recording);

// Beat lines from `top` to `bottom` while the transport runs, darker at each bar of four, with
// bar numbers above `top`; beats too close to tell apart are left out, and bars are thinned to
// every 2nd, 5th, 10th... so that lines and numbers keep their distance.
std::string beatGrid(const DiagramPage& page, const Recording& recording, double top,
                     double bottom);

}  // namespace nalto::modhost
