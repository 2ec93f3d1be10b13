// The announced-outputs check: a module that lets the host idle it, or that tells downstream
// modules an output holds still, must say when that output moves. Every change of a stream
// output's samples has to come under a status the module sent for that output: while its last
// status is running (2 or more), or in a call that begins within one block size of a status below
// 2 (the time a module settles after a change). The module is driven as a host drives it: inputs
// that hold still for long stretches with their statuses, calls cut at events, and no process
// call while the module idles, its outputs held at their last samples. It runs alone, and as
// the second of two instances whose stream outputs feed its stream inputs.
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CallTime.h"
#include "Checks.h"
#include "ModuleSummary.h"
#include "nalto/HostRequest.h"
#include "nalto/PinDescription.h"
#include "nalto/host/FloatBits.h"
#include "nalto/host/HostInstance.h"

namespace nalto::modhost {

namespace {

using host::bitsOf;

constexpr int32_t kBlock = 64;  // the buffer length, also told as the block size
constexpr int32_t kBlocks = 3000;
constexpr float kSampleRate = 48000.0f;

struct PendingEvent {
  int32_t clock;
  bool midi;
  int32_t pin;  // status events
  int32_t value;
};

// What the module last said about one stream output, and the output's last sample.
struct OutputWatch {
  int32_t pin;
  std::string name;
  bool running = false;
  int64_t announcedUntil = INT64_MIN;  // calls beginning before this clock may change it
  bool seen = false;
  uint32_t last = 0;
};

// A stream input the check drives itself: a value held still, or a signal that keeps moving.
struct ScriptedInput {
  int32_t pin;
  bool running = false;
  float value = 0.0f;
};

class Instance {
 public:
  Instance(const host::ModuleLibrary& library, uint32_t seed, std::string label)
      : host_(library, kBlock), random_(seed), label_(std::move(label)) {}

  bool made() const { return host_.made(); }
  host::HostInstance& host() { return host_; }
  const std::vector<PinSummary>& pins() const { return pins_; }

  void start() {
    for (int32_t i = 0; i < host_.describedPinCount(); ++i) {
      pins_.push_back(summarizePin(i, host_.pin(i).description));
      const PinSummary& pin = pins_.back();
      if (pin.isStream() && !pin.isInput()) outputs_.push_back({i, pin.name});
    }
    host_.setSampleRate(kSampleRate);
    host_.setBlockSize(kBlock);
    host_.setTempo(120.0);
    host_.setTransportRunning(true);
    host_.start();
    readRequests();
  }

  // Inputs this instance reads from another instance's outputs; the others are scripted.
  void wire(int32_t input, float* upstreamBuffer) {
    host_.useBuffer(input, upstreamBuffer);
    wired_.push_back(input);
  }
  void script() {
    for (const PinSummary& pin : pins_) {
      if (!pin.isInput()) continue;
      if (pin.isStream() && !isWired(pin.index)) scripted_.push_back({pin.index});
      if (pin.isMidi()) midiInputs_.push_back(pin.index);
      if (pin.isList() && pin.choices && !pin.choices->choices.empty()) lists_.push_back(pin.index);
    }
  }

  void queue(const PendingEvent& event) { pending_.push_back(event); }

  // What the last block sent: statuses of outputs, for a downstream instance.
  const std::vector<PendingEvent>& sentStatuses() const { return sent_; }

  // One host block from `blockClock` on: scripted changes at its start, calls cut at the events.
  void runBlock(int32_t blockClock) {
    sent_.clear();
    changeScriptedInputs(blockClock);
    fillScriptedInputs(blockClock);
    host_.setBlockStartClock(blockClock);
    host_.setSongPosition(blockClock / 24000.0);
    int32_t from = 0;
    while (from < kBlock) {
      deliverEventsAt(blockClock + from);
      int32_t to = kBlock;
      for (const PendingEvent& event : pending_)
        if (event.clock - blockClock > from && event.clock - blockClock < to)
          to = event.clock - blockClock;
      if (idle_) {
        hold(from, to);
      } else {
        process(blockClock, from, to - from);
      }
      from = to;
    }
  }

