/*
 * Checks a rack's wires and orders its instances for processing. rackOrder checks each wire
 * against only the wires before it, so the first bad wire is the one named, and only then places
 * instances. pinOf indexes instances and pins without bounds checks, so wires must hold indexes
 * the rack reader has already checked.
 */
#include "Rack.h"

#include <algorithm>
#include <stdexcept>

namespace nalto::modhost {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

const PinSummary& pinOf(const Rack& rack, const RackPin& pin) {
  return rack.instances[static_cast<size_t>(pin.instance)]
      .module.pins[static_cast<size_t>(pin.pin)];
}

// The instances from `start` back to `goal` along the wires before `limit`, as a path of
// instance indexes from `goal` to `start`; empty when `goal` cannot be reached.
std::vector<int32_t> pathAlong(const Rack& rack, size_t limit, int32_t start, int32_t goal) {
  // -1 marks an instance not yet reached; start points at itself so the walk back stops there.
  std::vector<int32_t> cameFrom(rack.instances.size(), -1);
  std::vector<int32_t> frontier = {start};
  cameFrom[static_cast<size_t>(start)] = start;
  while (!frontier.empty()) {
    const int32_t at = frontier.back();
    frontier.pop_back();
    if (at == goal) {
      std::vector<int32_t> path = {goal};
      while (path.back() != start) path.push_back(cameFrom[static_cast<size_t>(path.back())]);
      // The path is built goal first, so once reversed it runs from start to goal.
      std::reverse(path.begin(), path.end());
      return path;
    }
    // Only wires before limit count, so a wire is tested against the rack as built so far.
    for (size_t w = 0; w < limit; ++w) {
      const RackWire& wire = rack.wires[w];
      if (wire.from.instance != at || cameFrom[static_cast<size_t>(wire.to.instance)] >= 0)
        continue;
      cameFrom[static_cast<size_t>(wire.to.instance)] = at;
      frontier.push_back(wire.to.instance);
    }
  }
  return {};
}

void checkWire(const Rack& rack, size_t index) {
  const RackWire& wire = rack.wires[index];
  const PinSummary& from = pinOf(rack, wire.from);
  const PinSummary& to = pinOf(rack, wire.to);
  const std::string where = rack.wireText(index) + ": ";
  // The checks run in this order, and the first that fails is reported.
  if (from.isInput())
    fail(where + "\"" + rack.pinText(wire.from) + "\" is an input; a wire starts at an output");
  if (!to.isInput())
    fail(where + "\"" + rack.pinText(wire.to) + "\" is an output; a wire ends at an input");
  if (from.dataType != to.dataType)
    fail(where + "a " + dataTypeName(from.dataType) + " output cannot feed a " +
         dataTypeName(to.dataType) + " input");
  if (!from.isStream() && !from.isMidi())
    fail(where + "only stream and MIDI pins are wired; \"" + rack.pinText(wire.from) + "\" is a " +
         dataTypeName(from.dataType) + " pin");
  // Only earlier wires are searched, so of two wires into one input the later one is named.
  for (size_t earlier = 0; earlier < index; ++earlier) {
    const RackPin& taken = rack.wires[earlier].to;
    if (taken.instance == wire.to.instance && taken.pin == wire.to.pin)
      fail(where + "\"" + rack.pinText(wire.to) + "\" is already wired from \"" +
           rack.pinText(rack.wires[earlier].from) + "\" (" + rack.wireText(earlier) +
           "); an input takes one wire");
  }
  // If the wire's target already reaches its source along earlier wires, the wire closes a loop.
  // With wires[0] clock→steps and wires[1] steps→clock, the walk from clock reaches steps, back is
  // [clock, steps], and the message reads "clock → steps → clock". A wire from an instance to
  // itself gives back = [it] at once.
  const std::vector<int32_t> back = pathAlong(rack, index, wire.to.instance, wire.from.instance);
  if (!back.empty()) {
    std::string cycle;
    for (int32_t instance : back)
      cycle += rack.instances[static_cast<size_t>(instance)].name + " → ";
    fail(where + "closes a cycle: " + cycle + rack.instances[static_cast<size_t>(back[0])].name +
         "; the host needs every module's inputs ready before it processes the module");
  }
}

}  // namespace

// The empty name is what singleModule tests; the whole patch becomes the rack's settings.
Rack rackOfOne(const ModuleSummary& module, const Patch& patch) {
  Rack rack;
  rack.settings = patch;
  rack.instances.push_back({"", module, patch.inputs});
  return rack;
}

std::string Rack::pinText(const RackPin& pin) const {
  return instances[static_cast<size_t>(pin.instance)].name + " · " + pinOf(*this, pin).name;
}

std::string Rack::wireText(size_t wire) const {
  return "wires[" + std::to_string(wire) + "] (" + pinText(wires[wire].from) + " → " +
         pinText(wires[wire].to) + ")";
}

std::vector<int32_t> rackOrder(const Rack& rack) {
  // Every wire is checked first: with a cycle no instance would ever become ready, and the loop
  // below would never end.
  for (size_t w = 0; w < rack.wires.size(); ++w) checkWire(rack, w);
  // Repeatedly the first instance in the rack's order whose upstream instances are all placed.
  std::vector<int32_t> order;
  std::vector<bool> placed(rack.instances.size(), false);
  while (order.size() < rack.instances.size()) {
    // Each pass rescans from index 0 and stops at the first ready instance, so instances that no
    // wire orders keep the rack's order. For [steps, clock] with a wire clock→steps, pass one
    // skips steps and places clock, pass two places steps, giving [1, 0].
    for (size_t i = 0; i < rack.instances.size(); ++i) {
      const bool ready =
          !placed[i] && std::none_of(rack.wires.begin(), rack.wires.end(), [&](const RackWire& w) {
            return w.to.instance == static_cast<int32_t>(i) &&
                   !placed[static_cast<size_t>(w.from.instance)];
          });
      if (!ready) continue;
      placed[i] = true;
      order.push_back(static_cast<int32_t>(i));
      break;
    }
  }
  return order;
}

}  // namespace nalto::modhost
