// Time in a timing diagram: the axis under the lanes in seconds (milliseconds for a window
// shorter than a second) and samples, and times written for the page's header and hints.
#pragma once

#include <cstdint>
#include <string>

#include "DiagramPage.h"

namespace nalto::modhost {

void drawTimeAxis(DiagramPage& page, double sampleRate, double top);

// A stretch of samples as people read it: "12 s (576000 samples)"; under a second, samples
// first: "300 samples (6.25 ms)".
std::string durationText(int64_t samples, double sampleRate);
// A time as a patch or the command line writes it: "10s", "6.25ms" or "4411smp", naming the very
// sample.
std::string patchTimeText(int64_t clock, double sampleRate);

}  // namespace nalto::modhost
