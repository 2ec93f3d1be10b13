// One module instance as the host drives it in a render: its pin buffers, the inputs the patch
// feeds it, the wires into and out of it, whether it idles, and what it sent back, recorded into
// a Recording.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Patch.h"
#include "Recording.h"
#include "nalto/host/HostInstance.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

// The host's time information as it reports it for buffer index 0 of the current block.
struct HostTime {
  double tempo = 120.0;
  bool running = false;
  double songPosition = 0.0;
};

struct RunOptions {
  bool honourIdle = true;  // false: the host keeps calling a module that asked to idle
  bool live = false;       // true: recordings keep only the latest block's events (RackPlayer)
  // Called after every block with the samples done so far; it may stop the render by throwing.
  std::function<void(int64_t)> afterBlock;
};

class InstanceRun {
 public:
  InstanceRun(const ModuleSummary& module, const ModuleInputs& inputs, const Patch& patch,
              const RunOptions& options, Recording& recording);

  // A wired stream input reads `upstreamBuffer` (null for a MIDI input); `source` names the
  // output, as "clock · Pulse Out".
  void wireInput(int32_t input, float* upstreamBuffer, const std::string& source);
  // What the module sends on `output` reaches `input` of `downstream` as an event at its clock.
  void routeOutput(int32_t output, InstanceRun* downstream, int32_t input);
  float* buffer(int32_t pin) { return host_.buffer(pin); }

  void start(const HostTime& time);
  // A new block: the host's time for its buffer index 0, and every unwired input buffer filled
  // whole. The first block also brings every stream input its first status.
  void beginBlock(int64_t clock, const HostTime& time);
  // One call of the host's plan over buffer indexes offset to offset + count - 1, split further
  // where events fall, so that each reaches the module ahead of its sample.
  void runCall(int64_t blockClock, int32_t offset, int32_t count);
  // Every stream pin's buffer, from start on.
  const std::map<int32_t, const float*>& blockPins() const { return blockPins_; }
  void finish();  // closes an idle stretch that lasts to the end

  // A live host's changes between blocks, the next of which starts at `clock`. A constant stream
  // input takes its new value there, announced as a one-off status; MIDI arrives as an event at
  // `clock`, as along a wire. A list the live host sets is the musician's from then on: the
  // patch's later changes of it no longer apply.
  void setListValue(int32_t pin, int16_t value);
  void setConstantInput(int64_t clock, int32_t pin, float value);
  void receiveMidi(int64_t clock, int32_t message);
  // A live host's record keeps what the latest block sent and received, in the room reserved for
  // it; an idle stretch still open stays.
  void forgetEvents();
  bool idle() const { return idle_; }

  int64_t processCalls() const { return processCalls_; }
  int64_t processedSamples() const { return processedSamples_; }

 private:
  // An event on its way along a wire.
  struct WireEvent {
    int64_t clock;
    bool midi;
    int32_t pin;    // the input it arrives at
    int32_t value;  // packed MIDI message or pin status
  };
  struct Route {
    int32_t output;
    InstanceRun* downstream;
    int32_t input;
  };

  void enqueue(const WireEvent& event);
  void reserveRecords();
  void tellTime(const HostTime& time);
  void gatherStatuses();
  bool givenByPatch(int64_t clock, int32_t pin) const;
  void sendFirstStatuses();
  void process(int32_t offset, int32_t count, int64_t end);
  void holdOutputs(int32_t offset, int32_t count);
  int64_t nextEventClock() const;
  void deliverListsAt(int64_t clock);
  void deliverStatus(const TimedStatus& status);
  void deliverMidi(const TimedMidi& midi);
  void deliverEventsAt(int64_t clock);
  void collectSent();

  std::shared_ptr<const host::ModuleLibrary> library_;
  host::HostInstance host_;
  const Patch& patch_;
  const ModuleInputs& inputs_;
  const RunOptions& options_;
  Recording& recording_;
  std::map<int32_t, StreamSignal> signals_;                      // unwired stream inputs
  std::vector<std::pair<float*, const StreamSignal*>> varying_;  // those that are no constant
  std::map<int32_t, const float*> blockPins_;
  std::vector<int32_t> wired_;
  std::vector<Route> routes_;
  std::vector<TimedStatus> statuses_;  // the patch's and the signals', in clock order
  std::vector<WireEvent> pending_;     // in clock order
  size_t nextPending_ = 0, nextList_ = 0, nextStatus_ = 0, nextMidi_ = 0;
  int64_t nextEvent_ = INT64_MIN;  // the clock of the next event to deliver, as last looked for
  bool started_ = false;
  bool idle_ = false;
  bool idleAsked_ = false;
  std::vector<std::pair<float*, float>> held_;  // an idle module's output buffers and values
  bool heldFromStart_ = false;                  // this block's holding began at its start
  bool heldWhole_ = false;                      // every held buffer holds its value whole
  std::vector<bool> setLive_;                   // by pin: lists the live host has set
  int64_t processCalls_ = 0;
  int64_t processedSamples_ = 0;
};

}  // namespace nalto::modhost
