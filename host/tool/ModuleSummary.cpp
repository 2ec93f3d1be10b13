/*
 * Gathers what a module library tells about itself and renders it as a text table or as JSON.
 * readModuleSummary loads the library, reads its module info and makes one instance only to read
 * each pin's description into a PinSummary. It then adds each pin's note from the built-in pin
 * notes. summaryText and summaryJson only read the finished ModuleSummary. The helpers in the
 * unnamed namespaces shape the table's cells.
 */
#include "ModuleSummary.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "PinNotes.h"
#include "nalto/host/HostInstance.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace {

// The block length the instance is made with; the instance is used here only to read pin
// descriptions.
constexpr int32_t kSummaryBufferLength = 16;

}  // namespace

// Text fields go through moduleText, so a null name yields "" and a null default or list text
// leaves the optional empty. Only list pins get their list text parsed into choices. Other pins
// keep their list text but never get choices.
PinSummary summarizePin(int32_t index, const PinDescription& description) {
  PinSummary pin;
  pin.index = index;
  pin.name = moduleText(description.name);
  pin.direction = description.direction;
  pin.dataType = description.dataType;
  pin.flags = description.flags;
  if (description.defaultText != nullptr) pin.defaultText = moduleText(description.defaultText);
  if (description.listText != nullptr) pin.listText = moduleText(description.listText);
  if (pin.isList()) pin.choices = parseListText(description.listText);
  return pin;
}

// When there are no choices but there is a list text, the raw text is shown as unreadable. A range
// reads "lowest to highest". Otherwise each choice shows as "label=value", or as the bare value
// when the label is the value's own digits: labels "Off"/0 and "3"/3 give "Off=0, 3".
std::string choicesText(const PinSummary& pin) {
  if (!pin.choices) return pin.listText ? "(unreadable: " + *pin.listText + ")" : "";
  if (pin.choices->isRange)
    return std::to_string(pin.choices->lowest) + " to " + std::to_string(pin.choices->highest);
  std::string text;
  for (const ListChoice& choice : pin.choices->choices) {
    if (!text.empty()) text += ", ";
    const std::string value = std::to_string(choice.value);
    text += choice.label == value ? value : choice.label + "=" + value;
  }
  return text;
}

namespace {

// The default text, followed by its choice's label when valueOf finds a value for it and that
// value's label differs from the text. For example, if valueOf yields 1 for "1" and the label of 1
// is "On", the cell reads "1 (On)". Ranges get no label.
std::string defaultCell(const PinSummary& pin) {
  if (!pin.defaultText) return "";
  std::string cell = *pin.defaultText;
  if (pin.choices && !pin.choices->isRange) {
    const auto value = pin.choices->valueOf(cell);
    if (value && pin.choices->labelOf(*value) != cell)
      cell += " (" + pin.choices->labelOf(*value) + ")";
  }
  return cell;
}

// Pads on the right only and never cuts text that is already wider than `width`.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Puts `indent` before every line after the first, so that a multi-line about text stays in its
// column. A trailing newline is dropped, and empty text gives "".
std::string indentedLines(const std::string& text, const std::string& indent) {
  std::string result;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    result += (first ? "" : "\n" + indent) + line;
    first = false;
  }
  return result;
}

}  // namespace

bool PinSummary::isStream() const { return dataType == DataStream; }
bool PinSummary::isMidi() const { return dataType == DataMidi; }
bool PinSummary::isList() const { return dataType == DataList; }

// Searches in three passes, stopping at the first hit. First it looks for the name with the wanted
// direction and data type, then the name with that direction and any type, and then the index
// written in decimal with any direction. A pin named "3" therefore wins over pin index 3. The
// pointer points into `pins` and lasts only as long as the vector is unchanged.
const PinSummary* ModuleSummary::findPin(const std::string& nameOrIndex, bool input,
                                         std::optional<int32_t> dataType) const {
  for (const PinSummary& pin : pins)
    if (pin.name == nameOrIndex && pin.isInput() == input &&
        (!dataType || pin.dataType == *dataType))
      return &pin;
  for (const PinSummary& pin : pins)
    if (pin.name == nameOrIndex && pin.isInput() == input) return &pin;
  for (const PinSummary& pin : pins)
    if (std::to_string(pin.index) == nameOrIndex) return &pin;
  return nullptr;
}

// Reads at most `limit` bytes, so a module's buffer without a terminating zero is not read past
// that limit.
std::string moduleText(const char* text, size_t limit) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, limit));
}

const char* dataTypeName(int32_t dataType) {
  switch (dataType) {
    case DataList:
      return "list";
    case DataMidi:
      return "MIDI";
    case DataOneByte:
      return "one byte";
    case DataStream:
      return "stream";
    case DataFourByte:
      return "four bytes";
    default:
      return "unknown";
  }
}

const char* directionName(int32_t direction) {
  return direction == DirectionIn ? "in" : direction == DirectionOut ? "out" : "?";
}

