/*
 * Reads the pin notes built into the program: JSON texts that each name a module and map pin
 * indices, or ranges such as "2-17", to one line. pinNotes parses each built-in text in turn until
 * one names the wanted module. Any malformed text it reaches first throws std::runtime_error
 * through fail.
 */
#include "PinNotes.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace nalto::modhost {

// The texts of every module's pins.json, built in by CMake; the list ends with null.
extern const char* const kPinNotesFiles[];

namespace {

// Indices must lie in 0..4095, which bounds how far a note's index can grow the result vector.
constexpr int32_t kMostPins = 4096;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("pins.json: " + what); }

// The whole text must be a number. "2x" stops after one character, and "" or an out-of-range
// number makes stoi throw; all of these fail, as do negative numbers and numbers of 4096 or more.
int32_t pinIndex(const std::string& text) {
  size_t used = 0;
  int32_t index = -1;
  try {
    index = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || index < 0 || index >= kMostPins)
    fail("\"" + text + "\" is no pin index");
  return index;
}

}  // namespace

std::vector<std::string> parsePinNotes(const std::string& text, std::string& moduleName) {
  // Parsing without exceptions turns JSON that cannot be parsed into a discarded value, which is
  // not an object and so reaches fail.
  const nlohmann::json notes = nlohmann::json::parse(text, nullptr, false);
  if (!notes.is_object() || !notes.contains("module") || !notes["module"].is_string() ||
      !notes.contains("pins") || !notes["pins"].is_object())
    fail("needs {\"module\": name, \"pins\": {index: text}}");
  moduleName = notes["module"].get<std::string>();
  std::vector<std::string> lines;
  for (const auto& [key, line] : notes["pins"].items()) {
    if (!line.is_string()) fail(key + ": must be a text");
    const size_t dash = key.find('-');
    const int32_t first = pinIndex(key.substr(0, dash));
    // "5" gives 5..5, and "2-17" gives 2..17. "-3" fails on its empty first part, and "5-" fails
    // on its empty second part.
    const int32_t last = dash == std::string::npos ? first : pinIndex(key.substr(dash + 1));
    if (last < first) fail(key + ": the range runs backwards");
    // Indices without a note stay "". Where keys overlap, the key that items() yields later
    // overwrites the earlier one.
    if (lines.size() <= static_cast<size_t>(last)) lines.resize(static_cast<size_t>(last) + 1);
    for (int32_t i = first; i <= last; ++i) lines[static_cast<size_t>(i)] = line.get<std::string>();
  }
  return lines;
}

// The first text whose module name matches wins. An unknown name parses every built-in text and
// returns an empty vector.
std::vector<std::string> pinNotes(const std::string& moduleName) {
  for (const char* const* file = kPinNotesFiles; *file != nullptr; ++file) {
    std::string name;
    std::vector<std::string> lines = parsePinNotes(*file, name);
    if (name == moduleName) return lines;
  }
  return {};
}

}  // namespace nalto::modhost
