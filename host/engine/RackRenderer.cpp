/*
 * Plays a rack block by block and collects what each instance recorded. RackSession builds one
 * InstanceRun per instance and ties the wired pins together. Its begin, then playBlock repeated
 * while the clock is short of the length, then end, must come in that order. renderRack does all
 * three at once, while RackPlayer calls begin and leaves playBlock to its caller. Each block
 * applies the host changes that are due, processes every instance in wire order in calls sized by
 * CallSizes, and hands all stream pins to the sinks.
 */
#include "RackRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

#include "InstanceRun.h"

namespace nalto::modhost {

namespace {

// Hands out the sizes of the process calls inside a block, as the patch's call plan says.
class CallSizes {
 public:
  explicit CallSizes(const CallPlan& plan) : plan_(plan), random_(plan.seed) {}
  // With sizes {100, 300} and a block of 512, the calls are 100, 300, 100 and 12, and the next
  // block starts again at sizes[0] because the turn has reached 4. A random size is drawn between
  // randomLowest and randomHighest inclusive, then cut to what is left.
  int32_t next(int32_t left) {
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

}  // namespace

// The host's side of a rack: full blocks of the patch's block size, the host's time information
// read once per block, and in each block every instance in wire order, its calls split by the
// call plan.
class RackSession {
 public:
  // Each instance gets its own copy of CallSizes, which starts from the same seed and keeps its
  // own turn.
  RackSession(const Rack& rack, const RunOptions& options, const std::vector<StreamSink*>& sinks)
      : rack_(rack),
        order_(rackOrder(rack)),
        options_(options),
        sinks_(sinks),
        calls_(rack.instances.size(), CallSizes(rack.settings.calls)) {
    spans_.reserve(rack.settings.host.size() + 1);
    recording_.rack = rack;
    recording_.instances.resize(rack.instances.size());
    for (size_t i = 0; i < rack.instances.size(); ++i) {
      const RackInstance& instance = rack.instances[i];
      Recording& recording = recording_.instances[i].recording;
      recording.instance = instance.name;
      // Each instance's recording carries the rack settings, with the instance's module path and
      // inputs in place of the patch's.
      recording.patch = rack.settings;
      recording.patch.module = instance.module.path;
      recording.patch.inputs = instance.inputs;
      runs_.push_back(std::make_unique<InstanceRun>(instance.module, recording.patch.inputs,
                                                    recording.patch, options_, recording));
    }
    for (const RackWire& wire : rack.wires) {
      InstanceRun& from = run(wire.from.instance);
      // Stream wires pass the upstream pin's buffer to the input, and other wires pass null. Every
      // wire also routes the output to its target.
      const bool stream = rack.instances[static_cast<size_t>(wire.from.instance)]
                              .module.pins[static_cast<size_t>(wire.from.pin)]
                              .isStream();
      run(wire.to.instance)
          .wireInput(wire.to.pin, stream ? from.buffer(wire.from.pin) : nullptr,
                     rack.pinText(wire.from));
      from.routeOutput(wire.from.pin, &run(wire.to.instance), wire.to.pin);
    }
  }

  RackRecording run() {
    begin();
    while (clock_ < rack_.settings.length) playBlock();
    return end();
  }

  void begin() {
    applyHostChanges(0);
    // Host changes at clock 0 apply before any instance starts. Block pins are gathered after all
    // instances have started, keyed by rackPinKey, so instance 1's pin 3 becomes 65539.
    for (int32_t index : order_) run(index).start(time_);
    for (size_t i = 0; i < runs_.size(); ++i)
      for (const auto& [pin, samples] : runs_[i]->blockPins())
        blockPins_[rackPinKey(static_cast<int32_t>(i), pin)] = samples;
  }

  void playBlock() {
    const Patch& settings = rack_.settings;
    if (options_.live)
      for (const auto& run : runs_) run->forgetEvents();
    applyHostChanges(clock_);
    for (int32_t index : order_) {
      InstanceRun& instance = run(index);
      instance.beginBlock(clock_, time_);
      for (int32_t offset = 0; offset < settings.blockSize;) {
        const int32_t count = calls_[static_cast<size_t>(index)].next(settings.blockSize - offset);
        instance.runCall(clock_, offset, count);
        offset += count;
      }
    }
    endBlock(clock_);
    // afterBlock gets the clock at the block's end, cut to the length: with a length of 1000 and
    // blocks of 512, it gets 512 and then 1000.
    if (options_.afterBlock)
      options_.afterBlock(std::min<int64_t>(clock_ + settings.blockSize, settings.length));
    // A tempo of 0 or below is one a host may report, but its song position does not move then.
    if (time_.running && time_.tempo > 0.0)
      time_.songPosition += settings.blockSize * time_.tempo / (60.0 * settings.sampleRate);
    // The song position is advanced just above, after the block, so each block sees the position
    // at its start. At 120 per minute and 48000 Hz, 512 samples add 512 × 120 / 2880000 ≈ 0.0213.
    clock_ += settings.blockSize;
  }

