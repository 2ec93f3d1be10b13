/*
 * Turns a JSON patch into a Patch for one module: each input name is checked against the module's
 * input pins, times become sample clocks at the patch's sample rate, and the timed lists are
 * sorted by clock. Errors throw std::runtime_error naming the JSON key at fault, and readPatch
 * adds the file path to nlohmann parse and type errors. StreamSignal::valueAt evaluates a stream
 * signal at any clock.
 */
#include "Patch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace nalto::modhost {

namespace {

using nlohmann::json;

// Largest call size, and longest time accepted in samples: 1 << 30 is 1073741824, about 6.2 hours
// at 48000 Hz.
constexpr int32_t kMostBlock = 65536;
constexpr int64_t kMostLength = int64_t{1} << 30;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A time in samples, fractions kept: a number of samples, or a text with "s", "ms" or "smp"
// after the number.
double samplesOf(const json& value, double sampleRate, const std::string& where) {
  double samples = 0.0;
  if (value.is_number()) {
    samples = value.get<double>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    size_t used = 0;
    double number = 0.0;
    try {
      // std::stod reads the leading number and reports how many characters it used; the rest is
      // the unit, so "1.5s" at 48000 Hz is 72000 samples and "250ms" is 12000.
      number = std::stod(text, &used);
    } catch (const std::exception&) {
      fail(where + ": \"" + text + "\" is not a time");
    }
    const std::string unit = text.substr(used);
    if (unit == "s")
      samples = number * sampleRate;
    else if (unit == "ms")
      samples = number * sampleRate / 1000.0;
    else if (unit == "smp" || unit.empty())
      samples = number;
    else
      fail(where + ": unknown time unit \"" + unit + "\" (use s, ms or smp)");
  } else {
    fail(where + ": a time must be a number of samples or a text like \"1.5s\"");
  }
  // Whatever the unit, the result must be finite, non-negative and at most kMostLength; fractions
  // stay until clockOf rounds.
  if (!std::isfinite(samples) || samples < 0.0 || samples > static_cast<double>(kMostLength))
    fail(where + ": time out of range");
  return samples;
}

int64_t clockOf(const json& value, double sampleRate, const std::string& where) {
  // Rounds to the nearest sample, halves away from zero: 0.5 gives 1.
  return std::llround(samplesOf(value, sampleRate, where));
}

const PinSummary& pinNamed(const ModuleSummary& module, const std::string& name, int32_t dataType,
                           const std::string& where) {
  const PinSummary* pin = module.findPin(name, true, dataType);
  if (pin == nullptr) fail(where + ": the module has no input pin \"" + name + "\"");
  return *pin;
}

int32_t callSize(int64_t size, const std::string& where) {
  if (size < 1 || size > kMostBlock) fail(where + ": sizes must lie between 1 and 65536");
  return static_cast<int32_t>(size);
}

CallPlan callPlan(const json& value) {
  CallPlan plan;
  // A non-empty list gives fixed sizes; an object with "random" gives bounds defaulting to 1 and
  // 1024 and seed 1; any other shape, an empty list included, is refused.
  if (value.is_array() && !value.empty()) {
    for (const json& size : value) plan.sizes.push_back(callSize(size.get<int64_t>(), "calls"));
  } else if (value.is_object() && value.contains("random")) {
    const json& random = value.at("random");
    plan.random = true;
    plan.randomLowest = callSize(random.value("min", 1), "calls");
    plan.randomHighest = callSize(random.value("max", 1024), "calls");
    plan.seed = random.value("seed", 1u);
    if (plan.randomLowest > plan.randomHighest) fail("calls: random min is above max");
  } else {
    fail("calls: a list of sizes, or {\"random\": {\"min\", \"max\", \"seed\"}}");
  }
  return plan;
}

std::vector<std::pair<int64_t, float>> points(const json& list, double rate,
                                              const std::string& where) {
  std::vector<std::pair<int64_t, float>> result;
  for (const json& point : list) {
    if (!point.is_array() || point.size() != 2) fail(where + ": points are [time, value] pairs");
    // The sort is stable, so points at one clock keep their order and, for steps, the later one
    // wins.
    result.emplace_back(clockOf(point[0], rate, where), point[1].get<float>());
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (result.empty()) fail(where + ": no points");
  return result;
}

StreamSignal streamSignal(const json& value, double rate, const std::string& where) {
  StreamSignal signal;
  if (value.is_number()) {
    signal.constant = value.get<double>();
    return signal;
  }
  // An object must hold exactly one key, naming the kind of signal.
  if (!value.is_object() || value.size() != 1)
    fail(where + ": one of constant, pulses, steps, ramp or edges");
  const auto only = value.begin();
  const std::string kind = only.key();
  const json& body = only.value();
  if (kind == "constant") {
    signal.constant = body.get<double>();
  } else if (kind == "pulses") {
    signal.kind = StreamSignal::Kind::Pulses;
    signal.period = samplesOf(body.at("period"), rate, where);
    signal.duty = body.value("duty", 0.5);
    signal.high = body.value("high", 1.0f);
    signal.low = body.value("low", 0.0f);
    if (body.contains("start")) signal.start = clockOf(body.at("start"), rate, where);
    if (body.contains("stop")) signal.stop = clockOf(body.at("stop"), rate, where);
    if (signal.period < 1.0 || signal.duty < 0.0 || signal.duty > 1.0)
      fail(where + ": pulses need a period of a sample or more and a duty from 0 to 1");
  } else if (kind == "steps" || kind == "ramp") {
    signal.kind = kind == "steps" ? StreamSignal::Kind::Steps : StreamSignal::Kind::Ramp;
    signal.points = points(body, rate, where);
  } else if (kind == "edges") {
    signal.kind = StreamSignal::Kind::Edges;
    signal.low = body.value("low", 0.0f);
    signal.high = body.value("high", 1.0f);
    for (const json& at : body.at("at")) signal.edges.push_back(clockOf(at, rate, where));
    // Sorted so that valueAt can count the edges passed by binary search.
    std::sort(signal.edges.begin(), signal.edges.end());
  } else {
    fail(where + ": unknown signal \"" + kind + "\"");
  }
  return signal;
}

int16_t listValue(const PinSummary& pin, const json& value, const std::string& where) {
  // A non-text choice such as 3 is matched by its JSON text "3".
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  const auto chosen = pin.choices ? pin.choices->valueOf(text) : std::nullopt;
  if (!chosen) fail(where + ": \"" + text + "\" is none of the choices of \"" + pin.name + "\"");
  return *chosen;
}

void readLists(const json& lists, const ModuleSummary& module, Patch& patch) {
  for (const auto& [name, value] : lists.items()) {
    const std::string where = "lists." + name;
    const PinSummary& pin = pinNamed(module, name, DataList, where);
    if (!pin.isList()) fail(where + ": \"" + name + "\" is not a list pin");
    // A single value sets the list at clock 0; an array gives timed [time, choice] changes.
    if (!value.is_array()) {
      patch.inputs.lists.push_back({0, pin.index, listValue(pin, value, where)});
      continue;
    }
    for (const json& change : value) {
      if (!change.is_array() || change.size() != 2) fail(where + ": changes are [time, choice]");
      patch.inputs.lists.push_back({clockOf(change[0], patch.sampleRate, where), pin.index,
                                    listValue(pin, change[1], where)});
    }
  }
}

int32_t midiMessage(const json& event, const std::string& where) {
  // Channels are given as 1 to 16 and stored as 0 to 15 in the status's low nibble; the default is
  // channel 1.
  const int32_t channel = event.value("channel", 1) - 1;
  if (channel < 0 || channel > 15) fail(where + ": channels are 1 to 16");
  auto byte = [&](const char* key, int32_t fallback) {
    const int32_t value = event.value(key, fallback);
    if (value < 0 || value > 127) fail(where + ": " + key + " must lie between 0 and 127");
    return value;
  };
  // Packed with the status in the low byte, then data1, then data2: note 60 at velocity 100 on
  // channel 1 is 0x90 | 60 << 8 | 100 << 16 = 0x643C90.
  if (event.contains("noteOn"))
    return (0x90 | channel) | byte("noteOn", 0) << 8 | byte("velocity", 100) << 16;
  if (event.contains("noteOff"))  // a note ends with a note-on of velocity 0
    return (0x90 | channel) | byte("noteOff", 0) << 8;
  // Only the first three bytes are packed, each masked to eight bits.
  if (event.contains("bytes")) {
    const json& bytes = event.at("bytes");
    int32_t message = 0;
    for (size_t i = 0; i < bytes.size() && i < 3; ++i)
      message |= (bytes[i].get<int32_t>() & 0xFF) << (8 * i);
    return message;
  }
  fail(where + ": a MIDI event has noteOn, noteOff or bytes");
}

void readHost(const json& host, Patch& patch) {
  // Set once a host entry exists, even one with no changes.
  patch.hostTimeGiven = true;
  // Each host key holds [time, value] changes; apply sets only the field its key names, and the
  // other fields keep their empty value.
  auto changes = [&](const char* key, auto apply) {
    if (!host.contains(key)) return;
    for (const json& change : host.at(key)) {
      if (!change.is_array() || change.size() != 2)
        fail(std::string("host.") + key + ": changes are [time, value]");
      TimedHostChange timed{clockOf(change[0], patch.sampleRate, key), {}, {}, {}};
      apply(timed, change[1]);
      patch.host.push_back(timed);
    }
  };
  changes("tempo", [](TimedHostChange& c, const json& v) { c.tempo = v.get<double>(); });
  changes("transport", [](TimedHostChange& c, const json& v) { c.running = v.get<bool>(); });
  changes("songPosition",
          [](TimedHostChange& c, const json& v) { c.songPosition = v.get<double>(); });
  // Stable, so changes at one clock keep the order tempo, transport, song position.
  std::stable_sort(patch.host.begin(), patch.host.end(),
                   [](const auto& a, const auto& b) { return a.clock < b.clock; });
}

}  // namespace

float StreamSignal::valueAt(int64_t clock) const {
  switch (kind) {
    case Kind::Constant:
      return static_cast<float>(constant);
    case Kind::Pulses: {
      // Outside [start, stop) the train rests at low; with period 100 and duty 0.25 it is high for
      // clocks start to start + 24 and low for the next 75.
      if (clock < start || clock >= stop) return low;
      const double phase = std::fmod(static_cast<double>(clock - start), period);
      return phase < duty * period ? high : low;
    }
    case Kind::Steps: {
      // Before the first point the first value holds; after that the last point at or before the
      // clock wins.
      float value = points.front().second;
      for (const auto& [at, v] : points)
        if (at <= clock) value = v;
      return value;
    }
    case Kind::Ramp: {
      // Linear between neighbouring points and flat outside them: points (0, 0) and (100, 1) give
      // 0.25 at clock 25.
      if (clock <= points.front().first) return points.front().second;
      for (size_t i = 1; i < points.size(); ++i) {
        const auto& [a, va] = points[i - 1];
        const auto& [b, vb] = points[i];
        if (clock >= b) continue;
        const double t = static_cast<double>(clock - a) / static_cast<double>(b - a);
        return static_cast<float>(va + (vb - va) * t);
      }
      return points.back().second;
    }
    case Kind::Edges: {
      // upper_bound counts the edges at or before the clock: an even count gives low and an odd
      // count high, so the signal starts low and each edge toggles it.
      const auto passed = std::upper_bound(edges.begin(), edges.end(), clock) - edges.begin();
      return passed % 2 == 0 ? low : high;
    }
  }
  return 0.0f;
}

bool StreamSignal::varies() const {
  switch (kind) {
    case Kind::Constant:
      return false;
    case Kind::Edges:
      return !edges.empty();
    default:
      // Pulses always count as varying, even when high equals low; steps and ramps vary only with
      // two or more points.
      return kind == Kind::Pulses || points.size() > 1;
  }
}

Patch parsePatch(const json& root, const ModuleSummary& module) {
  Patch patch;
  patch.module = root.value("module", "");
  patch.title = root.value("title", "");
  patch.sampleRate = root.value("sampleRate", 48000.0);
  if (!(patch.sampleRate >= 1000.0 && patch.sampleRate <= 768000.0))
    fail("sampleRate: between 1000 and 768000");
  // Defaults to 48000 samples, one second at the default rate; a text length such as "2s" uses the
  // rate read just above, and one that rounds to 0 is refused.
  patch.length = clockOf(root.value("length", json(48000)), patch.sampleRate, "length");
  if (patch.length < 1) fail("length: at least one sample");
  if (root.contains("blockSize"))
    patch.blockSize = callSize(root.at("blockSize").get<int64_t>(), "blockSize");
  if (root.contains("calls")) patch.calls = callPlan(root.at("calls"));
  const json streams = root.value("streams", json::object());
  for (const auto& [name, value] : streams.items()) {
    const PinSummary& pin = pinNamed(module, name, DataStream, "streams." + name);
    if (!pin.isStream()) fail("streams." + name + ": \"" + name + "\" is not a stream pin");
    patch.inputs.streams.emplace_back(pin.index,
                                      streamSignal(value, patch.sampleRate, "streams." + name));
  }
  readLists(root.value("lists", json::object()), module, patch);
  const json midi = root.value("midi", json::array());
  // Each MIDI event needs an "at" time; the stable sort below keeps events at one clock in file
  // order.
  for (const json& event : midi)
    patch.inputs.midi.push_back(
        {clockOf(event.at("at"), patch.sampleRate, "midi"), midiMessage(event, "midi")});
  if (root.contains("host")) readHost(root.at("host"), patch);
  const json statuses = root.value("statuses", json::array());
  for (const json& status : statuses) {
    const std::string name = status.at("pin").get<std::string>();
    const PinSummary* pin = module.findPin(name, true);
    if (pin == nullptr) fail("statuses: the module has no input pin \"" + name + "\"");
    patch.inputs.statuses.push_back({clockOf(status.at("at"), patch.sampleRate, "statuses"),
                                     pin->index, status.at("status").get<int32_t>()});
  }
  const json file = root.value("midiFile", json::object());
  patch.midiFileTempo = file.value("tempo", 120.0);
  patch.midiFilePpq = file.value("ppq", 480);
  // PPQ stops at 0x7FFF because the header's division field uses its top bit for another timing
  // form.
  if (!(patch.midiFileTempo > 0.0) || patch.midiFilePpq < 1 || patch.midiFilePpq > 0x7FFF)
    fail("midiFile: a positive tempo and a PPQ from 1 to 32767");
  // Only the exact text "changes" selects changes-only CSV; any other value keeps the default.
  patch.csvChangesOnly = root.value("csv", "samples") == "changes";
  // Lists, MIDI and statuses are sorted stably by clock, so entries at one clock keep the order
  // the file gave them.
  auto byClock = [](const auto& a, const auto& b) { return a.clock < b.clock; };
  std::stable_sort(patch.inputs.lists.begin(), patch.inputs.lists.end(), byClock);
  std::stable_sort(patch.inputs.midi.begin(), patch.inputs.midi.end(), byClock);
  std::stable_sort(patch.inputs.statuses.begin(), patch.inputs.statuses.end(), byClock);
  return patch;
}

json patchJson(const std::string& path) {
  std::ifstream file(path);
  if (!file) fail("cannot read " + path);
  try {
    return json::parse(file, nullptr, true, true);
  } catch (const json::exception& error) {
    fail(path + ": " + error.what());
  }
}

std::string patchModule(const std::string& path) {
  const json root = patchJson(path);
  // A root that is not an object, or has no "module" key, answers empty text; a present but empty
  // or non-text module is an error.
  const auto named = root.is_object() ? root.find("module") : root.end();
  if (named == root.end()) return "";
  if (!named->is_string() || named->get<std::string>().empty())
    fail(path + ": module: a module name or library path as text");
  return named->get<std::string>();
}

// Reads and parses the file on each call; type errors from nlohmann, such as text where a number
// belongs, are reported with the file's path.
Patch readPatch(const std::string& path, const ModuleSummary& module) {
  const json root = patchJson(path);
  try {
    return parsePatch(root, module);
  } catch (const json::exception& error) {
    fail(path + ": " + error.what());
  }
}

}  // namespace nalto::modhost
