/*
 * Turns a rack patch's JSON into a checked Rack. parseRack first reads the render-wide settings
 * with the rack keys removed, then each instance against those settings, then the wires. Wire ends
 * look up instances by name and pins by name, by name and kind, or by index. It finishes with the
 * rack's wire checks and a refusal of stream signals on wired inputs. parsePatchAsRack sends a
 * patch without a rack through parsePatch with its module and wraps the result as a rack of one.
 */
#include "RackPatch.h"

#include <algorithm>
#include <stdexcept>

#include "JsonEntry.h"
#include "ModuleInputs.h"
#include "PatchLimits.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// "Reset (stream)" → kind "stream" and name "Reset"; a plain name has no kind.
std::pair<std::string, std::string> nameAndKind(const std::string& text) {
  // The kind must follow the name after a space, in parentheses; the size test keeps a bare "
  // (stream)" a plain name, since its name would be empty.
  for (const char* kind : {"list", "stream", "MIDI"}) {
    const std::string suffix = std::string(" (") + kind + ")";
    if (text.size() > suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return {text.substr(0, text.size() - suffix.size()), kind};
  }
  return {text, ""};
}

std::string pinChoices(const std::vector<const PinSummary*>& pins) {
  std::string text;
  // Each pin is offered both as its name with its type and as its index, all joined by " or ".
  for (const PinSummary* pin : pins)
    text += std::string(text.empty() ? "" : " or ") + "\"" + pin->name + " (" +
            dataTypeName(pin->dataType) + ")\" or " + std::to_string(pin->index);
  return text;
}

// The pin a wire end names; where a name is shared, the one of the wanted direction.
int32_t wirePin(const RackInstance& instance, const JsonEntry& reference, bool wantInput) {
  const std::vector<PinSummary>& pins = instance.module.pins;
  // An integer reference is a pin index, read within 0 and the last pin's index.
  if (reference.json().is_number_integer()) {
    return static_cast<int32_t>(reference.integer(0, static_cast<int64_t>(pins.size()) - 1));
  }
  const auto [name, kind] = nameAndKind(reference.text());
  std::vector<const PinSummary*> named;
  // A kind, when one is given, must match the pin's data type name exactly.
  for (const PinSummary& pin : pins)
    if (pin.name == name && (kind.empty() || kind == dataTypeName(pin.dataType)))
      named.push_back(&pin);
  if (named.empty())
    reference.fail(instance.module.name + " (\"" + instance.name + "\") has no pin \"" +
                   reference.text() + "\"");
  // A shared name is settled by direction: a wire's from end takes the only output of that name,
  // and its to end the only input. Anything else is refused, listing every pin the name could
  // mean.
  if (named.size() > 1) {
    std::vector<const PinSummary*> facing;
    for (const PinSummary* pin : named)
      if (pin->isInput() == wantInput) facing.push_back(pin);
    if (facing.size() == 1) return facing.front()->index;
    reference.fail("\"" + name + "\" names " + std::to_string(named.size()) + " pins of " +
                   instance.module.name + "; say " + pinChoices(named));
  }
  return named.front()->index;
}

RackPin wireEnd(const Rack& rack, const JsonEntry& end, bool wantInput) {
  const std::vector<JsonEntry> parts =
      end.pair("[instance, pin], such as [\"clock\", \"Pulse Out\"]");
  const std::string name = parts[0].text();
  // Instance names are unique across the rack, so the first match is the only one.
  const auto found = std::find_if(rack.instances.begin(), rack.instances.end(),
                                  [&](const RackInstance& i) { return i.name == name; });
  if (found == rack.instances.end()) parts[0].fail("the rack has no instance \"" + name + "\"");
  return {static_cast<int32_t>(found - rack.instances.begin()),
          wirePin(*found, parts[1], wantInput)};
}

RackInstance readInstance(const JsonEntry& entry, const Rack& rack, const std::string& patchFolder,
                          const ModuleFinder& finder) {
  std::vector<std::string> keys = {"name", "module"};
  keys.insert(keys.end(), moduleInputKeys().begin(), moduleInputKeys().end());
  entry.expectObject(keys);
  RackInstance instance;
  instance.name = entry.at("name").text();
  if (instance.name.empty()) entry.at("name").fail("an instance needs a name");
  // A duplicate name is refused against the instances read so far, citing the earlier one's index.
  for (size_t i = 0; i < rack.instances.size(); ++i)
    if (rack.instances[i].name == instance.name)
      entry.at("name").fail("\"" + instance.name + "\" is already the name of rack[" +
                            std::to_string(i) + "]");
  const std::string module = entry.at("module").text();
  std::string problem;
  const auto summary = finder.find(module, patchFolder, problem);
  if (!summary) entry.at("module").fail(problem);
  instance.module = *summary;
  // Instance times are read at the rack's sample rate and length, so the settings must be parsed
  // before any instance.
  const PatchTime time{rack.settings.sampleRate, rack.settings.length};
  instance.inputs = readModuleInputs(entry.json(), instance.module, entry.path(), time);
  return instance;
}

void expectAtMost(const JsonEntry& list, size_t count, size_t most, const char* what) {
  if (count > most)
    list.fail(std::to_string(count) + " " + what + "; a rack holds at most " +
              std::to_string(most));
}

void refuseSignalsOnWiredInputs(const Rack& rack) {
  for (size_t w = 0; w < rack.wires.size(); ++w) {
    const RackWire& wire = rack.wires[w];
    const RackInstance& to = rack.instances[static_cast<size_t>(wire.to.instance)];
    // A wired input gets its samples from its wire, so a stream of its own on that pin is refused;
    // the message names the target's rack index.
    for (const auto& [pin, signal] : to.inputs.streams)
      if (pin == wire.to.pin)
        fail("rack[" + std::to_string(wire.to.instance) + "].streams: \"" + rack.pinText(wire.to) +
             "\" is wired from \"" + rack.pinText(wire.from) + "\" (" + rack.wireText(w) +
             "); a wired input takes no signal of its own");
  }
}

}  // namespace

