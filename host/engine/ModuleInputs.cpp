/*
 * Reads the part of a patch that drives one module instance: list changes, stream signals, MIDI
 * events and pin statuses. Each entry is checked against the module's pin table and placed on the
 * sample clock through PatchTime. readModuleInputs runs one reader per key. Each reader resolves a
 * pin by name or index, refuses a pin given twice, and converts times with clock or eventClock.
 * The timed vectors are then stable-sorted, so entries at the same clock keep the patch's order.
 * Problems are reported through the failing entry's fail, which carries its path.
 */
#include "ModuleInputs.h"

#include <algorithm>
#include <cmath>

#include "PatchLimits.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

// The sample clock is a signed 32-bit count, and the last block plays whole.
constexpr int64_t kMostClock = INT32_MAX - 65536;

// Describes a pin for error text, e.g. pin 3 "Gate" is a stream input.
std::string pinText(const PinSummary& pin) {
  return "pin " + std::to_string(pin.index) + " \"" + pin.name + "\" is a " +
         dataTypeName(pin.dataType) + " " + (pin.isInput() ? "input" : "output");
}

// Only digits, and at most five of them, so std::stoul below can neither throw nor overflow on a
// key that passes.
bool isIndex(const std::string& key) {
  return !key.empty() && key.size() < 6 &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The pins a key names: every pin of that name or, where no pin has it, the pin of that index.
std::vector<const PinSummary*> pinsNamed(const ModuleSummary& module, const std::string& key) {
  // A name wins over an index: a pin named "2" is taken even when a pin of index 2 exists, and the
  // index is used only when no name matches and it is in range.
  std::vector<const PinSummary*> named;
  for (const PinSummary& pin : module.pins)
    if (pin.name == key) named.push_back(&pin);
  if (named.empty() && isIndex(key) && std::stoul(key) < module.pins.size())
    named.push_back(&module.pins[std::stoul(key)]);
  return named;
}

std::string inputsOfType(const ModuleSummary& module, int32_t dataType) {
  std::string names;
  for (const PinSummary& pin : module.pins)
    if (pin.isInput() && pin.dataType == dataType)
      names += (names.empty() ? "\"" : ", \"") + pin.name + "\"";
  return names.empty() ? "none" : names;
}

// The input pin of `dataType` that a key of "lists" or "streams" names.
const PinSummary& inputPin(const ModuleSummary& module, const std::string& key, int32_t dataType,
                           const JsonEntry& where) {
  const std::vector<const PinSummary*> named = pinsNamed(module, key);
  // Among pins sharing the name, the first input of the wanted type is taken, so a same-named
  // output or a pin of another type does not block it.
  for (const PinSummary* pin : named)
    if (pin->isInput() && pin->dataType == dataType) return *pin;
  const std::string wanted = std::string(dataTypeName(dataType)) + " input";
  // There are two reports: either no pin has that name or index, which lists the inputs of the
  // wanted type, or the first named pin exists but is not such an input.
  if (named.empty())
    where.fail("the module has no pin named or numbered \"" + key + "\" (its " + wanted +
               "s: " + inputsOfType(module, dataType) + ")");
  where.fail(pinText(*named.front()) + ", not a " + wanted);
}

std::string readKind(const JsonEntry& entry) {
  const std::string kind = entry.text();
  // "MIDI" in capitals matches dataTypeName's text, which the kind filter in statusPin compares
  // against.
  if (kind != "list" && kind != "stream" && kind != "MIDI")
    entry.fail("\"" + kind + "\" is no pin kind (list, stream or MIDI)");
  return kind;
}

// The pin a status goes to: "pin" is a name or an index, and "kind" tells apart inputs that share
// a name.
const PinSummary& statusPin(const ModuleSummary& module, const JsonEntry& status) {
  const JsonEntry pinEntry = status.at("pin");
  std::vector<const PinSummary*> named;
  // A numeric pin is an index checked against the pin count. A text is matched by name only and is
  // never read as an index.
  if (pinEntry.json().is_number()) {
    const auto index = pinEntry.integer(0, static_cast<int64_t>(module.pins.size()) - 1);
    named.push_back(&module.pins[static_cast<size_t>(index)]);
  } else {
    for (const PinSummary& pin : module.pins)
      if (pin.name == pinEntry.text()) named.push_back(&pin);
    if (named.empty()) pinEntry.fail("the module has no pin \"" + pinEntry.text() + "\"");
  }
  if (status.has("kind")) {
    const std::string kind = readKind(status.at("kind"));
    // Keeps only the pins whose type name equals the kind, so "stream" drops a list pin of the
    // same name.
    named.erase(
        std::remove_if(named.begin(), named.end(),
                       [&](const PinSummary* pin) { return dataTypeName(pin->dataType) != kind; }),
        named.end());
    if (named.empty()) status.at("kind").fail("no " + kind + " pin has that name");
  }
  std::vector<const PinSummary*> inputs;
  for (const PinSummary* pin : named)
    if (pin->isInput()) inputs.push_back(pin);
  // Output pins are refused, and a name shared by several inputs must be narrowed by "kind" or
  // replaced by an index.
  if (inputs.empty()) pinEntry.fail(pinText(*named.front()) + "; statuses go to input pins");
  if (inputs.size() > 1)
    pinEntry.fail("\"" + inputs.front()->name + "\" names " + std::to_string(inputs.size()) +
                  " input pins: give \"kind\" or the pin's index");
  return *inputs.front();
}

int16_t listValue(const PinSummary& pin, const JsonEntry& entry) {
  // Accepts a text label or a whole number. dump turns a number into its decimal text, so 1
  // becomes "1", which valueOf then matches among the choices.
  if (!entry.json().is_string() && !entry.json().is_number_integer())
    entry.fail("a choice must be a text or a whole number, not " + describeType(entry.json()));
  const std::string text =
      entry.json().is_string() ? entry.json().get<std::string>() : entry.json().dump();
  // A list pin whose list text could not be parsed has no choices, so no value given for it can be
  // checked.
  if (!pin.choices) entry.fail("\"" + pin.name + "\" has no readable list of choices");
  const auto chosen = pin.choices->valueOf(text);
  if (!chosen)
    entry.fail("\"" + text + "\" is none of the choices of \"" + pin.name + "\" (" +
               choicesText(pin) + ")");
  return *chosen;
}

// Each pin once: "Reset" and "18" may name the same pin.
void expectOnce(std::vector<int32_t>& seen, const PinSummary& pin, const JsonEntry& where) {
  // Duplicates are found by pin index, not by key.
  if (std::find(seen.begin(), seen.end(), pin.index) != seen.end())
    where.fail("pin " + std::to_string(pin.index) + " \"" + pin.name + "\" is given twice");
  seen.push_back(pin.index);
}

void readLists(const JsonEntry& lists, const ModuleSummary& module, const PatchTime& time,
               ModuleInputs& inputs) {
  std::vector<int32_t> seen;
  for (const auto& [key, value] : lists.members()) {
    const PinSummary& pin = inputPin(module, key, DataList, value);
    expectOnce(seen, pin, value);
    // A single choice applies from clock 0. An array holds [time, choice] pairs, and each time
    // must fall before the render's end.
    if (!value.json().is_array()) {
      inputs.lists.push_back({0, pin.index, listValue(pin, value)});
      continue;
    }
    if (value.json().empty()) value.fail("a list of changes needs at least one [time, choice]");
    for (const JsonEntry& change : value.items()) {
      const std::vector<JsonEntry> pair = change.pair();
      // Changes are added in the order given; readModuleInputs sorts them by clock afterwards.
      inputs.lists.push_back({time.eventClock(pair[0]), pin.index, listValue(pin, pair[1])});
    }
  }
}

// Point times use clock, not eventClock, so a point may lie at or after the render's end.
std::vector<std::pair<int64_t, float>> points(const JsonEntry& list, const PatchTime& time) {
  std::vector<std::pair<int64_t, float>> result;
  for (const JsonEntry& point : list.items()) {
    const std::vector<JsonEntry> pair = point.pair();
    result.emplace_back(time.clock(pair[0]), static_cast<float>(pair[1].number()));
  }
  if (result.empty()) list.fail("needs at least one [time, value] point");
  // A stable sort by time, so two points at the same sample keep their order, e.g. a jump written
  // as [100, 0], [100, 1].
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return result;
}

void readPulses(const JsonEntry& body, const PatchTime& time, StreamSignal& signal) {
  body.expectObject({"period", "duty", "high", "low", "start", "stop"});
  signal.kind = StreamSignal::Kind::Pulses;
  // The period is kept in samples with fractions (samples, not clock), so "1ms" at 44100 Hz gives
  // 44.1; a period under one sample is refused.
  signal.period = time.samples(body.at("period"));
  if (signal.period < 1.0) body.at("period").fail("a period of at least one sample");
  // duty must lie from 0 to 1, and fields that are not given keep StreamSignal's defaults.
  if (body.has("duty")) signal.duty = body.at("duty").number(0.0, 1.0);
  if (body.has("high")) signal.high = static_cast<float>(body.at("high").number());
  if (body.has("low")) signal.low = static_cast<float>(body.at("low").number());
  if (body.has("start")) signal.start = time.clock(body.at("start"));
  if (body.has("stop")) signal.stop = time.clock(body.at("stop"));
}

void readEdges(const JsonEntry& body, const PatchTime& time, StreamSignal& signal) {
  body.expectObject({"at", "low", "high"});
  signal.kind = StreamSignal::Kind::Edges;
  if (body.has("low")) signal.low = static_cast<float>(body.at("low").number());
  if (body.has("high")) signal.high = static_cast<float>(body.at("high").number());
  // Edge times are sorted, so they come in time order whatever order the patch lists them in.
  for (const JsonEntry& at : body.at("at").items()) signal.edges.push_back(time.clock(at));
  std::sort(signal.edges.begin(), signal.edges.end());
}

StreamSignal streamSignal(const JsonEntry& value, const PatchTime& time) {
  StreamSignal signal;
  // A bare number sets only the constant and leaves the rest of the signal at its defaults.
  if (value.json().is_number()) {
    signal.constant = value.number();
    return signal;
  }
  value.expectObject({"constant", "pulses", "steps", "ramp", "edges"});
  // The object must have exactly one member. With the five keys as the only ones allowed, the
  // final else below is "edges".
  if (value.json().size() != 1)
    value.fail("one of constant, pulses, steps, ramp or edges, not " +
               std::to_string(value.json().size()));
  const auto members = value.members();
  const auto& [kind, body] = members.front();
  if (kind == "constant") {
    signal.constant = body.number();
  } else if (kind == "pulses") {
    readPulses(body, time, signal);
  } else if (kind == "steps" || kind == "ramp") {
    signal.kind = kind == "steps" ? StreamSignal::Kind::Steps : StreamSignal::Kind::Ramp;
    signal.points = points(body, time);
  } else {
    readEdges(body, time, signal);
  }
  return signal;
}

void readStreams(const JsonEntry& streams, const ModuleSummary& module, const PatchTime& time,
                 ModuleInputs& inputs) {
  std::vector<int32_t> seen;
  for (const auto& [key, value] : streams.members()) {
    const PinSummary& pin = inputPin(module, key, DataStream, value);
    expectOnce(seen, pin, value);
    // Streams are stored by pin index in key order and are not sorted by time.
    inputs.streams.emplace_back(pin.index, streamSignal(value, time));
  }
}

int32_t midiMessage(const JsonEntry& event) {
  event.expectObject({"at", "noteOn", "noteOff", "velocity", "channel", "bytes"});
  // Each has is a bool, summed here to count how many kinds were given.
  const int kinds = event.has("noteOn") + event.has("noteOff") + event.has("bytes");
  if (kinds != 1) event.fail("a MIDI event has exactly one of noteOn, noteOff or bytes");
  if (event.has("bytes")) {
    if (event.has("channel") || event.has("velocity"))
      event.fail("raw bytes carry their own channel and velocity");
    const std::vector<JsonEntry> bytes = event.at("bytes").items();
    if (bytes.empty() || bytes.size() > 3) event.at("bytes").fail("one to three bytes");
    // For raw bytes, the first is a status from 128 to 255 in the low byte, then data bytes from 0
    // to 127 at bits 8 and 16; e.g. [176, 7, 100] gives 0x6407B0.
    int32_t message = static_cast<int32_t>(bytes[0].integer(128, 255));
    for (size_t i = 1; i < bytes.size(); ++i)
      message |= static_cast<int32_t>(bytes[i].integer(0, 127)) << (8 * i);
    return message;
  }
  const auto channel =
      static_cast<int32_t>(event.has("channel") ? event.at("channel").integer(1, 16) - 1 : 0);
  if (event.has("noteOff")) {  // a note ends with a note-on of velocity 0
    if (event.has("velocity")) event.at("velocity").fail("a note off has no velocity");
    // e.g. noteOff 60 on channel 2 packs 0x91 | 60 << 8 = 0x3C91, a note-on with velocity 0, which
    // isNoteEnd recognises.
    return (0x90 | channel) | static_cast<int32_t>(event.at("noteOff").integer(0, 127)) << 8;
  }
  // Velocity runs from 1 to 127 because 0 would end the note; the default is 100.
  const auto velocity = event.has("velocity") ? event.at("velocity").integer(1, 127) : 100;
  return (0x90 | channel) | static_cast<int32_t>(event.at("noteOn").integer(0, 127)) << 8 |
         static_cast<int32_t>(velocity) << 16;
}

void readMidi(const JsonEntry& midi, const ModuleSummary& module, const PatchTime& time,
              ModuleInputs& inputs) {
  // MIDI events go to the module as a whole, not to a named pin, so it is enough that some MIDI
  // input exists.
  const bool hasMidiInput =
      std::any_of(module.pins.begin(), module.pins.end(),
                  [](const PinSummary& p) { return p.isMidi() && p.isInput(); });
  if (!hasMidiInput) midi.fail("\"" + module.name + "\" has no MIDI input");
  for (const JsonEntry& event : midi.items())
    inputs.midi.push_back({time.eventClock(event.at("at")), midiMessage(event)});
}

void readStatuses(const JsonEntry& statuses, const ModuleSummary& module, const PatchTime& time,
                  ModuleInputs& inputs) {
  for (const JsonEntry& status : statuses.items()) {
    status.expectObject({"at", "pin", "kind", "status"});
    const PinSummary& pin = statusPin(module, status);
    // The status runs from 0 to 2, the values describeStatus names static, one-off and running.
    inputs.statuses.push_back({time.eventClock(status.at("at")), pin.index,
                               static_cast<int32_t>(status.at("status").integer(0, 2))});
  }
}

// Tells whether a time was given as a plain sample count (a number, a bare numeric text or "smp"),
// so clock can refuse fractions there while it rounds seconds and milliseconds.
bool givenInSamples(const JsonEntry& entry) {
  if (entry.json().is_number()) return true;
  const std::string text = entry.json().get<std::string>();
  const size_t unit = text.find_first_not_of("+-.0123456789eE");
  // e.g. "10.5" and "10.5smp" count as samples, while "10.5ms" does not.
  return unit == std::string::npos || text.compare(unit, std::string::npos, "smp") == 0;
}

}  // namespace

