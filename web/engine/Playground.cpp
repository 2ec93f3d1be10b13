/*
 * Runs the playground engine around one loaded patch. load parses the text into JSON and a rack,
 * keeping both with the listen sources and the starting host time. The setup calls edit that JSON,
 * and exported turns it into a timed patch that makeTake reads back into a fresh rack.
 * renderOutputs and startLive read the edited JSON into racks of their own, and describe reports
 * the loaded rack. startLive must come before playQuantum, which uses the live player unchecked,
 * while the live change calls do nothing until a player exists.
 */
#include "Playground.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Patch.h"
#include "RackPatch.h"
#include "RecordingCsv.h"
#include "SetupExport.h"
#include "TakeEnd.h"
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

// Parses with exceptions on and comments allowed; a parse error is rethrown as runtime_error with
// a "not JSON:" prefix, so callers catch one type.
json parsed(const std::string& text) {
  try {
    return json::parse(text, nullptr, true, true);
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("not JSON: ") + error.what());
  }
}

std::string fileText(const std::string& path) {
  // The file is read in binary mode, so its line endings come back unchanged.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A pin with choices also gets its choice list and current value; a range expands to one choice
// per integer, so lowest 1 and highest 3 give labels 1, 2 and 3.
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

// What a listened source is, for the page: "notes of arp · MIDI Out".
std::string sourceLabel(const Rack& rack, const modhost::ListenSource& source) {
  // A rack of one unnamed instance comes from a single-module patch, so its pins are named without
  // the instance.
  const bool single = rack.instances.size() == 1 && rack.instances.front().name.empty();
  const auto name = [&](const modhost::RackPin& pin) {
    return single ? rack.instances.front().module.pins[static_cast<size_t>(pin.pin)].name
                  : rack.pinText(pin);
  };
  // Pitch breaks out of the switch and takes the tone label below.
  switch (source.kind) {
    case modhost::ListenKind::notes:
      return "notes of " + name(source.pin);
    case modhost::ListenKind::click:
      return "clicks of " + name(source.pin);
    case modhost::ListenKind::pitch:
      break;
  }
  return "tone of " + name(source.pin);
}

}  // namespace

Playground::Playground(const modhost::ModuleFinder& modules) : modules_(modules) {
  // The render folder is made once here, so renderOutputs can write its CSV straight into it.
  std::filesystem::create_directories(kRenderFolder);
}

Playground::~Playground() = default;

Rack Playground::readSetup(const json& patch) const {
  // Only an object can name a module or hold a rack; anything else fails before the patch reader
  // runs.
  if (!patch.is_object())
    throw std::runtime_error("a patch names its module (\"module\") or holds a \"rack\"");
  return modhost::parsePatchAsRack(patch, "", modules_);
}

void Playground::load(const std::string& patchText) {
  // Every step that can throw runs before any member changes, so a bad patch leaves the loaded one
  // in place.
  json patch = parsed(patchText);
  Rack rack = readSetup(patch);
  std::vector<modhost::ListenSource> sources = modhost::parseListen(patch, rack);
  // The old player goes before the rack it was built on, and live play must be started again for
  // the new patch.
  player_.reset();
  liveSound_.reset();
  liveRack_.reset();
  patch_ = std::move(patch);
  rack_ = std::move(rack);
  sources_ = std::move(sources);
  volumes_.assign(sources_.size(), 1.0f);
  single_ = !modhost::isRackPatch(patch_);
  tempo_ = 120.0;
  running_ = false;
  songPosition_ = 0.0;
  // Changes at clock 0 set the starting tempo, transport and position; the scan stops at the first
  // later change, relying on clock order.
  for (const modhost::TimedHostChange& change : rack_.settings.host) {
    if (change.clock > 0) break;
    if (change.tempo) tempo_ = *change.tempo;
    if (change.running) running_ = *change.running;
    if (change.songPosition) songPosition_ = *change.songPosition;
  }
  timeline_.reset(rack_.settings.host);
  buildLanesAndSources();
}

