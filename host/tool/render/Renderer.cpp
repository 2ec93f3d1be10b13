/*
 * Drives one module library through a patch as a host would. Session walks the render in blocks of
 * the patch's block size and applies host tempo, transport and song-position changes at block
 * starts. InstanceRun fills the input buffers and splits each block into the calls CallSizes hands
 * out, splitting again where list, status or MIDI events fall. After each block it updates the
 * sketches and passes every stream pin's buffer to the sinks. What the module sends is gathered
 * from the host's request log into the Recording that run returns; KeptSamples is a sink that
 * keeps every sample.
 */
#include "Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "TimingDiagram.h"
#include "nalto/HostRequest.h"
#include "nalto/host/HostInstance.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace {

float defaultValue(const PinSummary& pin) {
  // strtof reads the leading number of the default text; text with no number gives 0.
  return pin.defaultText ? std::strtof(pin.defaultText->c_str(), nullptr) : 0.0f;
}

StreamSignal constantSignal(float value) {
  StreamSignal signal;
  signal.constant = value;
  return signal;
}

// The host's time information as it reports it for buffer index 0 of the current block.
struct HostTime {
  double tempo = 120.0;
  bool running = false;
  double songPosition = 0.0;
};

// Hands out the sizes of the process calls inside a block, as the patch's call plan says.
class CallSizes {
 public:
  explicit CallSizes(const CallPlan& plan) : plan_(plan), random_(plan.seed) {}
  int32_t next(int32_t left) {
    // A whole-block plan makes one call that spans the rest of the block.
    if (plan_.wholeBlocks()) return left;
    const int32_t wanted = plan_.random ? std::uniform_int_distribution<int32_t>(
                                              plan_.randomLowest, plan_.randomHighest)(random_)
                                        : plan_.sizes[turn_++ % plan_.sizes.size()];
    return std::min(wanted, left);
  }

 private:
  const CallPlan& plan_;
  std::mt19937 random_;
  size_t turn_ = 0;
};

// One module instance as the host drives it: its pin buffers, the inputs the patch feeds it and
// what it sent back, recorded into `recording`.
class InstanceRun {
 public:
  InstanceRun(const ModuleSummary& module, const ModuleInputs& inputs, const Patch& patch,
              Recording& recording, const std::vector<StreamSink*>& sinks)
      : library_(module.path),
        host_(library_, patch.blockSize),
        patch_(patch),
        inputs_(inputs),
        recording_(recording),
        sinks_(sinks) {
    if (!host_.made()) throw std::runtime_error("cannot make an instance of " + module.path);
    recording_.module = module;
    for (const PinSummary& pin : module.pins) {
      // Every stream pin, input or output, gets a sketch; inputs get a constant default signal
      // that the patch's own streams then replace.
      if (pin.isStream())
        recording_.sketches.emplace(pin.index, StreamSketch(patch.length, kDiagramColumns));
      if (pin.isStream() && pin.isInput()) signals_[pin.index] = constantSignal(defaultValue(pin));
    }
    for (const auto& [pin, signal] : inputs.streams) signals_[pin] = signal;
  }

  void start(const HostTime& time) {
    host_.setSampleRate(static_cast<float>(patch_.sampleRate));
    host_.setBlockSize(patch_.blockSize);
    deliverListsAt(0);
    for (const PinSummary& pin : recording_.module.pins)
      if (pin.isList()) recording_.lists.push_back({0, pin.index, host_.pin(pin.index).listValue});
    tellTime(time);
    host_.start();
    collectSent();
    for (const auto& [pin, signal] : signals_) {
      const int32_t input = pin;
      const bool given =
          std::any_of(inputs_.statuses.begin(), inputs_.statuses.end(),
                      [&](const TimedStatus& s) { return s.clock == 0 && s.pin == input; });
      // Each fed input gets a clock-0 status unless the patch gives one: running when its signal
      // varies, static when constant.
      if (!given) deliverStatus({0, input, signal.varies() ? StatusRunning : StatusStatic});
    }
  }

