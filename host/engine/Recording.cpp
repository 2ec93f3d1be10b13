/*
 * Labels pins, picks a module's MIDI output and keeps each stream sample in memory.
 */
#include "Recording.h"

#include <stdexcept>

namespace nalto::modhost {

std::string Recording::pinLabel(int32_t index) const {
  return instance.empty() ? pin(index).name : instance + " · " + pin(index).name;
}

int32_t Recording::midiOutPin() const {
  int32_t found = -1;
  for (const PinSummary& pin : module.pins) {
    if (!pin.isMidi() || pin.isInput()) continue;
    // An exact "MIDI Out" wins at once; otherwise the first MIDI output seen is kept.
    if (pin.name == "MIDI Out") return pin.index;
    if (found < 0) found = pin.index;
  }
  return found;
}

void KeptSamples::write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) {
  for (const auto& [pin, samples] : pins) {
    std::vector<float>& kept = streams[pin];
    // Blocks must arrive without gaps from clock 0, so a pin first seen after clock 0 also throws.
    if (kept.size() != static_cast<size_t>(clock)) throw std::logic_error("blocks out of order");
    kept.insert(kept.end(), samples, samples + count);
  }
}

}  // namespace nalto::modhost
