/*
 * Renders a Rack by running one host instance per rack instance, block by block, and records what
 * each received and produced. RackSession builds a Player per instance, then wires them: a stream
 * wire makes the downstream input read straight from the upstream output buffer, and every wire
 * routes the upstream's sent statuses and MIDI into the downstream's pending queue. run starts the
 * players in rackOrder, then for each block applies host changes and runs every player in that
 * same order. Within a block a Player splits processing at each event clock and can stand idle
 * when the module asks, holding its outputs.
 */
#include "RackRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

#include "nalto/HostRequest.h"
#include "nalto/host/HostInstance.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace {

float defaultValue(const PinSummary& pin) {
  // Default text strtof cannot read gives 0, as does a pin with no default.
  return pin.defaultText ? std::strtof(pin.defaultText->c_str(), nullptr) : 0.0f;
}

StreamSignal constantSignal(float value) {
  // A signal with only a constant set, used to feed unwired stream inputs their default.
  StreamSignal signal;
  signal.constant = value;
  return signal;
}

// Hands out block lengths as the patch's plan says.
class BlockSizes {
 public:
  // Seeded from the plan, so random block lengths repeat from run to run with the same seed; the
  // plan is held by reference and must outlive this object.
  explicit BlockSizes(const BlockPlan& plan) : plan_(plan), random_(plan.seed) {}
  int32_t next() {
    // Fixed sizes cycle, e.g. {64, 100} gives 64, 100, 64, ...; the list must not be empty. A
    // random plan draws uniformly between lowest and highest, both included.
    if (!plan_.random) return plan_.sizes[turn_++ % plan_.sizes.size()];
    return std::uniform_int_distribution<int32_t>(plan_.randomLowest, plan_.randomHighest)(random_);
  }

 private:
  const BlockPlan& plan_;
  std::mt19937 random_;
  size_t turn_ = 0;
};

// An event on its way along a wire to a downstream input.
struct WireEvent {
  // Compared with the downstream's own clocks to decide when it is delivered.
  int64_t clock;
  bool midi;
  int32_t pin;    // the downstream input
  int32_t value;  // packed MIDI message or pin status
};

class Player;

// Where one output's events go: a downstream player and its input pin.
struct Route {
  Player* downstream;
  int32_t input;
};

// One instance in the rack: its host side, its inputs from the patch and from wires, its
// recording and whether it idles.
class Player {
 public:
  // Keeps references to spec, settings and options, so the rack and options must outlive the
  // player; the host is made for the largest block so every planned block fits.
  Player(const RackInstance& spec, const Patch& settings, const RackOptions& options)
      : spec_(spec),
        settings_(settings),
        options_(options),
        library_(spec.module.path),
        host_(library_, settings.blocks.largest()) {
    if (!host_.made()) throw std::runtime_error("cannot make an instance of " + spec.module.path);
    recording_.instance = spec.name;
    recording_.module = spec.module;
    recording_.patch = spec.inputs;
    recording_.patch.sampleRate = settings.sampleRate;
    recording_.patch.length = settings.length;
    recording_.patch.blocks = settings.blocks;
    recording_.patch.host = settings.host;
    recording_.patch.hostTimeGiven = settings.hostTimeGiven;
    recording_.patch.title = settings.title;
    // Whole-length sample buffers are kept only with recordSamples; otherwise each stream gets an
    // empty vector.
    const size_t kept = options.recordSamples ? static_cast<size_t>(settings.length) : 0;
    for (const PinSummary& pin : spec.module.pins) {
      if (pin.isStream()) recording_.streams[pin.index].assign(kept, 0.0f);
      // Each stream input starts as a constant at its default; patch signals replace these below
      // and wiring removes them.
      if (pin.isStream() && pin.isInput()) signals_[pin.index] = constantSignal(defaultValue(pin));
    }
    for (const auto& [pin, signal] : spec.inputs.streams) signals_[pin] = signal;
  }

  host::HostInstance& host() { return host_; }

  // A stream wire gets the upstream output buffer; other wires pass nullptr and only route events.
  // Either way the input loses its own signal and is marked wired for its first status.
  void wireInput(int32_t input, float* upstreamBuffer, const std::string& source) {
    recording_.wiredFrom[input] = source;
    if (upstreamBuffer != nullptr) host_.useBuffer(input, upstreamBuffer);
    signals_.erase(input);
    wired_.push_back(input);
  }
  // Several routes can share one output; each gets every event that output sends.
  void routeOutput(int32_t output, Player* downstream, int32_t input) {
    routes_.emplace_back(output, Route{downstream, input});
  }