double PatchTime::samples(const JsonEntry& entry) const {
  double samples = 0.0;
  // Numbers are samples. For a text, stod reports how many characters the number used, and the
  // rest is the unit: "1.5s" at 48000 Hz gives 72000 and "250ms" gives 12000.
  if (entry.json().is_number()) {
    samples = entry.number();
  } else if (entry.json().is_string()) {
    const std::string text = entry.text();
    size_t used = 0;
    double number = 0.0;
    try {
      number = std::stod(text, &used);
    } catch (const std::exception&) {
      entry.fail("\"" + text + "\" is not a time (samples, or a text like \"1.5s\" or \"250ms\")");
    }
    const std::string unit = text.substr(used);
    if (unit == "s")
      samples = number * sampleRate;
    else if (unit == "ms")
      samples = number * sampleRate / 1000.0;
    else if (unit == "smp" || unit.empty())
      samples = number;
    else
      entry.fail("unknown time unit \"" + unit + "\" in \"" + text + "\" (use s, ms or smp)");
  } else {
    entry.fail("a time must be a number of samples or a text like \"1.5s\", not " +
               describeType(entry.json()));
  }
  // Refuses negatives, NaN and infinity, and anything past kMostClock, which leaves room below
  // INT32_MAX for one last block of up to 65536 samples.
  if (!std::isfinite(samples) || samples < 0.0) entry.fail("a time must be 0 or later");
  if (samples > static_cast<double>(kMostClock))
    entry.fail("a time past sample " + std::to_string(kMostClock) +
               " is beyond the host's 32-bit sample clock");
  return samples;
}

