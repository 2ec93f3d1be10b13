/*
 * Turns a rack patch's JSON into a Rack: settings, named instances each bound to a loaded module,
 * and wires between instance pins. parseRack checks the top-level keys, parses the remaining
 * settings as a module-less patch, reads the instances in order so each can be checked against
 * those before it, then resolves every wire end against the finished instance list. The rack then
 * goes through rackOrder and is refused if any wired input also has a stream signal of its own.
 * Refusals are std::runtime_error naming the JSON place, e.g. "rack[2] (lfo)" or "wires[0]".
 */
#include "RackPatch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Top-level keys besides rack and wires that parseRack accepts; they go on to parsePatch as the
// rack's settings.
const char* const kRenderKeys[] = {"title", "sampleRate", "length",   "blockSize",
                                   "calls", "host",       "midiFile", "csv"};
// The keys an instance entry may have; name and module are taken here, the rest go to parsePatch.
const char* const kInstanceKeys[] = {"name", "module", "lists", "streams", "midi", "statuses"};

template <size_t N>
bool oneOf(const std::string& key, const char* const (&keys)[N]) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// "Reset (stream)" → kind "stream" and name "Reset"; a plain name has no kind.
std::pair<std::string, std::string> nameAndKind(const std::string& text) {
  // The suffix must be shorter than the text, so " (list)" alone stays a plain name; kinds are
  // tried in this order and the first match wins.
  for (const char* kind : {"list", "stream", "MIDI"}) {
    const std::string suffix = std::string(" (") + kind + ")";
    if (text.size() > suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return {text.substr(0, text.size() - suffix.size()), kind};
  }
  return {text, ""};
}

std::string pinChoices(const std::vector<const PinSummary*>& pins) {
  // Lists each candidate both by name with its kind and by index, joined with " or ", e.g. "Reset
  // (stream)" or 3 or "Reset (MIDI)" or 7.
  std::string text;
  for (const PinSummary* pin : pins)
    text += std::string(text.empty() ? "" : " or ") + "\"" + pin->name + " (" +
            dataTypeName(pin->dataType) + ")\" or " + std::to_string(pin->index);
  return text;
}

// The pin a wire end names; where a name is shared, the one of the wanted direction.
int32_t wirePin(const RackInstance& instance, const json& reference, bool wantInput,
                const std::string& where) {
  const std::vector<PinSummary>& pins = instance.module.pins;
  // An integer is an index into the module's pin list, checked against its size; no direction
  // check applies to it.
  if (reference.is_number_integer()) {
    const auto index = reference.get<int64_t>();
    if (index < 0 || index >= static_cast<int64_t>(pins.size()))
      fail(where + ": " + instance.module.name + " has no pin " + std::to_string(index));
    return static_cast<int32_t>(index);
  }
  if (!reference.is_string()) fail(where + ": a pin is a name or an index");
  const auto [name, kind] = nameAndKind(reference.get<std::string>());
  std::vector<const PinSummary*> named;
  // A kind suffix narrows the match to pins of that data type; without one every pin with the name
  // matches.
  for (const PinSummary& pin : pins)
    if (pin.name == name && (kind.empty() || kind == dataTypeName(pin.dataType)))
      named.push_back(&pin);
  if (named.empty())
    fail(where + ": " + instance.module.name + " (\"" + instance.name + "\") has no pin \"" +
         reference.get<std::string>() + "\"");
  // A shared name is settled by direction only if exactly one candidate faces the wanted way;
  // otherwise the message lists every candidate in a form that picks one.
  if (named.size() > 1) {
    std::vector<const PinSummary*> facing;
    for (const PinSummary* pin : named)
      if (pin->isInput() == wantInput) facing.push_back(pin);
    if (facing.size() == 1) return facing.front()->index;
    fail(where + ": \"" + name + "\" names " + std::to_string(named.size()) + " pins of " +
         instance.module.name + "; say " + pinChoices(named));
  }
  return named.front()->index;
}

RackPin wireEnd(const Rack& rack, const json& end, bool wantInput, const std::string& where) {
  // Returns the instance's position in rack.instances and its pin index, so the instance must
  // already be read; wires are resolved only after all instances.
  if (!end.is_array() || end.size() != 2 || !end[0].is_string())
    fail(where + ": a wire end is [instance, pin]");
  const std::string name = end[0].get<std::string>();
  // Names are unique because readInstance refuses repeats, so the first match is the only one.
  const auto found = std::find_if(rack.instances.begin(), rack.instances.end(),
                                  [&](const RackInstance& i) { return i.name == name; });
  if (found == rack.instances.end()) fail(where + ": the rack has no instance \"" + name + "\"");
  return {static_cast<int32_t>(found - rack.instances.begin()),
          wirePin(*found, end[1], wantInput, where)};
}

RackInstance readInstance(const json& entry, const Rack& rack, const std::string& patchFolder,
                          const std::string& where) {
  if (!entry.is_object()) fail(where + ": an instance is an object with a name and a module");
  for (const auto& [key, value] : entry.items())
    if (!oneOf(key, kInstanceKeys))
      fail(where + ": unknown key \"" + key +
           "\" (an instance has name, module, lists, streams, "
           "midi and statuses)");
  // The name must be a non-empty string; the module may be any string.
  if (!entry.contains("name") || !entry.at("name").is_string() ||
      entry.at("name").get<std::string>().empty())
    fail(where + ": every instance needs a name");
  if (!entry.contains("module") || !entry.at("module").is_string())
    fail(where + ": every instance needs a module (a library path or a module's name)");
  RackInstance instance;
  instance.name = entry.at("name").get<std::string>();
  const std::string named = where + " (" + instance.name + ")";
  // Checked against the instances read so far, which is why readInstance is given the rack under
  // construction.
  for (const RackInstance& earlier : rack.instances)
    if (earlier.name == instance.name) fail(named + ": the name is already taken");
  const std::string module = entry.at("module").get<std::string>();
  std::string error;
  // The two-argument moduleLibraryPath never reports a problem itself, falling back to the text as
  // given, so a missing module shows up here as a failed load.
  const auto summary = readModuleSummary(moduleLibraryPath(module, patchFolder), error);
  if (!summary)
    fail(named + ": unknown module \"" + module +
         "\" (no library by that path, and not a module "
         "of this project): " +
         error);
  instance.module = *summary;
  // The rest of the entry is parsed as a single module's patch for this module, so an instance
  // takes the same lists, streams, midi and statuses keys; only its inputs are kept.
  json inputs = entry;
  inputs.erase("name");
  inputs.erase("module");
  inputs["sampleRate"] = rack.settings.sampleRate;  // times in seconds count at the rack's rate
  try {
    instance.inputs = parsePatch(inputs, instance.module).inputs;
  } catch (const std::exception& problem) {
    // parsePatch's message is prefixed with the instance's place and name.
    fail(named + ": " + problem.what());
  }
  return instance;
}

// For every wire, a signal in the target instance's "streams" for the wired pin is refused, naming
// both ends and the wire.
void refuseSignalsOnWiredInputs(const Rack& rack) {
  for (size_t w = 0; w < rack.wires.size(); ++w) {
    const RackWire& wire = rack.wires[w];
    const RackInstance& to = rack.instances[static_cast<size_t>(wire.to.instance)];
    for (const auto& [pin, signal] : to.inputs.streams)
      if (pin == wire.to.pin)
        fail("rack (" + to.name + "): streams: \"" + rack.pinText(wire.to) + "\" is wired from \"" +
             rack.pinText(wire.from) + "\" (" + rack.wireText(w) +
             "); a wired input takes no signal of its own");
  }
}

}  // namespace