bool isRackPatch(const json& root) { return root.is_object() && root.contains("rack"); }

Rack parseRack(const json& root, const std::string& patchFolder, const ModuleFinder& finder) {
  const JsonEntry top(root, "");
  top.expectObject({"rack", "wires", "title", "sampleRate", "length", "blockSize", "calls", "host",
                    "midiFile", "csv", "listen"});
  Rack rack;
  // The settings are read as a single-module patch with no module; the rack-only keys are taken
  // out of a copy so that parsePatch never sees them.
  json settings = root;
  settings.erase("rack");
  settings.erase("wires");
  settings.erase("listen");  // read against the rack's instances, beside it
  rack.settings = parsePatch(settings, ModuleSummary{});
  const std::vector<JsonEntry> entries = top.at("rack").items();
  if (entries.empty()) top.at("rack").fail("a rack holds at least one instance");
  expectAtMost(top.at("rack"), entries.size(), kMostInstances, "instances");
  const std::vector<JsonEntry> wires =
      top.has("wires") ? top.at("wires").items() : std::vector<JsonEntry>{};
  if (top.has("wires")) expectAtMost(top.at("wires"), wires.size(), kMostWires, "wires");
  // Host changes and every instance's events are counted together against one bound.
  size_t events = rack.settings.host.size();
  for (const JsonEntry& entry : entries) {
    rack.instances.push_back(readInstance(entry, rack, patchFolder, finder));
    events += rack.instances.back().inputs.eventCount();
  }
  checkEventCount(events, "");
  // Wires are read after all instances, because their ends name instances that must already be in
  // the rack.
  for (const JsonEntry& wire : wires) {
    wire.expectObject({"from", "to"});
    rack.wires.push_back(
        {wireEnd(rack, wire.at("from"), false), wireEnd(rack, wire.at("to"), true)});
  }
  // rackOrder is called only for its checks, and its order is dropped. It runs before the stream
  // check so that a bad wire is named first.
  rackOrder(rack);
  refuseSignalsOnWiredInputs(rack);
  return rack;
}

Rack parsePatchAsRack(const json& root, const std::string& patchFolder,
                      const ModuleFinder& finder) {
  if (isRackPatch(root)) return parseRack(root, patchFolder, finder);
  const JsonEntry top(root, "");
  // A patch without a rack must name its module, and that module is found before the patch is read
  // against it, so parsePatch knows its pins.
  if (!top.has("module"))
    fail("names no module: add \"module\" to the patch, or make it a \"rack\"");
  std::string problem;
  const auto module = finder.find(top.at("module").text(), patchFolder, problem);
  if (!module) top.at("module").fail(problem);
  return rackOfOne(*module, parsePatch(root, *module));
}

}  // namespace nalto::modhost
