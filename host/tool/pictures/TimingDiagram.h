// An SVG timing diagram of a render, for a musician to read: one lane per stream pin (inputs,
// then outputs) with its value scale, list pins as labelled stretches, MIDI as a piano roll,
// pin statuses as marks, beats and bars of the host's song position as grid lines, and a time
// axis in seconds and samples. It shows the patch's window of the render, and draws a summary
// when the window holds too many marks to draw one by one.
#pragma once

#include <string>

#include "DiagramPage.h"
#include "DiagramSketches.h"
#include "Recording.h"

namespace nalto::modhost {

// Several recordings are a rack: one section per instance, under its name, wired inputs saying
// where they come from, idle stretches shaded. `sketches` took the render's stream pins.
std::string timingDiagramSvg(const Recordings& recordings, const DiagramSketches& sketches);
inline std::string timingDiagramSvg(const Recording& recording, const DiagramSketches& sketches) {
  return timingDiagramSvg(Recordings{&recording}, sketches);
}

}  // namespace nalto::modhost