  // A new block: the host's time for its buffer index 0, and every input buffer filled whole.
  void beginBlock(int64_t clock, const HostTime& time) {
    tellTime(time);
    host_.setBlockStartClock(static_cast<int32_t>(clock));
    for (const auto& [pin, signal] : signals_) {
      float* buffer = host_.buffer(pin);
      // The buffers are filled for the whole block size even in a last block that passes the end
      // of the render.
      for (int32_t i = 0; i < patch_.blockSize; ++i) buffer[i] = signal.valueAt(clock + i);
    }
  }

  // The block is complete: every pin buffer holds it whole, up to the end of the render.
  void endBlock(int64_t clock) {
    const auto count =
        static_cast<int32_t>(std::min<int64_t>(patch_.blockSize, patch_.length - clock));
    for (auto& [pin, sketch] : recording_.sketches) {
      const float* buffer = host_.buffer(pin);
      blockPins_[pin] = buffer;
      for (int32_t i = 0; i < count; ++i) sketch.add(clock + i, buffer[i]);
    }
    for (StreamSink* sink : sinks_) sink->write(clock, count, blockPins_);
  }

  // One call of the host's plan over buffer indexes offset to offset + count - 1, split further
  // where events fall, so that each reaches the module ahead of its sample.
  void runCall(int64_t blockClock, int32_t offset, int32_t count) {
    const int64_t end = blockClock + offset + count;
    for (int64_t clock = blockClock + offset; clock < end;) {
      deliverEventsAt(clock);
      // Events at or before clock were just delivered, so until is past clock and each step
      // advances; with no events left, the call runs to end.
      const int64_t until = std::min(nextEventClock(), end);
      const auto from = static_cast<int32_t>(clock - blockClock);
      host_.process(from, static_cast<int32_t>(until - clock));
      collectSent();
      clock = until;
    }
  }

 private:
  void tellTime(const HostTime& time) {
    host_.setTempo(time.tempo);
    host_.setSongPosition(time.songPosition);
    host_.setTransportRunning(time.running);
  }

  int64_t nextEventClock() const {
    int64_t next = INT64_MAX;
    if (nextList_ < inputs_.lists.size()) next = std::min(next, inputs_.lists[nextList_].clock);
    if (nextStatus_ < inputs_.statuses.size())
      next = std::min(next, inputs_.statuses[nextStatus_].clock);
    if (nextMidi_ < inputs_.midi.size()) next = std::min(next, inputs_.midi[nextMidi_].clock);
    return next;
  }

  void deliverListsAt(int64_t clock) {
    for (; nextList_ < inputs_.lists.size() && inputs_.lists[nextList_].clock <= clock;
         ++nextList_) {
      const TimedListValue& change = inputs_.lists[nextList_];
      host_.setListValue(change.pin, change.value);
      if (change.clock > 0) recording_.lists.push_back(change);
    }
  }

  void deliverStatus(const TimedStatus& status) {
    host_.sendPinStatus(status.pin, status.status, static_cast<int32_t>(status.clock));
    recording_.statusesIn.push_back(status);
    collectSent();
  }

  void deliverEventsAt(int64_t clock) {
    deliverListsAt(clock);
    for (; nextStatus_ < inputs_.statuses.size() && inputs_.statuses[nextStatus_].clock <= clock;)
      deliverStatus(inputs_.statuses[nextStatus_++]);
    for (; nextMidi_ < inputs_.midi.size() && inputs_.midi[nextMidi_].clock <= clock; ++nextMidi_) {
      const TimedMidi& midi = inputs_.midi[nextMidi_];
      host_.sendMidi(static_cast<int32_t>(midi.clock), midi.message);
      recording_.midiIn.push_back(midi);
      collectSent();
    }
  }

