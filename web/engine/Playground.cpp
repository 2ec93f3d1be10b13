#include "Playground.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ModuleLocation.h"
#include "Patch.h"
#include "RackPatch.h"
#include "RecordingFiles.h"
#include "SetupExport.h"
#include "nalto/host/AllocationCounter.h"

namespace nalto::web {

using modhost::Rack;
using modhost::RackInstance;
using nlohmann::json;

namespace {

// In a temporary folder: natively, benchmarks run the engine too.
const std::string kRenderFolder =
    (std::filesystem::temp_directory_path() / "nalto-playground").string();
// Samples: as long as the host's 32-bit sample clock lets a patch run, hours at any sample rate.
constexpr int64_t kLiveLength = 2000000000;

json parsed(const std::string& text) {
  try {
    return json::parse(text, nullptr, true, true);
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("not JSON: ") + error.what());
  }
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

json pinJson(const modhost::PinSummary& pin, int16_t listValue) {
  json out = {{"index", pin.index},
              {"name", pin.name},
              {"input", pin.isInput()},
              {"type", modhost::dataTypeName(pin.dataType)}};
  if (pin.defaultText) out["default"] = *pin.defaultText;
  if (pin.choices) {
    json choices = json::array();
    if (pin.choices->isRange)
      for (int32_t v = pin.choices->lowest; v <= pin.choices->highest; ++v)
        choices.push_back({{"label", std::to_string(v)}, {"value", v}});
    else
      for (const modhost::ListChoice& choice : pin.choices->choices)
        choices.push_back({{"label", choice.label}, {"value", choice.value}});
    out["choices"] = choices;
    out["value"] = listValue;
  }
  return out;
}

// The loudest sample one source added to the mix.
float peakAdded(const float* before, const float* after, int32_t count) {
  float peak = 0.0f;
  for (int32_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(after[i] - before[i]));
  return peak;
}

}  // namespace

Playground::Playground() { std::filesystem::create_directories(kRenderFolder); }

Playground::~Playground() = default;

Rack Playground::readSetup(const json& patch) const {
  if (modhost::isRackPatch(patch)) return modhost::parseRack(patch, "");
  if (!patch.is_object() || !patch.contains("module"))
    throw std::runtime_error("a patch names its module (\"module\") or holds a \"rack\"");
  std::string problem;
  const std::string path =
      modhost::moduleLibraryPath(patch.at("module").get<std::string>(), "", problem);
  if (path.empty()) throw std::runtime_error(problem);
  const auto module = modhost::readModuleSummary(path, problem);
  if (!module) throw std::runtime_error(problem);
  Rack rack;
  rack.settings = modhost::parsePatch(patch, *module);
  rack.instances.push_back({"", *module, rack.settings.inputs});
  return rack;
}

void Playground::load(const std::string& patchText) {
  json patch = parsed(patchText);
  Rack rack = readSetup(patch);
  player_.reset();
  liveRack_.reset();
  patch_ = std::move(patch);
  rack_ = std::move(rack);
  single_ = !modhost::isRackPatch(patch_);
  tempo_ = 120.0;
  running_ = false;
  songPosition_ = 0.0;
  for (const modhost::TimedHostChange& change : rack_.settings.host) {
    if (change.clock > 0) break;
    if (change.tempo) tempo_ = *change.tempo;
    if (change.running) running_ = *change.running;
    if (change.songPosition) songPosition_ = *change.songPosition;
  }
  timeline_.reset(rack_.settings.host);
  buildLanesAndSources(rack_.settings.sampleRate);
}

json& Playground::instanceJson(json& patch, int32_t instance) const {
  return single_ ? patch : patch.at("rack").at(static_cast<size_t>(instance));
}

std::string Playground::renderOutputs() const {
  const Rack rack = readSetup(patch_);
  const std::string name = rack.settings.csvChangesOnly ? "output-changes.csv" : "outputs.csv";
  const std::string path = kRenderFolder + "/" + name;
  const std::vector<modhost::OutputColumn> columns =
      single_ ? modhost::outputColumns(rack.instances.front().module)
              : modhost::outputColumns(rack);
  std::unique_ptr<modhost::StreamSink> sink;
  if (rack.settings.csvChangesOnly)
    sink = std::make_unique<modhost::OutputChangesCsv>(columns, rack.settings.sampleRate, path);
  else
    sink = std::make_unique<modhost::OutputsCsv>(columns, rack.settings.sampleRate, path);
  {
    modhost::RackPlayer player(rack, {sink.get()});
    while (player.clock() < rack.settings.length) player.playBlock();
  }
  sink.reset();  // closes the file
  return fileText(path);
}

std::string Playground::exportPatch(double sampleRate, double seconds) const {
  json patch = patch_;
  patch["sampleRate"] = sampleRate;
  patch["blockSize"] = kQuantum;
  patch["length"] = std::to_string(seconds) + "s";
  modhost::PatchTime time{sampleRate, 0};
  time.length = time.clock(modhost::JsonEntry(patch["length"], "length"));
  if (single_)
    keepChangesBefore(patch, time);
  else
    for (json& module : patch.at("rack")) keepChangesBefore(module, time);
  patch.erase("calls");
  patch["host"] = exportedHost(patch_.value("host", json::object()), time, timeline_, tempo_,
                               running_, songPosition_);
  return patch.dump(2) + "\n";
}

void Playground::startLive(double sampleRate) {
  json live = patch_;
  live["sampleRate"] = sampleRate;
  live["blockSize"] = kQuantum;
  live["length"] = kLiveLength;
  live.erase("calls");
  player_.reset();
  liveRack_ = std::make_unique<Rack>(readSetup(live));
  timeline_.reset(std::move(liveRack_->settings.host));  // played here, the musician's taking over
  liveRack_->settings.host.clear();
  player_ = std::make_unique<modhost::RackPlayer>(*liveRack_,
                                                  std::vector<modhost::StreamSink*>{&blockPins_});
  modhost::HostTime& time = player_->hostTime();
  time.tempo = tempo_;
  time.running = running_;
  time.songPosition = songPosition_;
  timeline_.apply(0, time);
  player_->playBlock();  // the first block tells where the host keeps the pins
  buildLanesAndSources(sampleRate);
  quanta_ = 0;
  allocationsBefore_ = host::realtimeAllocationCount();
}

void Playground::buildLanesAndSources(double rate) {
  lanes_.clear();
  sources_.clear();
  for (size_t i = 0; i < rack_.instances.size(); ++i) {
    const RackInstance& instance = rack_.instances[i];
    const auto index = static_cast<int32_t>(i);
    const std::string prefix = instance.name.empty() ? "" : instance.name + " · ";
    for (const modhost::PinSummary& pin : instance.module.pins) {
      if (pin.isInput()) continue;
      const std::string label = prefix + pin.name;
      if (pin.isMidi()) {
        sources_.emplace_back(label, index, pin.index, rate, lanes_.size());
        lanes_.push_back({Lane::Kind::Notes, index, pin.index, label});
      } else if (pin.isStream()) {
        lanes_.push_back({Lane::Kind::Stream, index, pin.index, label});
        if (pin.name == "Pulse Out" || pin.name == "Bar Start")
          sources_.emplace_back(label, index, pin.index, rate, lanes_.size() - 1,
                                pin.name == "Bar Start");
      }
    }
    lanes_.push_back({Lane::Kind::Idle, index, -1, prefix + "idle"});
  }
  laneSamples_.assign(lanes_.size() * kQuantum, 0.0f);
  sound_.assign(kQuantum, 0.0f);
  mixedBefore_.assign(kQuantum, 0.0f);
  levels_.assign(sources_.size(), 0.0f);
}

void Playground::playQuantum() {
  host::RealtimeSection section;
  modhost::HostTime& time = player_->hostTime();
  const int64_t clock = player_->clock();
  timeline_.apply(clock, time);
  if (timeline_.taken(PatchTimeline::kTempo)) time.tempo = tempo_;
  if (timeline_.taken(PatchTimeline::kTransport)) time.running = running_;
  if (jumpTo_ >= 0.0) time.songPosition = jumpTo_;
  jumpTo_ = -1.0;  // a jump is told once; then the host's position moves on by itself
  player_->playBlock();
  std::fill(sound_.begin(), sound_.end(), 0.0f);
  fillLanes();
  for (size_t s = 0; s < sources_.size(); ++s) {
    ListenSource& source = sources_[s];
    std::copy(sound_.begin(), sound_.end(), mixedBefore_.begin());
    source.render(player_->recording(source.instance()), *blockPins_.pins(), clock, sound_.data(),
                  laneSamples_.data() + source.lane() * kQuantum, kQuantum);
    levels_[s] = peakAdded(mixedBefore_.data(), sound_.data(), kQuantum);
  }
  ++quanta_;
}

// Stream lanes copy their pins and idle lanes say whether their instance idles; the sources fill
// the note lanes.
void Playground::fillLanes() {
  for (size_t l = 0; l < lanes_.size(); ++l) {
    const Lane& lane = lanes_[l];
    float* out = laneSamples_.data() + l * kQuantum;
    if (lane.kind == Lane::Kind::Stream) {
      const float* samples = blockPins_.pins()->at(modhost::rackPinKey(lane.instance, lane.pin));
      std::copy(samples, samples + kQuantum, out);
    } else if (lane.kind == Lane::Kind::Idle) {
      std::fill(out, out + kQuantum, player_->instance(lane.instance).idle() ? 1.0f : 0.0f);
    }
  }
}

int64_t Playground::liveAllocations() const {
  return host::realtimeAllocationCount() - allocationsBefore_;
}

void Playground::setTransport(bool running) {
  running_ = running;
  timeline_.take(PatchTimeline::kTransport);
}
void Playground::setTempo(double tempo) {
  tempo_ = tempo;
  timeline_.take(PatchTimeline::kTempo);
}
void Playground::jumpToBar(int32_t bar) {
  timeline_.take(PatchTimeline::kSongPosition);
  songPosition_ = 4.0 * (bar - 1);
  jumpTo_ = songPosition_;
}

void Playground::setList(int32_t instance, int32_t pin, int16_t value) {
  const modhost::PinSummary& summary =
      rack_.instances.at(static_cast<size_t>(instance)).module.pins.at(static_cast<size_t>(pin));
  instanceJson(patch_, instance)["lists"][summary.name] =
      summary.choices ? summary.choices->labelOf(value) : std::to_string(value);
}

void Playground::setInput(int32_t instance, int32_t pin, float value) {
  const modhost::PinSummary& summary =
      rack_.instances.at(static_cast<size_t>(instance)).module.pins.at(static_cast<size_t>(pin));
  instanceJson(patch_, instance)["streams"][summary.name] = value;
}

void Playground::changeList(int32_t instance, int32_t pin, int16_t value) {
  if (player_) player_->instance(instance).setListValue(pin, value);
}

void Playground::changeInput(int32_t instance, int32_t pin, float value) {
  if (player_) player_->instance(instance).setConstantInput(player_->clock(), pin, value);
}

void Playground::sendMidi(int32_t instance, int32_t message) {
  if (player_) player_->instance(instance).receiveMidi(player_->clock(), message);
}

void Playground::setSource(int32_t source, float gain, bool muted) {
  ListenSource& chosen = sources_.at(static_cast<size_t>(source));
  chosen.gain = gain;
  chosen.muted = muted;
}

std::string Playground::describe() const {
  json instances = json::array();
  for (const RackInstance& instance : rack_.instances) {
    json pins = json::array();
    for (const modhost::PinSummary& pin : instance.module.pins) {
      int16_t value = 0;
      if (pin.choices && pin.defaultText)
        value = pin.choices->valueOf(*pin.defaultText).value_or(0);
      for (const modhost::TimedListValue& list : instance.inputs.lists)
        if (list.pin == pin.index && list.clock == 0) value = list.value;
      pins.push_back(pinJson(pin, value));
    }
    json streams = json::object();  // unwired inputs whose value stays put
    for (const modhost::PinSummary& pin : instance.module.pins)
      if (pin.isStream() && pin.isInput())
        streams[std::to_string(pin.index)] =
            pin.defaultText ? std::strtof(pin.defaultText->c_str(), nullptr) : 0.0f;
    for (const auto& [pin, signal] : instance.inputs.streams)
      if (signal.varies())
        streams.erase(std::to_string(pin));
      else
        streams[std::to_string(pin)] = signal.constant;
    const auto index = static_cast<int32_t>(&instance - rack_.instances.data());
    for (const modhost::RackWire& wire : rack_.wires)
      if (wire.to.instance == index) streams.erase(std::to_string(wire.to.pin));
    instances.push_back({{"name", instance.name},
                         {"module", instance.module.name},
                         {"pins", pins},
                         {"constants", streams}});
  }
  json wires = json::array();
  for (const modhost::RackWire& wire : rack_.wires)
    wires.push_back(
        {{"from", {wire.from.instance, wire.from.pin}}, {"to", {wire.to.instance, wire.to.pin}}});
  json lanes = json::array();
  for (const Lane& lane : lanes_)
    lanes.push_back({{"label", lane.label},
                     {"instance", lane.instance},
                     {"kind", lane.kind == Lane::Kind::Stream  ? "stream"
                              : lane.kind == Lane::Kind::Notes ? "notes"
                                                               : "idle"}});
  json sources = json::array();
  for (const ListenSource& source : sources_)
    sources.push_back({{"label", source.label()}, {"voice", source.isVoice()}});
  return json{{"title", rack_.settings.title},
              {"tempo", tempo_},
              {"instances", instances},
              {"wires", wires},
              {"lanes", lanes},
              {"sources", sources},
              {"timeline", timelineJson(rack_)}}
      .dump();
}

}  // namespace nalto::web