json& Playground::instanceJson(json& patch, int32_t instance) const {
  return single_ ? patch : patch.at("rack").at(static_cast<size_t>(instance));
}

std::string Playground::renderOutputs() const {
  // The rack is read again from patch_, so edits made since loading are rendered.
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
    // The player lives in its own scope, so it is gone before the sink is closed.
    modhost::RackPlayer player(rack, {sink.get()});
    while (player.clock() < rack.settings.length) player.playBlock();
  }
  sink.reset();  // closes the file
  return fileText(path);
}

std::string Playground::exportPatch(double sampleRate, double seconds) const {
  return exported(sampleRate, seconds).dump(2) + "\n";
}

json Playground::exported(double sampleRate, double seconds) const {
  json patch = patch_;
  patch["sampleRate"] = sampleRate;
  patch["blockSize"] = kQuantum;
  patch["length"] = std::to_string(seconds) + "s";
  modhost::PatchTime time{sampleRate, 0};
  // The length goes through PatchTime as the patch reader would read it, so keepChangesBefore cuts
  // at the same clock the reader will end on.
  time.length = time.clock(modhost::JsonEntry(patch["length"], "length"));
  if (single_)
    keepChangesBefore(patch, time);
  else
    for (json& module : patch.at("rack")) keepChangesBefore(module, time);
  patch.erase("calls");
  // The host section is rebuilt from the patch's own host entries, the timeline and the musician's
  // tempo, transport and position.
  patch["host"] = exportedHost(patch_.value("host", json::object()), time, timeline_, tempo_,
                               running_, songPosition_);
  return patch;
}

void Playground::makeTake(double sampleRate, double seconds) {
  // The take reads the exported patch, so it plays exactly what exportPatch would write.
  const Rack rack = readSetup(exported(sampleRate, seconds));
  const int64_t length = rack.settings.length;
  BlockPins pins;
  modhost::RackPlayer player(rack, {&pins});
  modhost::Recordings recordings;
  for (size_t i = 0; i < rack.instances.size(); ++i)
    recordings.push_back(&player.recording(static_cast<int32_t>(i)));
  modhost::LiveSound sound(sources_, sampleRate, kQuantum);
  // Room for every interleaved frame of the take at once.
  std::vector<float> stereo(2 * static_cast<size_t>(length));
  float peak = 0.0f;
  // The host steps in whole quanta, and the last one may pass length, so only frames up to length
  // are copied; length 300 gives copies of 128, 128 and 44 frames.
  for (int64_t clock = 0; clock < length; clock += kQuantum) {
    player.playBlock();
    sound.playBlock(clock, kQuantum, *pins.pins(), recordings);
    const auto frames = static_cast<int32_t>(std::min<int64_t>(kQuantum, length - clock));
    // Frames are interleaved, so frame clock starts at sample 2·clock.
    float* at = stereo.data() + 2 * clock;
    std::copy(sound.stereo(), sound.stereo() + 2 * frames, at);
    modhost::fadeTakeEnd(at, frames, clock, length, sampleRate);
    for (int32_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::fabs(at[i]));
  }
  // The gain depends on the peak of the whole take, so scaling waits until every quantum has
  // played.
  const float gain = modhost::takeGain(peak);
  take_.resize(stereo.size());
  // As the sound files' library writes floats as 16 bits: scaled by 32767, to the nearest.
  for (size_t i = 0; i < stereo.size(); ++i)
    take_[i] = static_cast<int16_t>(std::lrintf(stereo[i] * gain * 32767.0f));
}