  void start() {
    host_.setSampleRate(static_cast<float>(settings_.sampleRate));
    host_.setBlockSize(settings_.blocks.largest());
    // Lists due at clock 0 are set before start, then every list pin's start value is recorded at
    // clock 0; deliverListsAt records only later changes.
    deliverListsAt(0);
    for (const PinSummary& pin : spec_.module.pins)
      if (pin.isList()) recording_.lists.push_back({0, pin.index, host_.pin(pin.index).listValue});
    host_.start();
    // Picks up what the module sent while starting, so it reaches downstream queues before the
    // first block.
    collectSent();
  }

  void runBlock(const HostBlock& block) {
    host_.setTempo(block.tempo);
    host_.setSongPosition(block.songPosition);
    host_.setTransportRunning(block.running);
    host_.setBlockStartClock(static_cast<int32_t>(block.clock));
    recording_.blocks.push_back(block);
    // Unwired inputs are filled for the whole block before any processing, and first statuses
    // follow, so their samples are already in the buffers.
    takeInputs(block.clock, block.length);
    if (block.clock == 0) sendFirstStatuses();
    const int64_t end = block.clock + block.length;
    // The block is split at every event clock, e.g. a block of 64 from 0 with a status at 20 runs
    // process(0, 20) then process(20, 44), the status delivered before the second.
    for (int64_t at = block.clock; at < end;) {
      deliverEventsAt(at);
      const int64_t next = std::min(nextEventClock(), end);
      const auto offset = static_cast<int32_t>(at - block.clock);
      const auto count = static_cast<int32_t>(next - at);
      // An idle module is not called; its outputs are filled with held values.
      if (idle_)
        holdOutputs(offset, count);
      else
        process(offset, count, next);
      recordOutputs(block.clock, offset, count);
      at = next;
    }
  }

  void enqueue(const WireEvent& event) {
    // Placed after any queued event with the same clock, keeping arrival order among ties, and
    // never before events already delivered.
    const auto after = std::upper_bound(
        pending_.begin() + static_cast<std::ptrdiff_t>(nextPending_), pending_.end(), event.clock,
        [](int64_t clock, const WireEvent& e) { return clock < e.clock; });
    pending_.insert(after, event);
  }

  InstanceRecording finish() {
    // An idle spell still open at the end is closed at the rack's length.
    if (idle_) recording_.idle.back().to = settings_.length;
    return {std::move(recording_), processCalls_, processedSamples_};
  }

 private:
  // Every stream input starts with a status, once the first block's samples are in its buffer:
  // an unwired one running when its signal changes, static otherwise; a wired one static until
  // its upstream sends one.
  void sendFirstStatuses() {
    // A status the patch gives at clock 0 for a pin replaces the automatic one.
    auto givenAtZero = [&](int32_t input) {
      return std::any_of(spec_.inputs.statuses.begin(), spec_.inputs.statuses.end(),
                         [&](const TimedStatus& s) { return s.clock == 0 && s.pin == input; });
    };
    for (const auto& [pin, signal] : signals_)
      if (!givenAtZero(pin))
        deliverStatus({0, pin, signal.varies() ? StatusRunning : StatusStatic});
    for (int32_t pin : wired_)
      if (!givenAtZero(pin)) deliverStatus({0, pin, StatusStatic});
  }

  void process(int32_t offset, int32_t count, int64_t end) {
    host_.process(offset, count);
    ++processCalls_;
    processedSamples_ += count;
    collectSent();
    // An idle request noted by collectSent takes effect from `end` onward, and only with
    // honourIdle; otherwise it is dropped.
    if (!idleAsked_) return;
    idleAsked_ = false;
    if (!options_.honourIdle) return;
    idle_ = true;
    recording_.idle.push_back({end, end});
    // Each stream output holds its last sample written in this call, at offset + count - 1.
    for (const PinSummary& pin : spec_.module.pins)
      if (pin.isStream() && !pin.isInput())
        held_.emplace_back(pin.index, host_.buffer(pin.index)[offset + count - 1]);
  }

  void wake(int64_t clock) {
    idle_ = false;
    held_.clear();
    // Closes the open idle spell at the waking clock; the next span is processed again.
    recording_.idle.back().to = clock;
  }

  // An idle module's outputs keep the last sample it wrote.
  void holdOutputs(int32_t offset, int32_t count) {
    for (const auto& [pin, value] : held_)
      std::fill(host_.buffer(pin) + offset, host_.buffer(pin) + offset + count, value);
  }

  void takeInputs(int64_t clock, int32_t length) {
    for (const auto& [pin, signal] : signals_) {
      float* buffer = host_.buffer(pin);
      // Only unwired inputs are filled, from the block's clock; a wired input's buffer is the
      // upstream's.
      for (int32_t i = 0; i < length; ++i) buffer[i] = signal.valueAt(clock + i);
    }
    if (!options_.recordSamples) return;
    // Recorded after filling, so wired inputs record what the upstream wrote this block.
    for (auto& [pin, samples] : recording_.streams)
      if (recording_.pin(pin).isInput())
        std::copy(host_.buffer(pin), host_.buffer(pin) + length, samples.begin() + clock);
  }