  void collectSent() {
    // Only MIDI and status requests are recorded as sent, and time-info requests are counted;
    // clearing the log keeps any request from being counted twice.
    for (const host::LoggedRequest& request : host_.requests()) {
      if (request.request == HostGetTimeInfo) ++recording_.timeInfoRequests;
      if (request.request != HostSendMidi && request.request != HostSetPinStatus) continue;
      recording_.sent.push_back({static_cast<int32_t>(request.pointer), request.index,
                                 request.value, request.request == HostSendMidi});
    }
    host_.clearLog();
  }

  host::ModuleLibrary library_;
  host::HostInstance host_;
  const Patch& patch_;
  const ModuleInputs& inputs_;
  Recording& recording_;
  const std::vector<StreamSink*>& sinks_;
  std::map<int32_t, StreamSignal> signals_;
  std::map<int32_t, const float*> blockPins_;  // every stream pin's buffer, for the sinks
  size_t nextList_ = 0, nextStatus_ = 0, nextMidi_ = 0;
};

// The host's side of a render: full blocks of the patch's block size, each split into calls by
// the call plan, with the host's time information read once per block.
class Session {
 public:
  Session(const ModuleSummary& module, const Patch& patch, const std::vector<StreamSink*>& sinks)
      : patch_(patch), instance_(module, patch.inputs, patch, recording_, sinks) {
    recording_.patch = patch;
  }

  Recording run() {
    applyHostChanges(0);
    instance_.start(time_);
    CallSizes calls(patch_.calls);
    for (int64_t clock = 0; clock < patch_.length; clock += patch_.blockSize) {
      applyHostChanges(clock);
      instance_.beginBlock(clock, time_);
      for (int32_t offset = 0; offset < patch_.blockSize;) {
        const int32_t count = calls.next(patch_.blockSize - offset);
        instance_.runCall(clock, offset, count);
        offset += count;
      }
      instance_.endBlock(clock);
      if (time_.running)
        time_.songPosition += patch_.blockSize * time_.tempo / (60.0 * patch_.sampleRate);
    }
    return std::move(recording_);
  }

 private:
  // Changes asked for up to this block start; one inside the previous block takes effect here.
  void applyHostChanges(int64_t clock) {
    const size_t first = nextHostChange_;
    while (nextHostChange_ < patch_.host.size() && patch_.host[nextHostChange_].clock <= clock) {
      const TimedHostChange& change = patch_.host[nextHostChange_++];
      if (change.tempo) time_.tempo = *change.tempo;
      if (change.running) time_.running = *change.running;
      if (change.songPosition) time_.songPosition = *change.songPosition;
    }
    // A span is recorded for the first block and whenever changes were applied, starting at the
    // clock the first change asked for.
    if (nextHostChange_ > first || recording_.hostSpans.empty())
      recording_.hostSpans.push_back({nextHostChange_ > first ? patch_.host[first].clock : clock,
                                      clock, time_.tempo, time_.running, time_.songPosition});
  }

  const Patch& patch_;
  Recording recording_;
  InstanceRun instance_;
  HostTime time_;
  size_t nextHostChange_ = 0;
};

}  // namespace

int32_t Recording::midiOutPin() const {
  int32_t found = -1;
  for (const PinSummary& pin : module.pins) {
    if (!pin.isMidi() || pin.isInput()) continue;
    // A MIDI output named "MIDI Out" wins; otherwise the first MIDI output, or -1 when there is
    // none.
    if (pin.name == "MIDI Out") return pin.index;
    if (found < 0) found = pin.index;
  }
  return found;
}

void KeptSamples::write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) {
  for (const auto& [pin, samples] : pins) {
    std::vector<float>& kept = streams[pin];
    // Blocks must arrive in order from clock 0, because each pin's kept length must equal the
    // block's clock.
    if (kept.size() != static_cast<size_t>(clock)) throw std::logic_error("blocks out of order");
    kept.insert(kept.end(), samples, samples + count);
  }
}

Recording render(const ModuleSummary& module, const Patch& patch,
                 const std::vector<StreamSink*>& sinks) {
  return Session(module, patch, sinks).run();
}

}  // namespace nalto::modhost