void Playground::startLive(double sampleRate) {
  json live = patch_;
  live["sampleRate"] = sampleRate;
  live["blockSize"] = kQuantum;
  live["length"] = kLiveLength;
  live.erase("calls");
  // The old player goes before the rack it was built on is replaced.
  player_.reset();
  liveRack_ = std::make_unique<Rack>(readSetup(live));
  timeline_.reset(std::move(liveRack_->settings.host));  // played here, the musician's taking over
  // The host list is emptied after the move, so the player built next from this rack applies no
  // host changes of its own.
  liveRack_->settings.host.clear();
  player_ = std::make_unique<modhost::RackPlayer>(*liveRack_,
                                                  std::vector<modhost::StreamSink*>{&blockPins_});
  // The player starts at the setup's time, and the patch's clock-0 changes then apply on top,
  // since reset left nothing taken over.
  modhost::HostTime& time = player_->hostTime();
  time.tempo = tempo_;
  time.running = running_;
  time.songPosition = songPosition_;
  timeline_.apply(0, time);
  liveSound_ = std::make_unique<modhost::LiveSound>(sources_, sampleRate, kQuantum);
  // Volumes set before live play carry over into the new mix.
  for (size_t i = 0; i < sources_.size(); ++i) liveSound_->mix().setVolume(i, volumes_[i]);
  liveSound_->mix().measureLevels(true);
  liveRecordings_.clear();
  for (size_t i = 0; i < liveRack_->instances.size(); ++i)
    liveRecordings_.push_back(&player_->recording(static_cast<int32_t>(i)));
  // The first block tells where the host keeps the pins; its sound is not heard, but what the
  // rack's MIDI outputs send in it, and the song's time at its start, are the page's to pass on
  // with the first quantum heard: a synth gets the song's first note and a clock its first beat.
  quantumMidi_.keepSong(time);
  player_->playBlock();
  quantumMidi_.collect(liveRecordings_, 0, kQuantum);
  liveSound_->playBlock(0, kQuantum, *blockPins_.pins(), liveRecordings_);
  buildLanesAndSources();
  // The counters restart here, so liveAllocations counts only what later quanta allocate, not what
  // startLive did.
  quanta_ = 0;
  allocationsBefore_ = host::realtimeAllocationCount();
}

// Each instance gets a lane for each MIDI or stream output, in pin order, then an idle lane. Each
// MIDI lane also gets a NoteLane holding its index into laneSamples_.
void Playground::buildLanesAndSources() {
  lanes_.clear();
  noteLanes_.clear();
  for (size_t i = 0; i < rack_.instances.size(); ++i) {
    const RackInstance& instance = rack_.instances[i];
    const auto index = static_cast<int32_t>(i);
    const std::string prefix = instance.name.empty() ? "" : instance.name + " · ";
    for (const modhost::PinSummary& pin : instance.module.pins) {
      if (pin.isInput()) continue;
      const std::string label = prefix + pin.name;
      if (pin.isMidi()) {
        // The NoteLane is made before its Lane is pushed, so lanes_.size() is that Lane's index.
        noteLanes_.emplace_back(index, pin.index, lanes_.size());
        lanes_.push_back({Lane::Kind::Notes, index, pin.index, label});
      } else if (pin.isStream()) {
        lanes_.push_back({Lane::Kind::Stream, index, pin.index, label});
      }
    }
    lanes_.push_back({Lane::Kind::Idle, index, -1, prefix + "idle"});
  }
  // Buffers are sized here, outside the audio path, so playQuantum only writes into them.
  laneSamples_.assign(lanes_.size() * kQuantum, 0.0f);
  sound_.assign(2 * kQuantum, 0.0f);
  levels_.assign(sources_.size(), 0.0f);
}