  void recordOutputs(int64_t clock, int32_t offset, int32_t count) {
    if (!options_.recordSamples) return;
    for (auto& [pin, samples] : recording_.streams) {
      if (recording_.pin(pin).isInput()) continue;
      const float* buffer = host_.buffer(pin);
      // Recorded per span at clock + offset, so values held while idle are recorded too.
      std::copy(buffer + offset, buffer + offset + count, samples.begin() + clock + offset);
    }
  }

  int64_t nextEventClock() const {
    const Patch& in = spec_.inputs;
    // Stays INT64_MAX when nothing is left, so runBlock runs on to the block's end.
    int64_t next = INT64_MAX;
    if (nextList_ < in.lists.size()) next = std::min(next, in.lists[nextList_].clock);
    if (nextStatus_ < in.statuses.size()) next = std::min(next, in.statuses[nextStatus_].clock);
    if (nextMidi_ < in.midi.size()) next = std::min(next, in.midi[nextMidi_].clock);
    if (nextPending_ < pending_.size()) next = std::min(next, pending_[nextPending_].clock);
    return next;
  }

  void deliverListsAt(int64_t clock) {
    const std::vector<TimedListValue>& lists = spec_.inputs.lists;
    // The patch's lists must be in clock order: the cursor only moves forward.
    for (; nextList_ < lists.size() && lists[nextList_].clock <= clock; ++nextList_) {
      host_.setListValue(lists[nextList_].pin, lists[nextList_].value);
      if (lists[nextList_].clock > 0) recording_.lists.push_back(lists[nextList_]);
    }
  }

  void deliverStatus(const TimedStatus& status) {
    host_.sendPinStatus(status.pin, status.status, static_cast<int32_t>(status.clock));
    recording_.statusesIn.push_back(status);
    // Replies are collected at once, so a status the module sends back reaches downstream queues
    // from the same span.
    collectSent();
  }

  void deliverMidi(const TimedMidi& midi) {
    host_.sendMidi(static_cast<int32_t>(midi.clock), midi.message);
    recording_.midiIn.push_back(midi);
    collectSent();
  }

  // Statuses and MIDI for this instance up to `clock`, from the patch and along wires; any of
  // them wakes an idle module at `clock`.
  void deliverEventsAt(int64_t clock) {
    // At one clock the order is lists, patch statuses, patch MIDI, then wire events.
    deliverListsAt(clock);
    host_.setSampleClock(static_cast<int32_t>(clock));
    const Patch& in = spec_.inputs;
    bool delivered = false;
    // The loop step sets delivered only after a delivery, so a loop with nothing due leaves it
    // false.
    for (; nextStatus_ < in.statuses.size() && in.statuses[nextStatus_].clock <= clock;
         delivered = true)
      deliverStatus(in.statuses[nextStatus_++]);
    for (; nextMidi_ < in.midi.size() && in.midi[nextMidi_].clock <= clock; delivered = true)
      deliverMidi(in.midi[nextMidi_++]);
    for (; nextPending_ < pending_.size() && pending_[nextPending_].clock <= clock;
         delivered = true) {
      const WireEvent event = pending_[nextPending_++];
      if (event.midi)
        deliverMidi({event.clock, event.value});
      else
        deliverStatus({event.clock, event.pin, event.value});
    }
    if (delivered && idle_) wake(clock);
  }

  void collectSent() {
    // Only requests logged since the last clearLog are seen, so each is handled once.
    for (const host::LoggedRequest& request : host_.requests()) {
      if (request.request == HostGetTimeInfo) ++recording_.timeInfoRequests;
      if (request.request == HostGoIdle) idleAsked_ = true;
      if (request.request != HostSendMidi && request.request != HostSetPinStatus) continue;
      // The request's pointer carries the clock, index the pin and value the status or packed MIDI
      // message.
      const SentByModule sent{static_cast<int32_t>(request.pointer), request.index, request.value,
                              request.request == HostSendMidi};
      recording_.sent.push_back(sent);
      // Each matching route gets a copy aimed at its own input pin.
      for (const auto& [output, route] : routes_)
        if (output == sent.pin)
          route.downstream->enqueue({sent.clock, sent.midi, route.input, sent.value});
    }
    host_.clearLog();
  }