  void reportTo(CheckResult& result) const {
    for (const std::string& finding : findings_) result.fail(finding);
  }

 private:
  bool isWired(int32_t pin) const {
    for (int32_t w : wired_)
      if (w == pin) return true;
    return false;
  }

  int32_t below(int32_t limit) {
    return static_cast<int32_t>(random_() % static_cast<uint32_t>(limit));
  }

  // Now and then an input starts to move or holds still at a new value, a key or a list choice
  // changes; each with the event a host sends.
  void changeScriptedInputs(int32_t clock) {
    static const float values[] = {0.0f, 0.3f, 0.5f, 1.0f, 10.0f, -1.0f};
    for (ScriptedInput& input : scripted_) {
      if (below(24) != 0) continue;
      input.running = below(3) == 0;
      input.value = values[below(static_cast<int32_t>(std::size(values)))];
      queue({clock, false, input.pin, input.running ? StatusRunning : StatusOneOff});
    }
    for (int32_t pin : midiInputs_) {
      (void)pin;
      if (below(6) != 0) continue;
      const int32_t key = 48 + below(24);
      const int32_t kind = below(2) == 0 ? 0x90 : 0x80;
      queue({clock, true, 0, kind | key << 8 | (kind == 0x90 ? 100 : 0) << 16});
    }
    for (int32_t pin : lists_) {
      if (below(40) != 0) continue;
      const auto& choices = pins_[static_cast<size_t>(pin)].choices->choices;
      host_.setListValue(
          pin, choices[static_cast<size_t>(below(static_cast<int32_t>(choices.size())))].value);
    }
  }

  void fillScriptedInputs(int32_t blockClock) {
    for (const ScriptedInput& input : scripted_) {
      float* buffer = host_.buffer(input.pin);
      for (int32_t i = 0; i < kBlock; ++i) {
        const int32_t clock = blockClock + i;
        buffer[i] = input.running
                        ? static_cast<float>((clock / (7 + input.pin)) % 2) * input.value +
                              static_cast<float>(clock % 97) * 0.01f
                        : input.value;
      }
    }
  }

  void deliverEventsAt(int32_t clock) {
    bool delivered = false;
    std::vector<PendingEvent> later;
    for (const PendingEvent& event : pending_) {
      if (event.clock > clock) {
        later.push_back(event);
        continue;
      }
      host_.setSampleClock(event.clock);
      if (event.midi) {
        host_.sendMidi(event.clock, event.value);
      } else {
        host_.sendPinStatus(event.pin, event.value, event.clock);
      }
      readRequests();
      delivered = true;
    }
    pending_ = later;
    if (delivered) idle_ = false;
  }

  void process(int32_t blockClock, int32_t offset, int32_t count) {
    CallTime::timed(count, [&] { host_.process(offset, count); });
    const int32_t callStart = blockClock + offset;
    readRequests();
    for (OutputWatch& output : outputs_) {
      const float* samples = host_.buffer(output.pin);
      for (int32_t i = offset; i < offset + count; ++i)
        follow(output, bitsOf(samples[i]), callStart, blockClock + i);
    }
  }

  void follow(OutputWatch& output, uint32_t sample, int32_t callStart, int32_t clock) {
    const bool changed = output.seen && sample != output.last;
    output.seen = true;
    output.last = sample;
    if (!changed || output.running || callStart < output.announcedUntil) return;
    if (findings_.size() < CheckResult::kFindingsKept)
      findings_.push_back(label_ + "pin " + std::to_string(output.pin) + " \"" + output.name +
                          "\" changes at sample clock " + std::to_string(clock) +
                          " with no status of 1 or 2 for it: a module downstream may idle and "
                          "never see it");
    output.announcedUntil = INT64_MAX;  // one finding per output is enough
  }