void Playground::playQuantum() {
  host::RealtimeSection section;
  modhost::HostTime& time = player_->hostTime();
  const int64_t clock = player_->clock();
  // The patch's due changes apply first, and then any taken-over control overwrites them, so the
  // musician's value wins.
  timeline_.apply(clock, time);
  if (timeline_.taken(PatchTimeline::kTempo)) time.tempo = tempo_;
  if (timeline_.taken(PatchTimeline::kTransport)) time.running = running_;
  if (jumpTo_ >= 0.0) time.songPosition = jumpTo_;
  jumpTo_ = -1.0;  // a jump is told once; then the host's position moves on by itself
  // The song time is kept before the block plays, so quantumMidi holds the time at the quantum's
  // start.
  quantumMidi_.keepSong(time);
  player_->playBlock();
  quantumMidi_.collect(liveRecordings_, clock, kQuantum);
  // Stream and idle lanes are filled from this block's pins; note lanes then follow from this
  // block's recordings.
  fillLanes();
  for (NoteLane& lane : noteLanes_)
    lane.fill(player_->recording(lane.instance()), clock,
              laneSamples_.data() + lane.lane() * kQuantum, kQuantum);
  modhost::SoundMix& mix = liveSound_->mix();
  // Levels are cleared before the block, so levels_ holds only this quantum's peaks.
  mix.forgetLevels();
  liveSound_->playBlock(clock, kQuantum, *blockPins_.pins(), liveRecordings_);
  const float* stereo = liveSound_->stereo();
  // The interleaved stereo is split into a left half and a right half of kQuantum samples each,
  // scaled by kLiveGain.
  for (int32_t i = 0; i < kQuantum; ++i) {
    sound_[static_cast<size_t>(i)] = stereo[2 * i] * kLiveGain;
    sound_[static_cast<size_t>(kQuantum + i)] = stereo[2 * i + 1] * kLiveGain;
  }
  for (size_t s = 0; s < levels_.size(); ++s) levels_[s] = mix.levels()[s] * kLiveGain;
  ++quanta_;
}

// Stream lanes copy their pins and idle lanes say whether their instance idles; the sources fill
// the note lanes.
void Playground::fillLanes() {
  for (size_t l = 0; l < lanes_.size(); ++l) {
    const Lane& lane = lanes_[l];
    float* out = laneSamples_.data() + l * kQuantum;
    if (lane.kind == Lane::Kind::Stream) {
      // map::at throws if the host kept no pin under this key.
      const float* samples = blockPins_.pins()->at(modhost::rackPinKey(lane.instance, lane.pin));
      std::copy(samples, samples + kQuantum, out);
    } else if (lane.kind == Lane::Kind::Idle) {
      // Idle lanes hold 1 over the whole quantum while the instance idles, and 0 while it runs.
      std::fill(out, out + kQuantum, player_->instance(lane.instance).idle() ? 1.0f : 0.0f);
    }
  }
}

int64_t Playground::liveAllocations() const {
  return host::realtimeAllocationCount() - allocationsBefore_;
}

void Playground::setTransport(bool running) {
  running_ = running;
  // Touching a control takes it over, so the patch's later changes of it stop applying.
  timeline_.take(PatchTimeline::kTransport);
}
void Playground::setTempo(double tempo) {
  tempo_ = tempo;
  timeline_.take(PatchTimeline::kTempo);
}
void Playground::jumpToBar(int32_t bar) {
  timeline_.take(PatchTimeline::kSongPosition);
  // Bars are four beats, counted from bar 1: bar 3 gives position 8.
  songPosition_ = 4.0 * (bar - 1);
  // The next playQuantum makes this jump once.
  jumpTo_ = songPosition_;
}

void Playground::setList(int32_t instance, int32_t pin, int16_t value) {
  const modhost::PinSummary& summary =
      rack_.instances.at(static_cast<size_t>(instance)).module.pins.at(static_cast<size_t>(pin));
  // Only the JSON changes, while rack_ stays as loaded; the value is stored as its label when the
  // pin has choices, or else as its number.
  instanceJson(patch_, instance)["lists"][summary.name] =
      summary.choices ? summary.choices->labelOf(value) : std::to_string(value);
}

