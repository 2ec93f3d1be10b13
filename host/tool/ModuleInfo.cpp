/*
 * Formats a ModuleSummary two ways: as an aligned text table or as a JSON object. The text form
 * prints the module's texts, then one row per pin. Its column widths are measured from every pin
 * before any row is written, so all rows line up. A pin's description follows on its own line.
 */
#include "ModuleInfo.h"

#include <algorithm>
#include <sstream>

namespace nalto::modhost {

namespace {

// Gives an empty cell when there is no default. For a list whose choices are not a range, the
// default's label is appended when it differs from the default text, so "2" with the label "Saw"
// shows as "2 (Saw)".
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

// Never truncates; text already at or past the width comes back unchanged.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Lines after the first are indented so they line up under the value column. An empty text gives
// "".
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

std::string summaryText(const ModuleSummary& summary) {
  std::ostringstream out;
  const std::string indent(14, ' ');
  out << summary.name << "\n";
  out << "  identifier  " << summary.identifier << "\n";
  out << "  about       " << indentedLines(summary.aboutText, indent) << "\n";
  out << "  sdk version " << summary.sdkVersion << "\n";
  out << "  library     " << summary.path << "\n\n";

  // The minimum widths are the header words' lengths, "name" and "default". The name column adds 2
  // for the quotes placed around each name.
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
    // The index is right-aligned in 3 columns; a longer index pushes the rest of the row right.
    std::string row = "  " + std::string(3 - std::min<size_t>(3, index.size()), ' ') + index +
                      "  " + padded("\"" + pin.name + "\"", nameWidth) + "  " +
                      padded(directionName(pin.direction), 3) + "  " +
                      padded(dataTypeName(pin.dataType), 8) + "  " +
                      padded(defaultCell(pin), defaultWidth) + "  " + choicesText(pin);
    // Trailing spaces are stripped, such as when the choices text is empty. The row always starts
    // with "  ", so some character is always kept.
    row.erase(row.find_last_not_of(' ') + 1);
    out << row << "\n";
    // Seven spaces place the description under the name column, past "  pin  ".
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
    // A pin without a default gets a JSON null rather than no key.
    entry["default"] = pin.defaultText ? nlohmann::json(*pin.defaultText) : nlohmann::json();
    if (pin.listText) entry["listText"] = *pin.listText;
    if (!pin.does.empty()) entry["does"] = pin.does;
    if (pin.choices) {
      nlohmann::json choices = nlohmann::json::array();
      for (const ListChoice& choice : pin.choices->choices)
        choices.push_back({{"label", choice.label}, {"value", choice.value}});
      entry["choices"] = choices;
      // Range limits are written only for range choices, next to their choice list.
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
