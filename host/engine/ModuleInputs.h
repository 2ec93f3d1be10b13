// What the host feeds one module instance, as a patch states it: list values, stream signals,
// MIDI in and pin statuses, each placed in time by sample clock. The reader takes one JSON object
// with the keys "lists", "streams", "midi" and "statuses" (a patch's top level, or one module of
// several) and checks every entry against the module's pins.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "JsonEntry.h"
#include "ModuleSummary.h"
#include "StreamSignal.h"

namespace nalto::modhost {

struct TimedListValue {
  int64_t clock;
  int32_t pin;
  int16_t value;
};

struct TimedMidi {
  int64_t clock;
  int32_t message;  // packed: status, first and second data byte
};

struct TimedStatus {
  int64_t clock;
  int32_t pin;
  int32_t status;
};

// What the host feeds one module instance, each kind in time order.
struct ModuleInputs {
  std::vector<std::pair<int32_t, StreamSignal>> streams;  // by input pin
  std::vector<TimedListValue> lists;
  std::vector<TimedMidi> midi;
  std::vector<TimedStatus> statuses;

  // List changes, MIDI messages, statuses, and the stream signals' points and edges.
  size_t eventCount() const;
};

// The render's time frame: sample rate and length, for reading times.
struct PatchTime {
  double sampleRate = 48000.0;
  int64_t length = 48000;

  // A time in samples, fractions kept: a number of samples, or a text with "s", "ms" or "smp"
  // after the number.
  double samples(const JsonEntry& entry) const;
  int64_t clock(const JsonEntry& entry) const;       // rounded to a sample, 0 or later
  int64_t eventClock(const JsonEntry& entry) const;  // a clock before the end of the render
};

// Refuses a patch of more than kMostEvents events (ModuleInputs::eventCount and the host's
// changes of every instance together); `path` names its entry.
void checkEventCount(size_t events, const std::string& path);

// The keys readModuleInputs reads from its object.
const std::vector<std::string>& moduleInputKeys();

// Reads `object`'s lists, streams, midi and statuses for `module`; `path` is the object's JSON
// path ("" for a patch's top level) that errors start with. Throws PatchError.
ModuleInputs readModuleInputs(const nlohmann::json& object, const ModuleSummary& module,
                              const std::string& path, const PatchTime& time);

}  // namespace nalto::modhost