  // The idle module's outputs keep their last samples.
  void hold(int32_t from, int32_t to) {
    for (const OutputWatch& output : outputs_) {
      float* samples = host_.buffer(output.pin);
      float last;
      std::memcpy(&last, &output.last, sizeof last);
      for (int32_t i = from; i < to; ++i) samples[i] = output.seen ? last : samples[i];
    }
  }

  void readRequests() {
    for (const host::LoggedRequest& request : host_.requests()) {
      if (request.request == HostGoIdle) idle_ = true;
      if (request.request != HostSetPinStatus) continue;
      const auto clock = static_cast<int32_t>(request.pointer);
      sent_.push_back({clock, false, request.index, request.value});
      for (OutputWatch& output : outputs_) {
        if (output.pin != request.index) continue;
        output.running = request.value >= StatusRunning;
        if (!output.running && output.announcedUntil != INT64_MAX)
          output.announcedUntil = int64_t{clock} + kBlock;
      }
    }
    host_.clearLog();
  }

  host::HostInstance host_;
  std::mt19937 random_;
  std::string label_;
  std::vector<PinSummary> pins_;
  std::vector<OutputWatch> outputs_;
  std::vector<ScriptedInput> scripted_;
  std::vector<int32_t> wired_, midiInputs_, lists_;
  std::vector<PendingEvent> pending_;
  std::vector<PendingEvent> sent_;
  bool idle_ = false;
  std::vector<std::string> findings_;
};

void runAlone(const host::ModuleLibrary& library, uint32_t seed, CheckResult& result) {
  Instance module(library, seed, "alone: ");
  module.start();
  module.script();
  for (int32_t block = 0; block < kBlocks; ++block) module.runBlock(block * kBlock);
  module.reportTo(result);
}

// The first instance's stream outputs feed the second's stream inputs in order; its statuses
// for them reach the second as a host passes them along a wire.
bool runRack(const host::ModuleLibrary& library, uint32_t seed, CheckResult& result) {
  Instance upstream(library, seed, "rack, first instance: ");
  Instance downstream(library, seed + 1, "rack, second instance: ");
  upstream.start();
  downstream.start();
  std::vector<std::pair<int32_t, int32_t>> wires;  // upstream output, downstream input
  std::vector<int32_t> outputs, inputs;
  for (const PinSummary& pin : upstream.pins())
    if (pin.isStream() && !pin.isInput()) outputs.push_back(pin.index);
  for (const PinSummary& pin : downstream.pins())
    if (pin.isStream() && pin.isInput()) inputs.push_back(pin.index);
  for (size_t i = 0; i < outputs.size() && i < inputs.size(); ++i) {
    wires.emplace_back(outputs[i], inputs[i]);
    downstream.wire(inputs[i], upstream.host().buffer(outputs[i]));
  }
  if (wires.empty()) return false;
  upstream.script();
  downstream.script();
  for (const auto& [output, input] : wires) downstream.queue({0, false, input, StatusStatic});
  for (int32_t block = 0; block < kBlocks; ++block) {
    upstream.runBlock(block * kBlock);
    for (const PendingEvent& status : upstream.sentStatuses())
      for (const auto& [output, input] : wires)
        if (status.pin == output) downstream.queue({status.clock, false, input, status.value});
    downstream.runBlock(block * kBlock);
  }
  upstream.reportTo(result);
  downstream.reportTo(result);
  return true;
}

}  // namespace

CheckResult checkAnnouncedOutputs(const CheckContext& context) {
  CheckResult result("announced-outputs");
  host::ModuleLibrary library(context.path);
  {
    host::HostInstance probe(library, 1);
    if (!library.loaded() || !probe.made()) {
      result.skip("the module cannot be made");
      return result;
    }
  }
  runAlone(library, context.seed, result);
  const bool racked = runRack(library, context.seed, result);
  if (result.outcome() == Outcome::Passed)
    result.note(std::string("inputs held still and moving, with their statuses; idle honoured; ") +
                (racked ? "alone and fed by a second instance" : "alone (no stream pins to wire)"));
  return result;
}

}  // namespace nalto::modhost