// A count of samples is whole; a time in seconds or milliseconds falls on the nearest sample.
int64_t PatchTime::clock(const JsonEntry& entry) const {
  const double at = samples(entry);
  // e.g. at 48000 Hz "0.01ms" is 0.48 and rounds to 0, while the number 10.5 is refused.
  if (std::floor(at) != at && givenInSamples(entry))
    entry.fail("a sample count must be whole, not " + entry.json().dump() +
               " (a time like \"2.5ms\" falls on the nearest sample)");
  return std::llround(at);
}

int64_t PatchTime::eventClock(const JsonEntry& entry) const {
  const int64_t at = clock(entry);
  // e.g. with a length of 48000 samples, 47999 is the last accepted event clock and 48000 fails.
  if (at >= length)
    entry.fail("sample " + std::to_string(at) + " lies at or after the end of the render (" +
               std::to_string(length) + " samples)");
  return at;
}

size_t ModuleInputs::eventCount() const {
  size_t count = lists.size() + midi.size() + statuses.size();
  // Constant and pulse signals add nothing; steps and ramps count their points, and edge signals
  // count their edges.
  for (const auto& [pin, signal] : streams) count += signal.points.size() + signal.edges.size();
  return count;
}

void checkEventCount(size_t events, const std::string& path) {
  // An empty path stands for the patch's top level, so the message then needs no prefix.
  if (events <= kMostEvents) return;
  const std::string what = std::to_string(events) +
                           " events (list changes, MIDI, statuses, stream points and edges, host "
                           "changes); a patch holds at most " +
                           std::to_string(kMostEvents);
  throw PatchError(path.empty() ? what : path + ": " + what);
}

