// The lanes of a module's list and stream pins in a timing diagram: list values as labelled
// stretches, streams as step lines with their scale (or, in a summary, as each column's range),
// inputs held at one value listed in a few lines, and the pin statuses over each lane.
#pragma once

#include "DiagramPage.h"
#include "DiagramSketches.h"
#include "Recording.h"

namespace nalto::modhost {

void drawListLane(DiagramPage& page, const Recording& recording, const PinSummary& pin);
void drawStreamLane(DiagramPage& page, const Recording& recording, const PinSketches& sketches,
                    const PinSummary& pin, const char* colour);
// The stream inputs that hold one value for the whole render and are not wired.
void drawHeldInputs(DiagramPage& page, const Recording& recording, const PinSketches& sketches);
bool isHeldInput(const Recording& recording, const PinSketches& sketches, const PinSummary& pin);

// "from clock · Pulse Out" for a wired input, else "input · stream · pin 3".
std::string laneDetail(const Recording& recording, const PinSummary& pin);

}  // namespace nalto::modhost
