/*
 * Receives each block of stream samples and adds it to one StreamSketch per instance and pin. Each
 * sketch is made on first use for the window and spans the plot's columns.
 */
#include "DiagramSketches.h"

#include "DiagramPage.h"
#include "Rack.h"

namespace nalto::modhost {

void DiagramSketches::write(int64_t clock, int32_t count,
                            const std::map<int32_t, const float*>& pins) {
  for (const auto& [key, samples] : pins) {
    // A rack pin key splits into the instance, as the quotient by rackPinKey(1, 0), and the pin,
    // as the remainder.
    const auto instance = static_cast<size_t>(key / rackPinKey(1, 0));
    // Instances in between get empty maps, so the vector's index stays the instance's place in the
    // rack.
    if (instance >= instances_.size()) instances_.resize(instance + 1);
    PinSketches& sketches = instances_[instance];
    auto sketch = sketches.find(key % rackPinKey(1, 0));
    if (sketch == sketches.end())
      sketch =
          sketches.emplace(key % rackPinKey(1, 0), StreamSketch(from_, to_, kDiagramColumns)).first;
    sketch->second.addBlock(clock, samples, count);
  }
}

const PinSketches& DiagramSketches::of(size_t instance) const {
  // A shared empty map stands in for instances beyond those that sent samples.
  static const PinSketches none;
  return instance < instances_.size() ? instances_[instance] : none;
}

}  // namespace nalto::modhost