// Declaration order matters: `instance` is destroyed before `library`, so the library stays loaded
// while its instance exists. Notes are matched to pins by position. Notes beyond the last pin, and
// pins beyond the last note, are left as they are. pinNotes can throw std::runtime_error, which
// the caller catches.
std::optional<ModuleSummary> readModuleSummary(const std::string& path, std::string& error) {
  host::ModuleLibrary library(path);
  if (!library.loaded()) {
    error = library.error();
    return std::nullopt;
  }
  ModuleInfoRecord info{};
  if (!library.moduleInfo(info)) {
    error = path + ": getModuleProperties answers 0 for index 0";
    return std::nullopt;
  }
  ModuleSummary summary;
  summary.path = path;
  summary.name = moduleText(info.name);
  summary.identifier = moduleText(info.identifier);
  summary.aboutText = moduleText(info.aboutText);
  summary.sdkVersion = info.sdkVersion;
  host::HostInstance instance(library, kSummaryBufferLength);
  if (!instance.made()) {
    error = path + ": makeModule answers null";
    return std::nullopt;
  }
  for (int32_t i = 0; i < instance.describedPinCount(); ++i)
    summary.pins.push_back(summarizePin(i, instance.pin(i).description));
  const std::vector<std::string> notes = pinNotes(summary.name);
  for (size_t i = 0; i < notes.size() && i < summary.pins.size(); ++i)
    summary.pins[i].does = notes[i];
  return summary;
}

std::string summaryText(const ModuleSummary& summary) {
  std::ostringstream out;
  // Fourteen spaces match the width of the "  about       " label, so continuation lines line up
  // under the first.
  const std::string indent(14, ' ');
  out << summary.name << "\n";
  out << "  identifier  " << summary.identifier << "\n";
  out << "  about       " << indentedLines(summary.aboutText, indent) << "\n";
  out << "  sdk version " << summary.sdkVersion << "\n";
  out << "  library     " << summary.path << "\n\n";

  // The widths start at the header words' lengths ("name", "default"). The name column adds 2 for
  // the quotes around each name.
  size_t nameWidth = 4;
  size_t defaultWidth = 7;
  for (const PinSummary& pin : summary.pins) {
    nameWidth = std::max(nameWidth, pin.name.size() + 2);
    defaultWidth = std::max(defaultWidth, defaultCell(pin).size());
  }
  out << "  pin  " << padded("name", nameWidth) << "  dir  " << padded("type", 8) << "  "
      << padded("default", defaultWidth) << "  choices\n";
  for (const PinSummary& pin : summary.pins) {
    const std::string index = std::to_string(pin.index);
    // The index is right-aligned in three columns; an index of four or more digits simply pushes
    // the row right.
    std::string row = "  " + std::string(3 - std::min<size_t>(3, index.size()), ' ') + index +
                      "  " + padded("\"" + pin.name + "\"", nameWidth) + "  " +
                      padded(directionName(pin.direction), 3) + "  " +
                      padded(dataTypeName(pin.dataType), 8) + "  " +
                      padded(defaultCell(pin), defaultWidth) + "  " + choicesText(pin);
    // Removes the padding left by empty trailing cells. The row always holds its index digits, so
    // a non-space is always found.
    row.erase(row.find_last_not_of(' ') + 1);
    out << row << "\n";
    // Seven spaces put the note under the name column, after "  pin  ".
    if (!pin.does.empty()) out << "       " << pin.does << "\n";
  }
  return out.str();
}

nlohmann::json summaryJson(const ModuleSummary& summary) {
  nlohmann::json pins = nlohmann::json::array();
  for (const PinSummary& pin : summary.pins) {
    nlohmann::json entry = {{"index", pin.index},
                            {"name", pin.name},
                            {"direction", directionName(pin.direction)},
                            {"dataType", dataTypeName(pin.dataType)},
                            {"dataTypeCode", pin.dataType},
                            {"flags", pin.flags}};
    // "default" is always present, as null when the pin has none. "listText" and "does" appear
    // only when set.
    entry["default"] = pin.defaultText ? nlohmann::json(*pin.defaultText) : nlohmann::json();
    if (pin.listText) entry["listText"] = *pin.listText;
    if (!pin.does.empty()) entry["does"] = pin.does;
    if (pin.choices) {
      nlohmann::json choices = nlohmann::json::array();
      for (const ListChoice& choice : pin.choices->choices)
        choices.push_back({{"label", choice.label}, {"value", choice.value}});
      entry["choices"] = choices;
      // A range also carries its bounds, besides the choices array.
      if (pin.choices->isRange)
        entry["range"] = {{"lowest", pin.choices->lowest}, {"highest", pin.choices->highest}};
    }
    pins.push_back(entry);
  }
  return {{"library", summary.path},          {"name", summary.name},
          {"identifier", summary.identifier}, {"about", summary.aboutText},
          {"sdkVersion", summary.sdkVersion}, {"pins", pins}};
}

}  // namespace nalto::modhost
