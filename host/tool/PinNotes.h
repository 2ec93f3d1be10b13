// What each pin of the project's modules does, one line per pin: kept beside each module's pin
// table (modules/<folder>/pins.json), built into modhost, shown by `modhost info` and carried in
// its JSON, from which the user guide takes its pin tables, so that the two always agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nalto::modhost {

// The line for each pin index of the module of that name, "" where it has none; empty for a
// module that is not one of the project's.
std::vector<std::string> pinNotes(const std::string& moduleName);

// The notes of one pins.json text: {"module": name, "pins": {"0": text, "2-17": text, ...}};
// throws std::runtime_error when it is not of that form.
std::vector<std::string> parsePinNotes(const std::string& text, std::string& moduleName);

}  // namespace nalto::modhost
