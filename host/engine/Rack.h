// A rack: named module instances, their own inputs as a single-module patch gives them, and
// wires from output pins to input pins of the same data type, all played by one host with one
// sample rate, one block plan and one tempo, transport and song position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ModuleSummary.h"
#include "Patch.h"

namespace nalto::modhost {

struct RackPin {
  int32_t instance;  // index into Rack::instances
  int32_t pin;       // the module's pin index
};

// Where a rack's stream pin stands in one map of a block's samples; instance 0's pins keep their
// own indexes, so a single module's map is a rack of one's.
constexpr int32_t rackPinKey(int32_t instance, int32_t pin) { return instance * 65536 + pin; }

struct RackWire {
  RackPin from;  // an output
  RackPin to;    // an input of the same data type, wired from nowhere else
};

struct RackInstance {
  std::string name;
  ModuleSummary module;
  ModuleInputs inputs;  // its lists, unwired stream inputs, MIDI in and statuses
};

struct Rack {
  Patch settings;  // title, sample rate, length, blocks and calls, host time, MIDI file, CSV
  std::vector<RackInstance> instances;
  std::vector<RackWire> wires;

  // "clock · Pulse Out"
  std::string pinText(const RackPin& pin) const;
  // "wires[2] (clock · Pulse Out → steps · Input)"
  std::string wireText(size_t wire) const;
  // A single module's patch played as a rack of one: its one instance has no name.
  bool singleModule() const { return instances.size() == 1 && instances.front().name.empty(); }
};

// A single module played as a rack of one, its inputs the patch's.
Rack rackOfOne(const ModuleSummary& module, const Patch& patch);

// The order in which the host processes the instances in every block: each after every instance
// wired into it, otherwise in the rack's order. Throws std::runtime_error naming the first wire
// that is wrong and what is wrong with it: a pin that is no output or no input, different data
// types, a pin kind that carries nothing along a wire, an input wired twice, a cycle (with the
// instances on it).
std::vector<int32_t> rackOrder(const Rack& rack);

}  // namespace nalto::modhost
