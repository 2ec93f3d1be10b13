#include "InstanceRun.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "nalto/HostRequest.h"

namespace nalto::modhost {

namespace {

float defaultValue(const PinSummary& pin) {
  return pin.defaultText ? std::strtof(pin.defaultText->c_str(), nullptr) : 0.0f;
}

const host::ModuleLibrary& playable(const ModuleSummary& module) {
  if (!module.library) throw std::runtime_error("no library to play " + module.name + " from");
  return *module.library;
}

StreamSignal constantSignal(float value) {
  StreamSignal signal;
  signal.constant = value;
  return signal;
}

}  // namespace

InstanceRun::InstanceRun(const ModuleSummary& module, const ModuleInputs& inputs,
                         const Patch& patch, const RunOptions& options, Recording& recording)
    : library_(module.library),
      host_(playable(module), patch.blockSize),
      patch_(patch),
      inputs_(inputs),
      options_(options),
      recording_(recording) {
  if (!host_.made()) throw std::runtime_error("cannot make an instance of " + module.path);
  recording_.module = module;
  for (const PinSummary& pin : module.pins) {
    if (pin.isStream()) blockPins_[pin.index] = nullptr;
    if (pin.isStream() && pin.isInput()) signals_[pin.index] = constantSignal(defaultValue(pin));
  }
  for (const auto& [pin, signal] : inputs.streams) signals_[pin] = signal;
  if (options.live) reserveRecords();
}

// Room for far more than one block's events, so that a live block never has to grow a record.
void InstanceRun::reserveRecords() {
  constexpr size_t kEventsPerBlock = 1024;
  pending_.reserve(kEventsPerBlock);
  recording_.sent.reserve(kEventsPerBlock);
  recording_.midiIn.reserve(kEventsPerBlock);
  recording_.statusesIn.reserve(kEventsPerBlock);
  recording_.lists.reserve(kEventsPerBlock);
  recording_.idle.reserve(2);
  held_.reserve(recording_.module.pins.size());
  setLive_.assign(recording_.module.pins.size(), false);
}

void InstanceRun::setListValue(int32_t pin, int16_t value) {
  host_.setListValue(pin, value);
  if (static_cast<size_t>(pin) < setLive_.size()) setLive_[static_cast<size_t>(pin)] = true;
}

void InstanceRun::setConstantInput(int64_t clock, int32_t pin, float value) {
  const auto signal = signals_.find(pin);
  if (signal == signals_.end() || signal->second.varies()) return;
  signal->second.constant = value;
  std::fill(host_.buffer(pin), host_.buffer(pin) + patch_.blockSize, value);
  if (pending_.size() < pending_.capacity()) enqueue({clock, false, pin, StatusOneOff});
}

void InstanceRun::receiveMidi(int64_t clock, int32_t message) {
  if (pending_.size() < pending_.capacity()) enqueue({clock, true, 0, message});
}

void InstanceRun::forgetEvents() {
  recording_.sent.clear();
  recording_.midiIn.clear();
  recording_.statusesIn.clear();
  recording_.lists.clear();
  if (!idle_) {
    recording_.idle.clear();
  } else if (recording_.idle.size() > 1) {
    recording_.idle.erase(recording_.idle.begin(), recording_.idle.end() - 1);
  }
}

void InstanceRun::wireInput(int32_t input, float* upstreamBuffer, const std::string& source) {
  if (upstreamBuffer != nullptr) host_.useBuffer(input, upstreamBuffer);
  signals_.erase(input);
  wired_.push_back(input);
  recording_.wiredFrom[input] = source;
}

void InstanceRun::routeOutput(int32_t output, InstanceRun* downstream, int32_t input) {
  routes_.push_back({output, downstream, input});
}

void InstanceRun::start(const HostTime& time) {
  host_.setSampleRate(static_cast<float>(patch_.sampleRate));
  host_.setBlockSize(patch_.blockSize);
  deliverListsAt(0);
  for (const PinSummary& pin : recording_.module.pins)
    if (pin.isList()) recording_.lists.push_back({0, pin.index, host_.pin(pin.index).listValue});
  tellTime(time);
  gatherStatuses();
  host_.start();
  collectSent();
  // Every buffer stays where it is from now on, wired ones included.
  for (auto& [pin, buffer] : blockPins_) buffer = host_.buffer(pin);
}

void InstanceRun::beginBlock(int64_t clock, const HostTime& time) {
  tellTime(time);
  host_.setBlockStartClock(static_cast<int32_t>(clock));
  // A constant input's buffer keeps its value from the first block on; only the others are
  // filled again.
  if (started_) {
    for (const auto& [buffer, signal] : varying_)
      for (int32_t i = 0; i < patch_.blockSize; ++i) buffer[i] = signal->valueAt(clock + i);
    return;
  }
  for (const auto& [pin, signal] : signals_) {
    float* buffer = host_.buffer(pin);
    for (int32_t i = 0; i < patch_.blockSize; ++i) buffer[i] = signal.valueAt(clock + i);
    if (signal.varies()) varying_.emplace_back(buffer, &signal);
  }
  started_ = true;
  sendFirstStatuses();
}

// The patch's statuses, and those the host announces for each unwired input's signal after the
// first; where the patch gives a status for that pin and sample itself, the patch's stands.
void InstanceRun::gatherStatuses() {
  statuses_ = inputs_.statuses;
  for (const auto& [pin, signal] : signals_)
    for (const auto& [clock, status] : signal.statuses(patch_.length))
      if (clock > 0 && !givenByPatch(clock, pin)) statuses_.push_back({clock, pin, status});
  std::stable_sort(statuses_.begin(), statuses_.end(),
                   [](const TimedStatus& a, const TimedStatus& b) { return a.clock < b.clock; });
}

// The patch's statuses are in time order: only those at `clock` are looked at.
bool InstanceRun::givenByPatch(int64_t clock, int32_t pin) const {
  const auto from =
      std::lower_bound(inputs_.statuses.begin(), inputs_.statuses.end(), clock,
                       [](const TimedStatus& status, int64_t at) { return status.clock < at; });
  for (auto it = from; it != inputs_.statuses.end() && it->clock == clock; ++it)
    if (it->pin == pin) return true;
  return false;
}

// Every stream input starts with a status, once the first block's samples are in its buffer: an
// unwired one as its signal's first, a wired one static until its upstream sends one.
void InstanceRun::sendFirstStatuses() {
  for (const auto& [pin, signal] : signals_)
    if (!givenByPatch(0, pin))
      deliverStatus({0, pin, signal.statuses(patch_.length).front().second});
  for (int32_t pin : wired_)
    if (!givenByPatch(0, pin)) deliverStatus({0, pin, StatusStatic});
}

void InstanceRun::runCall(int64_t blockClock, int32_t offset, int32_t count) {
  const int64_t end = blockClock + offset + count;
  for (int64_t clock = blockClock + offset; clock < end;) {
    // Most calls bring no event: the next one's clock is kept, and looked for again only there.
    if (clock >= nextEvent_) {
      deliverEventsAt(clock);
      nextEvent_ = nextEventClock();
    }
    const int64_t until = std::min(nextEvent_, end);
    const auto from = static_cast<int32_t>(clock - blockClock);
    const auto samples = static_cast<int32_t>(until - clock);
    if (idle_)
      holdOutputs(from, samples);
    else
      process(from, samples, until);
    clock = until;
  }
}

// The last block plays whole; what happened past the render's length is not recorded.
void InstanceRun::finish() {
  if (idle_) recording_.idle.back().to = patch_.length;
  std::vector<IdleStretch>& idle = recording_.idle;
  idle.erase(std::remove_if(idle.begin(), idle.end(),
                            [&](const IdleStretch& s) { return s.from >= patch_.length; }),
             idle.end());
  for (IdleStretch& stretch : idle) stretch.to = std::min(stretch.to, patch_.length);
}

void InstanceRun::process(int32_t offset, int32_t count, int64_t end) {
  host_.process(offset, count);
  ++processCalls_;
  processedSamples_ += count;
  collectSent();
  if (!idleAsked_) return;
  idleAsked_ = false;
  if (!options_.honourIdle) return;
  idle_ = true;
  heldFromStart_ = heldWhole_ = false;
  recording_.idle.push_back({end, end});
  for (const PinSummary& pin : recording_.module.pins)
    if (pin.isStream() && !pin.isInput()) {
      float* buffer = host_.buffer(pin.index);
      held_.emplace_back(buffer, buffer[offset + count - 1]);
    }
}

// An idle module's outputs keep the last sample it wrote. Nothing else writes them, so once a
// whole block holds the values, the buffers keep them until the module is called again.
void InstanceRun::holdOutputs(int32_t offset, int32_t count) {
  if (heldWhole_) return;
  if (offset == 0) heldFromStart_ = true;
  for (const auto& [buffer, value] : held_)
    std::fill(buffer + offset, buffer + offset + count, value);
  heldWhole_ = heldFromStart_ && offset + count == patch_.blockSize;
}

void InstanceRun::tellTime(const HostTime& time) {
  host_.setTempo(time.tempo);
  host_.setSongPosition(time.songPosition);
  host_.setTransportRunning(time.running);
}

int64_t InstanceRun::nextEventClock() const {
  int64_t next = INT64_MAX;
  if (nextList_ < inputs_.lists.size()) next = std::min(next, inputs_.lists[nextList_].clock);
  if (nextStatus_ < statuses_.size()) next = std::min(next, statuses_[nextStatus_].clock);
  if (nextMidi_ < inputs_.midi.size()) next = std::min(next, inputs_.midi[nextMidi_].clock);
  if (nextPending_ < pending_.size()) next = std::min(next, pending_[nextPending_].clock);
  return next;
}

void InstanceRun::deliverListsAt(int64_t clock) {
  for (; nextList_ < inputs_.lists.size() && inputs_.lists[nextList_].clock <= clock; ++nextList_) {
    const TimedListValue& change = inputs_.lists[nextList_];
    if (static_cast<size_t>(change.pin) < setLive_.size() &&
        setLive_[static_cast<size_t>(change.pin)])
      continue;
    host_.setListValue(change.pin, change.value);
    if (change.clock > 0) recording_.lists.push_back(change);
  }
}

void InstanceRun::deliverStatus(const TimedStatus& status) {
  host_.sendPinStatus(status.pin, status.status, static_cast<int32_t>(status.clock));
  if (status.clock < patch_.length) recording_.statusesIn.push_back(status);
  collectSent();
}

void InstanceRun::deliverMidi(const TimedMidi& midi) {
  host_.sendMidi(static_cast<int32_t>(midi.clock), midi.message);
  if (midi.clock < patch_.length) recording_.midiIn.push_back(midi);
  collectSent();
}

// Statuses and MIDI for this instance up to `clock`, from the patch and along wires, with the
// host's sample clock at `clock`; any of them wakes an idle module there.
void InstanceRun::deliverEventsAt(int64_t clock) {
  deliverListsAt(clock);
  host_.setSampleClock(static_cast<int32_t>(clock));
  bool delivered = false;
  for (; nextStatus_ < statuses_.size() && statuses_[nextStatus_].clock <= clock; delivered = true)
    deliverStatus(statuses_[nextStatus_++]);
  for (; nextMidi_ < inputs_.midi.size() && inputs_.midi[nextMidi_].clock <= clock;
       delivered = true)
    deliverMidi(inputs_.midi[nextMidi_++]);
  for (; nextPending_ < pending_.size() && pending_[nextPending_].clock <= clock;
       delivered = true) {
    const WireEvent event = pending_[nextPending_++];
    if (event.midi)
      deliverMidi({event.clock, event.value});
    else
      deliverStatus({event.clock, event.pin, event.value});
  }
  if (nextPending_ == pending_.size()) {  // all delivered: the queue starts again, room kept
    pending_.clear();
    nextPending_ = 0;
  }
  if (!delivered || !idle_) return;
  idle_ = false;
  held_.clear();
  recording_.idle.back().to = clock;
}

void InstanceRun::enqueue(const WireEvent& event) {
  const auto after = std::upper_bound(
      pending_.begin() + static_cast<std::ptrdiff_t>(nextPending_), pending_.end(), event.clock,
      [](int64_t clock, const WireEvent& e) { return clock < e.clock; });
  pending_.insert(after, event);
  nextEvent_ = std::min(nextEvent_, event.clock);
}

void InstanceRun::collectSent() {
  for (const host::LoggedRequest& request : host_.requests()) {
    if (request.request == HostGetTimeInfo) ++recording_.timeInfoRequests;
    if (request.request == HostGoIdle) idleAsked_ = true;
    if (request.request != HostSendMidi && request.request != HostSetPinStatus) continue;
    const SentByModule sent{static_cast<int32_t>(request.pointer), request.index, request.value,
                            request.request == HostSendMidi};
    if (sent.clock < patch_.length) recording_.sent.push_back(sent);
    for (const Route& route : routes_)
      if (route.output == sent.pin)
        route.downstream->enqueue({sent.clock, sent.midi, route.input, sent.value});
  }
  host_.clearLog();
}

}  // namespace nalto::modhost
