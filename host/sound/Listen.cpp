/*
 * Reads a patch's "listen" list into ListenSource values and checks every named pin against the
 * rack. A notes entry must name a MIDI output, while a click, accent, pitch or gate must name a
 * stream output, and an input is refused wherever an output is asked for. pinNamed resolves each
 * pin: a bare name or index for a single unnamed module, otherwise an [instance, pin] pair.
 * Without "listen", defaultListen picks sources from pin names instead. Both paths end in spread,
 * which pans every source that has no pan of its own.
 */
#include "Listen.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "JsonEntry.h"
#include "PatchLimits.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

// A rack of one instance with an empty name is treated as a bare module, so its pins are named
// without an instance.
bool isSingleModule(const Rack& rack) {
  return rack.instances.size() == 1 && rack.instances.front().name.empty();
}

// Indexes without checks; its callers here pass only pins that pinNamed has already resolved.
const PinSummary& pinOf(const Rack& rack, const RackPin& pin) {
  return rack.instances[static_cast<size_t>(pin.instance)]
      .module.pins[static_cast<size_t>(pin.pin)];
}

// In messages, a single module's pin shows just its name, and a rack's pin uses rack.pinText.
std::string quotedPin(const Rack& rack, const RackPin& pin) {
  return "\"" + (isSingleModule(rack) ? pinOf(rack, pin).name : rack.pinText(pin)) + "\"";
}

// Exact-name linear search: with duplicate names the first instance wins, and no match fails the
// entry.
int32_t instanceNamed(const Rack& rack, const JsonEntry& entry) {
  const std::string name = entry.text();
  for (size_t i = 0; i < rack.instances.size(); ++i)
    if (rack.instances[i].name == name) return static_cast<int32_t>(i);
  entry.fail("the rack has no instance \"" + name + "\"");
}

// An output named by its name or index; an input of that name is refused as such.
int32_t outputNamed(const RackInstance& instance, const JsonEntry& entry) {
  const std::vector<PinSummary>& pins = instance.module.pins;
  // An index must lie in 0 to pins.size() - 1; with three pins, 0, 1 and 2 are accepted.
  if (entry.json().is_number()) {
    const auto index =
        static_cast<int32_t>(entry.integer(0, static_cast<int64_t>(pins.size()) - 1));
    if (pins[static_cast<size_t>(index)].isInput())
      entry.fail("pin " + std::to_string(index) + " (\"" + pins[static_cast<size_t>(index)].name +
                 "\") is an input; only outputs are heard");
    return index;
  }
  const std::string name = entry.text();
  // Set when a matching pin is an input, so the message can tell "is an input" apart from "has no
  // output".
  bool input = false;
  for (const PinSummary& pin : pins) {
    if (pin.name != name) continue;
    // The first output of that name wins, even if an input of the same name comes before it.
    if (!pin.isInput()) return pin.index;
    input = true;
  }
  entry.fail(input ? "\"" + name + "\" is an input; only outputs are heard"
                   : instance.module.name + " has no output \"" + name + "\"");
}

RackPin pinNamed(const Rack& rack, const JsonEntry& entry) {
  // A single module is always instance 0.
  if (isSingleModule(rack)) return {0, outputNamed(rack.instances.front(), entry)};
  if (!entry.json().is_array())
    entry.fail("a rack's pin is [instance, pin], not " + describeType(entry.json()));
  const std::vector<JsonEntry> parts = entry.pair();
  // parts[0] names the instance and parts[1] names its output, the same way a single module's pin
  // is named.
  const int32_t instance = instanceNamed(rack, parts[0]);
  return {instance, outputNamed(rack.instances[static_cast<size_t>(instance)], parts[1])};
}

RackPin streamPin(const Rack& rack, const JsonEntry& entry, const std::string& role) {
  const RackPin pin = pinNamed(rack, entry);
  const PinSummary& summary = pinOf(rack, pin);
  // `role` only words the message, e.g. "a gate follows a stream output".
  if (!summary.isStream())
    entry.fail(quotedPin(rack, pin) + " is a " + dataTypeName(summary.dataType) + " pin; " + role +
               " follows a stream output");
  return pin;
}

RackPin midiPin(const Rack& rack, const JsonEntry& entry) {
  const RackPin pin = pinNamed(rack, entry);
  const PinSummary& summary = pinOf(rack, pin);
  if (!summary.isMidi())
    entry.fail(quotedPin(rack, pin) + " is a " + dataTypeName(summary.dataType) +
               " pin; notes come from a MIDI output");
  return pin;
}

PitchScale pitchScale(const JsonEntry& entry) {
  const std::string scale = entry.text();
  if (scale == "tenth-per-semitone") return PitchScale::tenthPerSemitone;
  if (scale == "volt-per-octave") return PitchScale::voltPerOctave;
  entry.fail("\"" + scale + "\" is neither \"tenth-per-semitone\" nor \"volt-per-octave\"");
}

