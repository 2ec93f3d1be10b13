// A MIDI pin in a timing diagram: a piano roll with one row per key that sounds (no empty rows),
// each row named where the names keep apart, other messages as ticks at the lane's foot. A
// summary draws each row's notes as the stretches in which any sounds.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DiagramPage.h"
#include "Recording.h"

namespace nalto::modhost {

// (clock, packed message) pairs in clock order.
using TimedMessages = std::vector<std::pair<int64_t, int32_t>>;

TimedMessages midiInOf(const Recording& recording);
TimedMessages midiOutOf(const Recording& recording, int32_t pin);

void drawMidiLane(DiagramPage& page, const Recording& recording, const PinSummary& pin,
                  const TimedMessages& messages, const char* colour);

}  // namespace nalto::modhost
