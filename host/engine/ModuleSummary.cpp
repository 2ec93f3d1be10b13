/*
 * Builds a ModuleSummary from a loaded module library. readModuleSummary reads the information
 * record, then makes a short-lived instance to read each pin description. summarizePin converts
 * each description, copying its texts with a length cap and parsing the choices of list pins. The
 * summary then holds the library's shared pointer, so the library stays loaded while the summary
 * is in use.
 */
#include "ModuleSummary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "nalto/host/HostInstance.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace {

// The buffer length given to the temporary instance, which exists only to read the pin table.
constexpr int32_t kSummaryBufferLength = 16;

}  // namespace

PinSummary summarizePin(int32_t index, const PinDescription& description) {
  PinSummary pin;
  pin.index = index;
  pin.name = moduleText(description.name);
  pin.direction = description.direction;
  pin.dataType = description.dataType;
  pin.flags = description.flags;
  if (description.defaultText != nullptr) pin.defaultText = moduleText(description.defaultText);
  if (description.listText != nullptr) pin.listText = moduleText(description.listText);
  // Only list pins are parsed. When the text cannot be read, choices stays empty and choicesText
  // shows the raw text instead.
  if (pin.isList()) pin.choices = parseListText(description.listText);
  return pin;
}

std::string choicesText(const PinSummary& pin) {
  if (!pin.choices) return pin.listText ? "(unreadable: " + *pin.listText + ")" : "";
  if (pin.choices->isRange)
    return std::to_string(pin.choices->lowest) + " to " + std::to_string(pin.choices->highest);
  std::string text;
  for (const ListChoice& choice : pin.choices->choices) {
    if (!text.empty()) text += ", ";
    const std::string value = std::to_string(choice.value);
    // A label equal to its value's decimal text is shown once, as "12" rather than "12=12".
    text += choice.label == value ? value : choice.label + "=" + value;
  }
  return text;
}

bool PinSummary::isStream() const { return dataType == DataStream; }
bool PinSummary::isMidi() const { return dataType == DataMidi; }
bool PinSummary::isList() const { return dataType == DataList; }

const PinSummary* ModuleSummary::findPin(const std::string& nameOrIndex, bool input,
                                         std::optional<int32_t> dataType) const {
  // Three passes in order: name, direction and type; then name and direction with any type; then
  // the decimal index with any direction. So "0" picks a pin named "0" before the pin of index 0.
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

std::string moduleText(const char* text, size_t limit) {
  if (text == nullptr) return {};
  // strnlen stops at the limit, so a text with no terminator within the limit (65536 bytes by
  // default) is cut there.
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

std::optional<ModuleSummary> readModuleSummary(std::shared_ptr<const host::ModuleLibrary> library,
                                               std::string& error) {
  // path refers into the library, which is moved into the summary only at the end, after every use
  // of path.
  const std::string& path = library->path();
  if (!library->loaded()) {
    error = library->error();
    return std::nullopt;
  }
  ModuleInfoRecord info{};
  if (!library->moduleInfo(info)) {
    error = path + ": getModuleProperties answers 0 for index 0";
    return std::nullopt;
  }
  ModuleSummary summary;
  summary.path = path;
  summary.name = moduleText(info.name);
  summary.identifier = moduleText(info.identifier);
  summary.aboutText = moduleText(info.aboutText);
  summary.sdkVersion = info.sdkVersion;
  {
    // The instance lives only in this block and is gone before the library is handed to the
    // summary.
    host::HostInstance instance(*library, kSummaryBufferLength);
    if (!instance.made()) {
      error = path + ": makeModule answers null";
      return std::nullopt;
    }
    for (int32_t i = 0; i < instance.describedPinCount(); ++i)
      summary.pins.push_back(summarizePin(i, instance.pin(i).description));
  }
  summary.library = std::move(library);
  return summary;
}

}  // namespace nalto::modhost