ListenSource readSource(const JsonEntry& entry, const Rack& rack) {
  if (!entry.json().is_object()) entry.fail("must be an object, not " + describeType(entry.json()));
  // Exactly one of the three keys decides the kind; two of them, or none, fail the entry.
  const int named = static_cast<int>(entry.has("notes")) + static_cast<int>(entry.has("click")) +
                    static_cast<int>(entry.has("pitch"));
  if (named != 1) entry.fail("names one output as \"notes\", \"click\" or \"pitch\"");
  // Kind notes and pin {0, 0} are placeholders: each branch below sets the pin, and the click and
  // pitch branches also set the kind.
  ListenSource source{ListenKind::notes, {0, 0}, {}, {}};
  if (entry.has("notes")) {
    // Each kind hands expectObject its own list of keys, so "accent" belongs only to clicks and
    // "gate", "scale" and "base" only to pitches.
    entry.expectObject({"notes", "pan", "level"});
    source.pin = midiPin(rack, entry.at("notes"));
  } else if (entry.has("click")) {
    entry.expectObject({"click", "accent", "pan", "level"});
    source.kind = ListenKind::click;
    source.pin = streamPin(rack, entry.at("click"), "a click");
    if (entry.has("accent")) source.accent = streamPin(rack, entry.at("accent"), "an accent");
  } else {
    entry.expectObject({"pitch", "gate", "scale", "base", "pan", "level"});
    source.kind = ListenKind::pitch;
    source.pin = streamPin(rack, entry.at("pitch"), "a pitch");
    if (entry.has("gate")) source.gate = streamPin(rack, entry.at("gate"), "a gate");
    if (entry.has("scale")) source.scale = pitchScale(entry.at("scale"));
    // "base" is a MIDI note number in 0 to 127 and may be fractional.
    if (entry.has("base")) source.base = entry.at("base").number(0.0, 127.0);
  }
  // Pan runs from -1 (left) to 1 (right) and level from 0 to 1, both for every kind.
  if (entry.has("pan")) source.pan = entry.at("pan").number(-1.0, 1.0);
  if (entry.has("level")) source.level = entry.at("level").number(0.0, 1.0);
  return source;
}

// A little placement: sources spread from 0.4 left to 0.4 right in their order.
double spreadPan(size_t index, size_t count) {
  // With no sources or one source, the pan is the centre.
  if (count < 2) return 0.0;
  // With three sources the pans are -0.4, 0.0 and 0.4; with five, they step by 0.2 from -0.4.
  return -0.4 + 0.8 * static_cast<double>(index) / static_cast<double>(count - 1);
}

// The spacing counts every source, so an explicit pan keeps its slot: with three sources and the
// middle one given 1.0, the others still get -0.4 and 0.4.
void spread(std::vector<ListenSource>& sources, const std::vector<bool>& panGiven) {
  for (size_t i = 0; i < sources.size(); ++i)
    if (!panGiven[i]) sources[i].pan = spreadPan(i, sources.size());
}

}  // namespace

// Example: with base 60, a tenth-per-semitone value of 0.3 gives 63, and a volt-per-octave value
// of 0.5 gives 66.
double ListenSource::noteOf(float value) const {
  const double perSemitone = scale == PitchScale::tenthPerSemitone ? 10.0 : 12.0;
  return base + static_cast<double>(value) * perSemitone;
}

std::vector<ListenSource> parseListen(const json& root, const Rack& rack) {
  // The root entry's empty path makes messages start at "listen".
  const JsonEntry top(root, "");
  if (!top.has("listen")) return defaultListen(rack);
  std::vector<ListenSource> sources;
  std::vector<bool> panGiven;
  const std::vector<JsonEntry> entries = top.at("listen").items();
  // The count is checked before any entry is read.
  if (entries.size() > kMostListened)
    top.at("listen").fail(std::to_string(entries.size()) +
                          " entries; a render listens to at most " + std::to_string(kMostListened) +
                          " outputs");
  for (const JsonEntry& entry : entries) {
    sources.push_back(readSource(entry, rack));
    // Recorded apart from the source, because a pan left at its default 0.0 cannot be told from an
    // explicit 0.0.
    panGiven.push_back(entry.has("pan"));
  }
  spread(sources, panGiven);
  return sources;
}

std::vector<ListenSource> defaultListen(const Rack& rack) {
  std::vector<ListenSource> sources;
  for (size_t i = 0; i < rack.instances.size(); ++i) {
    const auto instance = static_cast<int32_t>(i);
    const std::vector<PinSummary>& pins = rack.instances[i].module.pins;
    // If several stream outputs are named "Bar Start", the last one in pin order becomes the
    // accent.
    std::optional<RackPin> barStart;
    for (const PinSummary& pin : pins)
      if (!pin.isInput() && pin.isStream() && pin.name == "Bar Start")
        barStart = RackPin{instance, pin.index};
    for (const PinSummary& pin : pins) {
      if (pin.isInput()) continue;
      // A MIDI output becomes a notes source at full level.
      if (pin.isMidi()) sources.push_back({ListenKind::notes, {instance, pin.index}, {}, {}});
      // Only a stream output whose name contains "Pulse" anywhere becomes a click.
      if (!pin.isStream() || pin.name.find("Pulse") == std::string::npos) continue;
      // Accented by this same instance's "Bar Start" when there is one; otherwise the click has no
      // accent.
      ListenSource click{ListenKind::click, {instance, pin.index}, barStart, {}};
      click.level = 0.3;  // well beneath the notes, so that a chord's arpeggio leads
      sources.push_back(click);
    }
  }
  // No default source has a pan of its own, so every one of them is spread.
  spread(sources, std::vector<bool>(sources.size(), false));
  return sources;
}

}  // namespace nalto::modhost
