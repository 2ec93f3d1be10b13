// What a rack's MIDI outputs send over a whole render, as a Standard MIDI File (one track per
// output that sent anything), as modhost writes midi-out.mid: for a take the musician recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "Rack.h"

namespace nalto::web {

// Renders the rack whole; throws std::runtime_error where modhost would refuse it.
std::vector<uint8_t> midiOutFile(const modhost::Rack& rack);

}  // namespace nalto::web
