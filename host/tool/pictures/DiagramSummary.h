// When a timing diagram draws a summary instead of every mark: past a number of marks (statuses,
// notes and other MIDI, list values, idle stretches, host changes) in its window, a browser
// takes minutes to draw the page, and the marks run together anyway.
#pragma once

#include <cstdint>
#include <string>

#include "DiagramPage.h"
#include "Recording.h"

namespace nalto::modhost {

constexpr int64_t kMostMarks = 3000;

int64_t marksIn(const Recordings& recordings, const TimeWindow& window);

// How to see the detail: a window from the start of this one with about a third of the marks,
// as the command line takes it ("--from 0s --to 20s").
std::string detailWindow(int64_t marks, const TimeWindow& window, double sampleRate);

}  // namespace nalto::modhost