bool isRackPatch(const json& root) { return root.is_object() && root.contains("rack"); }

// Tries, in order: a file beside the patch (relative names only), the text as an existing path,
// then host::modulePath for it; failing all three it returns the text unchanged and leaves the
// failure to the load.
std::string moduleLibraryPath(const std::string& module, const std::string& patchFolder) {
  namespace fs = std::filesystem;
  const fs::path beside = fs::path(patchFolder) / module;
  if (!patchFolder.empty() && fs::path(module).is_relative() && fs::is_regular_file(beside))
    return beside.string();
  if (fs::exists(module)) return module;
  const std::string built = host::modulePath(module);
  return fs::exists(built) ? built : module;
}

Rack parseRack(const json& root, const std::string& patchFolder) {
  // The key check comes before any parsing, so a misspelt key is reported first.
  for (const auto& [key, value] : root.items())
    if (key != "rack" && key != "wires" && !oneOf(key, kRenderKeys))
      fail("unknown key \"" + key +
           "\" (a rack patch has rack, wires, title, sampleRate, "
           "length, blockSize, host, midiFile and csv)");
  Rack rack;
  // Settings are the root without rack and wires, parsed as a patch for an empty ModuleSummary;
  // this gives the rack's sample rate, length, block plan and host changes.
  json settings = root;
  settings.erase("rack");
  settings.erase("wires");
  // Must come before the instances, since readInstance reads rack.settings.sampleRate.
  rack.settings = parsePatch(settings, ModuleSummary{});
  const json& entries = root.at("rack");
  // An empty list is refused as well as a non-list.
  if (!entries.is_array() || entries.empty())
    fail("rack: a list of instances, each {\"name\": ..., \"module\": ...}");
  for (size_t i = 0; i < entries.size(); ++i)
    rack.instances.push_back(
        readInstance(entries[i], rack, patchFolder, "rack[" + std::to_string(i) + "]"));
  // wires is optional; a missing entry means no wires.
  const json wires = root.value("wires", json::array());
  if (!wires.is_array()) fail("wires: a list of {\"from\": [instance, pin], \"to\": [...]}");
  for (size_t w = 0; w < wires.size(); ++w) {
    const std::string where = "wires[" + std::to_string(w) + "]";
    const json& wire = wires[w];
    // Exactly from and to, so any extra key in a wire is refused.
    if (!wire.is_object() || !wire.contains("from") || !wire.contains("to") || wire.size() != 2)
      fail(where + ": a wire is {\"from\": [instance, output], \"to\": [instance, input]}");
    // from is matched among outputs and to among inputs, which matters only where a pin name is
    // shared.
    rack.wires.push_back(
        {wireEnd(rack, wire.at("from"), false, where), wireEnd(rack, wire.at("to"), true, where)});
  }
  rackOrder(rack);
  // Runs once every wire is in place.
  refuseSignalsOnWiredInputs(rack);
  return rack;
}

Rack readRack(const std::string& path) {
  std::ifstream file(path);
  if (!file) fail("cannot read " + path);
  try {
    // Unlike readPatchFile, this opens the file in text mode and uses nlohmann's own parser, with
    // exceptions on and comments allowed by the last two arguments.
    const json root = json::parse(file, nullptr, true, true);
    return parseRack(root, std::filesystem::path(path).parent_path().string());
  } catch (const std::exception& problem) {
    // Any failure, from parsing or from checking, is rethrown with the path in front.
    fail(path + ": " + problem.what());
  }
}

}  // namespace nalto::modhost
