// A rack patch: a JSON patch with a "rack" of named module instances and the "wires" between
// them. The keys of a single-module patch that concern the whole render (title, sampleRate,
// length, blockSize, calls, host, midiFile, csv) stand at the top; each instance carries its own
// lists, streams, midi and statuses:
//   {"rack": [{"name": "clock", "module": "Nalto Pacer", "lists": {"Pulse Divide": "4"}},
//             {"name": "steps", "module": "Nalto Stepgate"}],
//    "wires": [{"from": ["clock", "Pulse Out"], "to": ["steps", "Input"]}]}
// A pin is named by its name, by its name and kind where two pins share a name
// ("Reset (stream)"), or by its index.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ModuleFinder.h"
#include "Rack.h"

namespace nalto::modhost {

bool isRackPatch(const nlohmann::json& root);

// Reads and checks a whole rack, its modules found by `finder`; throws std::runtime_error with one
// message that names the entry or wire, and what is wrong. Nothing has run when it throws.
Rack parseRack(const nlohmann::json& root, const std::string& patchFolder,
               const ModuleFinder& finder);
// A rack patch as above, or a single module's patch as a rack of one whose instance has no name.
Rack parsePatchAsRack(const nlohmann::json& root, const std::string& patchFolder,
                      const ModuleFinder& finder);

}  // namespace nalto::modhost