const std::vector<std::string>& moduleInputKeys() {
  // Built once; patchKeys in Patch.cpp appends these so a patch's top level may carry module
  // inputs.
  static const std::vector<std::string> keys = {"lists", "streams", "midi", "statuses"};
  return keys;
}

ModuleInputs readModuleInputs(const json& object, const ModuleSummary& module,
                              const std::string& path, const PatchTime& time) {
  const JsonEntry entry(object, path);
  ModuleInputs inputs;
  // The reading order decides which error is reported first when several entries are bad.
  if (entry.has("lists")) readLists(entry.at("lists"), module, time, inputs);
  if (entry.has("streams")) readStreams(entry.at("streams"), module, time, inputs);
  if (entry.has("midi")) readMidi(entry.at("midi"), module, time, inputs);
  if (entry.has("statuses")) readStatuses(entry.at("statuses"), module, time, inputs);
  // Stable sorts keep the patch's order among events at the same clock; streams are left as read.
  auto byClock = [](const auto& a, const auto& b) { return a.clock < b.clock; };
  std::stable_sort(inputs.lists.begin(), inputs.lists.end(), byClock);
  std::stable_sort(inputs.midi.begin(), inputs.midi.end(), byClock);
  std::stable_sort(inputs.statuses.begin(), inputs.statuses.end(), byClock);
  return inputs;
}

}  // namespace nalto::modhost