void Playground::setInput(int32_t instance, int32_t pin, float value) {
  const modhost::PinSummary& summary =
      rack_.instances.at(static_cast<size_t>(instance)).module.pins.at(static_cast<size_t>(pin));
  instanceJson(patch_, instance)["streams"][summary.name] = value;
}

void Playground::changeList(int32_t instance, int32_t pin, int16_t value) {
  // Without a live player, the change has nowhere to go and is dropped.
  if (player_) player_->instance(instance).setListValue(pin, value);
}

void Playground::changeInput(int32_t instance, int32_t pin, float value) {
  // The change is timed at the player's current clock, so it takes effect from the next quantum.
  if (player_) player_->instance(instance).setConstantInput(player_->clock(), pin, value);
}

void Playground::sendMidi(int32_t instance, int32_t message, int32_t ahead) {
  if (!player_) return;
  // ahead is clamped to 0..kMostAhead, so -5 becomes 0 and 2000 becomes 1024.
  const int64_t clock = player_->clock() + std::clamp(ahead, 0, kMostAhead);
  player_->instance(instance).receiveMidi(clock, message);
}

void Playground::setSource(int32_t source, float gain, bool muted) {
  // A source index out of range is ignored.
  if (source < 0 || static_cast<size_t>(source) >= volumes_.size()) return;
  // Muting stores 0, so unmuting needs the gain passed again.
  volumes_[static_cast<size_t>(source)] = muted ? 0.0f : gain;
  if (liveSound_)
    liveSound_->mix().setVolume(static_cast<size_t>(source), volumes_[static_cast<size_t>(source)]);
}

std::string Playground::describe() const {
  json instances = json::array();
  for (const RackInstance& instance : rack_.instances) {
    json pins = json::array();
    for (const modhost::PinSummary& pin : instance.module.pins) {
      // A pin's value is the choice value of its default, or 0, unless the loaded rack has a list
      // value at clock 0.
      int16_t value = 0;
      if (pin.choices && pin.defaultText)
        value = pin.choices->valueOf(*pin.defaultText).value_or(0);
      for (const modhost::TimedListValue& list : instance.inputs.lists)
        if (list.pin == pin.index && list.clock == 0) value = list.value;
      pins.push_back(pinJson(pin, value));
    }
    json streams = json::object();  // unwired inputs whose value stays put
    // Each stream input starts at its default text read as a float, or at 0.
    for (const modhost::PinSummary& pin : instance.module.pins)
      if (pin.isStream() && pin.isInput())
        streams[std::to_string(pin.index)] =
            pin.defaultText ? std::strtof(pin.defaultText->c_str(), nullptr) : 0.0f;
    // Inputs whose signal varies are dropped, and constant ones take the rack's value.
    for (const auto& [pin, signal] : instance.inputs.streams)
      if (signal.varies())
        streams.erase(std::to_string(pin));
      else
        streams[std::to_string(pin)] = signal.constant;
    // The instance's index is recovered from its address in the vector.
    const auto index = static_cast<int32_t>(&instance - rack_.instances.data());
    // Wired inputs are dropped too, since a wire drives them.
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
  for (const modhost::ListenSource& source : sources_)
    sources.push_back({{"label", sourceLabel(rack_, source)},
                       {"voice", source.kind != modhost::ListenKind::click},
                       {"kind", source.kind == modhost::ListenKind::notes   ? "notes"
                                : source.kind == modhost::ListenKind::click ? "click"
                                                                            : "pitch"},
                       {"level", source.level},
                       {"pan", source.pan}});
  return json{{"title", rack_.settings.title},
              {"tempo", tempo_},
              {"seconds", static_cast<double>(rack_.settings.length) / rack_.settings.sampleRate},
              {"instances", instances},
              {"wires", wires},
              {"lanes", lanes},
              {"sources", sources},
              {"timeline", timelineJson(rack_)}}
      .dump();
}

}  // namespace nalto::web