  RackRecording end() {
    for (size_t i = 0; i < runs_.size(); ++i) {
      runs_[i]->finish();
      // Every instance gets the same host spans. The runs are then released and the recording
      // moved out, so a session ends only once.
      recording_.instances[i].recording.hostSpans = spans_;
      recording_.instances[i].processCalls = runs_[i]->processCalls();
      recording_.instances[i].processedSamples = runs_[i]->processedSamples();
    }
    runs_.clear();
    return std::move(recording_);
  }

  int64_t clock() const { return clock_; }
  HostTime& hostTime() { return time_; }
  InstanceRun& instance(int32_t index) { return run(index); }
  const Recording& recording(int32_t index) const {
    return recording_.instances[static_cast<size_t>(index)].recording;
  }

 private:
  InstanceRun& run(int32_t index) { return *runs_[static_cast<size_t>(index)]; }

  // Every instance has played the block: the sinks take all their stream pins at once.
  void endBlock(int64_t clock) {
    const Patch& settings = rack_.settings;
    // The last block is played whole, but the sinks get only the samples within the length: 488 of
    // 512 for a length of 1000.
    const auto count =
        static_cast<int32_t>(std::min<int64_t>(settings.blockSize, settings.length - clock));
    for (StreamSink* sink : sinks_) sink->write(clock, count, blockPins_);
  }

  // Changes asked for up to this block start; one inside the previous block takes effect here.
  void applyHostChanges(int64_t clock) {
    const std::vector<TimedHostChange>& changes = rack_.settings.host;
    const size_t first = nextHostChange_;
    // A change at clock 700 is not yet due at the block starting at 512; it applies at 1024.
    while (nextHostChange_ < changes.size() && changes[nextHostChange_].clock <= clock) {
      const TimedHostChange& change = changes[nextHostChange_++];
      if (change.tempo) time_.tempo = *change.tempo;
      if (change.running) time_.running = *change.running;
      if (change.songPosition) time_.songPosition = *change.songPosition;
    }
    // A span is added at the first block and whenever a change applied. It holds the clock that
    // the first applied change asked for and the block start where it took effect, in that example
    // 700 and 1024.
    if (nextHostChange_ > first || spans_.empty())
      spans_.push_back({nextHostChange_ > first ? changes[first].clock : clock, clock, time_.tempo,
                        time_.running, time_.songPosition});
  }

  const Rack& rack_;
  std::vector<int32_t> order_;
  RunOptions options_;
  const std::vector<StreamSink*>& sinks_;
  std::map<int32_t, const float*> blockPins_;  // by rackPinKey
  RackRecording recording_;
  std::vector<std::unique_ptr<InstanceRun>> runs_;
  std::vector<CallSizes> calls_;
  std::vector<HostSpan> spans_;
  HostTime time_;
  size_t nextHostChange_ = 0;
  int64_t clock_ = 0;
};

Recordings RackRecording::recordings() const {
  Recordings all;
  for (const InstanceRecording& instance : instances) all.push_back(&instance.recording);
  return all;
}

RackRecording renderRack(const Rack& rack, const RunOptions& options,
                         const std::vector<StreamSink*>& sinks) {
  return RackSession(rack, options, sinks).run();
}

namespace {

RunOptions liveOptions() {
  RunOptions options;
  options.live = true;
  return options;
}

}  // namespace

// The session keeps a reference to the sinks list, so it is given the player's own member rather
// than the argument. begin runs here, and each playBlock is left to the caller.
RackPlayer::RackPlayer(const Rack& rack, const std::vector<StreamSink*>& sinks)
    : sinks_(sinks), session_(std::make_unique<RackSession>(rack, liveOptions(), sinks_)) {
  session_->begin();
}

RackPlayer::~RackPlayer() = default;
void RackPlayer::playBlock() { session_->playBlock(); }
int64_t RackPlayer::clock() const { return session_->clock(); }
// The host time is handed out mutable. applyHostChanges overwrites a field only when a due change
// sets it, so edits made between blocks hold until then.
HostTime& RackPlayer::hostTime() { return session_->hostTime(); }
InstanceRun& RackPlayer::instance(int32_t index) { return session_->instance(index); }
const Recording& RackPlayer::recording(int32_t index) const { return session_->recording(index); }

}  // namespace nalto::modhost