  const RackInstance& spec_;
  const Patch& settings_;
  const RackOptions& options_;
  host::ModuleLibrary library_;
  host::HostInstance host_;
  Recording recording_;
  std::map<int32_t, StreamSignal> signals_;  // unwired stream inputs
  std::vector<int32_t> wired_;
  std::vector<std::pair<int32_t, Route>> routes_;  // by output pin
  // Sorted by clock; entries before nextPending_ are delivered but stay in the vector.
  std::vector<WireEvent> pending_;
  // Cursors into the patch's lists, statuses and MIDI and into pending_; each only moves forward.
  size_t nextPending_ = 0, nextList_ = 0, nextStatus_ = 0, nextMidi_ = 0;
  bool idle_ = false;
  bool idleAsked_ = false;
  // Output values held while idle; empty when awake.
  std::vector<std::pair<int32_t, float>> held_;
  int64_t processCalls_ = 0;
  int64_t processedSamples_ = 0;
};

class RackSession {
 public:
  RackSession(const Rack& rack, const RackOptions& options) : rack_(rack), order_(rackOrder(rack)) {
    // Players are made in instance order, so players_ indexes match the instance numbers that wire
    // ends use; unique_ptr keeps each Player's address fixed for the Route pointers.
    for (const RackInstance& instance : rack.instances)
      players_.push_back(std::make_unique<Player>(instance, rack.settings, options));
    for (const RackWire& wire : rack.wires) {
      Player& from = *players_[static_cast<size_t>(wire.from.instance)];
      Player& to = *players_[static_cast<size_t>(wire.to.instance)];
      // A wire counts as a stream wire by its upstream pin's kind.
      const bool stream = rack.instances[static_cast<size_t>(wire.from.instance)]
                              .module.pins[static_cast<size_t>(wire.from.pin)]
                              .isStream();
      to.wireInput(wire.to.pin, stream ? from.host().buffer(wire.from.pin) : nullptr,
                   rack.pinText(wire.from));
      from.routeOutput(wire.from.pin, &to, wire.to.pin);
    }
  }

  RackRecording run() {
    for (int32_t index : order_) player(index).start();
    const Patch& settings = rack_.settings;
    BlockSizes sizes(settings.blocks);
    for (int64_t clock = 0; clock < settings.length;) {
      applyHostChanges(clock);
      // Host time for the block is fixed before it runs, from the changes at or before its clock.
      const HostBlock block{clock, blockLength(clock, sizes.next()), tempo_, running_,
                            songPosition_};
      for (int32_t index : order_) player(index).runBlock(block);
      // Song position advances in beats: samples × tempo / (60 × rate); e.g. 48000 samples at 120
      // bpm and 48000 Hz add 2.0.
      if (running_) songPosition_ += block.length * tempo_ / (60.0 * settings.sampleRate);
      clock += block.length;
    }
    RackRecording recording;
    recording.rack = rack_;
    for (auto& p : players_) recording.instances.push_back(p->finish());
    return recording;
  }

 private:
  Player& player(int32_t index) { return *players_[static_cast<size_t>(index)]; }

  // The block ends early where the host's time information changes.
  int32_t blockLength(int64_t clock, int32_t wanted) const {
    // E.g. clock 0, wanted 128 and a tempo change at 100 give 100, so the next block starts on the
    // change; never past the rack's length. A change at the block's own clock does not cut it.
    int64_t end = std::min(clock + wanted, rack_.settings.length);
    for (const TimedHostChange& change : rack_.settings.host)
      if (change.clock > clock && change.clock < end) end = change.clock;
    return static_cast<int32_t>(end - clock);
  }

  void applyHostChanges(int64_t clock) {
    const std::vector<TimedHostChange>& changes = rack_.settings.host;
    // The host changes must be in clock order, as the cursor only moves forward.
    while (nextHostChange_ < changes.size() && changes[nextHostChange_].clock <= clock) {
      const TimedHostChange& change = changes[nextHostChange_++];
      if (change.tempo) tempo_ = *change.tempo;
      if (change.running) running_ = *change.running;
      if (change.songPosition) songPosition_ = *change.songPosition;
    }
  }

  const Rack& rack_;
  std::vector<int32_t> order_;
  std::vector<std::unique_ptr<Player>> players_;
  size_t nextHostChange_ = 0;
  // Host time before any change: 120 bpm, stopped, at song position 0.
  double tempo_ = 120.0;
  bool running_ = false;
  double songPosition_ = 0.0;
};

}  // namespace

std::vector<const Recording*> RackRecording::recordings() const {
  std::vector<const Recording*> all;
  // Pointers into `instances`, valid only while this RackRecording lives and its instances are not
  // changed.
  for (const InstanceRecording& instance : instances) all.push_back(&instance.recording);
  return all;
}

RackRecording renderRack(const Rack& rack, const RackOptions& options) {
  // The session lives only for this call.
  return RackSession(rack, options).run();
}

}  // namespace nalto::modhost
