/*
 * Parses a patch's JSON root into a Patch for one module: the render frame, block and call sizes,
 * host tempo and transport, MIDI file settings and the CSV mode. The module inputs are read by
 * readModuleInputs from the same root. The sample rate is read before the length, and the length
 * before any event, because times in seconds need the rate and event times must fall before the
 * end. The total of module events and host changes is checked last.
 */
#include "Patch.h"

#include <algorithm>
#include <cmath>

namespace nalto::modhost {

namespace {

using nlohmann::json;

// The largest block and call size, the same headroom kMostClock leaves below the 32-bit clock.
constexpr int64_t kMostBlock = 65536;

int32_t callSize(const JsonEntry& entry) {
  return static_cast<int32_t>(entry.integer(1, kMostBlock));
}

CallPlan callPlan(const JsonEntry& entry) {
  CallPlan plan;
  if (entry.json().is_array()) {
    for (const JsonEntry& size : entry.items()) plan.sizes.push_back(callSize(size));
    // An array gives fixed sizes; an object asks for random sizes between min and max, drawn from
    // seed.
    if (plan.sizes.empty()) entry.fail("needs at least one size");
    return plan;
  }
  if (!entry.json().is_object())
    entry.fail("a list of sizes, or {\"random\": {\"min\", \"max\", \"seed\"}}, not " +
               describeType(entry.json()));
  entry.expectObject({"random"});
  const JsonEntry random = entry.at("random");
  random.expectObject({"min", "max", "seed"});
  plan.random = true;
  if (random.has("min")) plan.randomLowest = callSize(random.at("min"));
  if (random.has("max")) plan.randomHighest = callSize(random.at("max"));
  if (random.has("seed"))
    plan.seed = static_cast<uint32_t>(random.at("seed").integer(0, UINT32_MAX));
  // Bounds that are not given keep the plan's defaults, and the check runs after both bounds are
  // set.
  if (plan.randomLowest > plan.randomHighest) random.fail("min is above max");
  return plan;
}

// One of the host's values over time: a single value from the start, or [time, value] changes.
template <class Read>
void readHostValue(const JsonEntry& entry, const PatchTime& time, std::vector<TimedHostChange>& out,
                   Read read) {
  if (!entry.json().is_array()) {
    // A single value applies from clock 0; an array holds [time, value] pairs whose times fall
    // before the render's end.
    TimedHostChange change{0, {}, {}, {}};
    read(change, entry);
    out.push_back(change);
    return;
  }
  if (entry.json().empty()) entry.fail("a list of changes needs at least one [time, value]");
  for (const JsonEntry& item : entry.items()) {
    const std::vector<JsonEntry> pair = item.pair();
    TimedHostChange change{time.eventClock(pair[0]), {}, {}, {}};
    read(change, pair[1]);
    out.push_back(change);
  }
}

void readHost(const JsonEntry& host, const PatchTime& time, Patch& patch) {
  host.expectObject({"tempo", "transport", "songPosition"});
  // Set whenever a host object is given, even an empty one.
  patch.hostTimeGiven = true;
  if (host.has("tempo"))
    readHostValue(host.at("tempo"), time, patch.host,
                  [](TimedHostChange& c, const JsonEntry& v) { c.tempo = v.number(-1e6, 1e6); });
  if (host.has("transport"))
    readHostValue(host.at("transport"), time, patch.host,
                  [](TimedHostChange& c, const JsonEntry& v) { c.running = v.flag(); });
  if (host.has("songPosition"))
    readHostValue(
        host.at("songPosition"), time, patch.host,
        [](TimedHostChange& c, const JsonEntry& v) { c.songPosition = v.number(-1e12, 1e12); });
  // All three kinds share one vector. The stable sort by clock keeps tempo before transport before
  // song position at equal clocks, the order they are read in.
  std::stable_sort(patch.host.begin(), patch.host.end(),
                   [](const auto& a, const auto& b) { return a.clock < b.clock; });
}

void readMidiFile(const JsonEntry& file, Patch& patch) {
  file.expectObject({"tempo", "ppq"});
  if (file.has("tempo")) patch.midiFileTempo = file.at("tempo").number(1.0, 1000.0);
  // ppq runs from 1 to 0x7FFF, the largest positive 16-bit value.
  if (file.has("ppq")) patch.midiFilePpq = static_cast<int32_t>(file.at("ppq").integer(1, 0x7FFF));
}

std::vector<std::string> patchKeys() {
  std::vector<std::string> keys = {"module", "title", "sampleRate", "length", "blockSize",
                                   "calls",  "host",  "midiFile",   "csv",    "listen"};
  // The top level may also hold the module-input keys, since readModuleInputs reads the same root.
  keys.insert(keys.end(), moduleInputKeys().begin(), moduleInputKeys().end());
  return keys;
}

}  // namespace

Patch parsePatch(const json& root, const ModuleSummary& module) {
  const JsonEntry patchEntry(root, "");
  patchEntry.expectObject(patchKeys());
  Patch patch;
  if (patchEntry.has("module")) patch.module = patchEntry.at("module").text();
  if (patchEntry.has("title")) patch.title = patchEntry.at("title").text();
  PatchTime time;
  if (patchEntry.has("sampleRate"))
    time.sampleRate = patchEntry.at("sampleRate").number(1000.0, 768000.0);
  if (patchEntry.has("length")) {
    const JsonEntry length = patchEntry.at("length");
    // e.g. "2s" at a sample rate of 44100 gives a length of 88200, which is why sampleRate must be
    // set first.
    time.length = time.clock(length);
    if (time.length < 1) length.fail("a render lasts at least one sample");
  }
  patch.sampleRate = time.sampleRate;
  patch.length = time.length;
  if (patchEntry.has("blockSize")) patch.blockSize = callSize(patchEntry.at("blockSize"));
  if (patchEntry.has("calls")) patch.calls = callPlan(patchEntry.at("calls"));
  // Read with the path "" so that errors name top-level keys; the length is already set because
  // event clocks are checked against it.
  patch.inputs = readModuleInputs(root, module, "", time);
  if (patchEntry.has("host")) readHost(patchEntry.at("host"), time, patch);
  if (patchEntry.has("midiFile")) readMidiFile(patchEntry.at("midiFile"), patch);
  if (patchEntry.has("csv")) {
    const std::string csv = patchEntry.at("csv").text();
    if (csv != "samples" && csv != "changes")
      patchEntry.at("csv").fail("\"" + csv + "\" is neither \"samples\" nor \"changes\"");
    // Only "changes" turns on changes-only output.
    patch.csvChangesOnly = csv == "changes";
  }
  // Host changes count together with the module's events against kMostEvents.
  checkEventCount(patch.inputs.eventCount() + patch.host.size(), "");
  return patch;
}

}  // namespace nalto::modhost
