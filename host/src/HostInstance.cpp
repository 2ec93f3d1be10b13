/*
 * Drives one module instance and acts as its host. The constructor makes the module through the
 * library's makeModule, then asks it to describe pins until it stops answering 1. Each pin gets a
 * buffer fenced by guard samples, and the module's variable for that pin is written with the
 * buffer address or a list default. Dispatches, events and process calls are each wrapped in a
 * ModuleCallRecord and counted in callDepth_; events and process calls also tally realtime
 * allocations. Every module request passes through the static callback, which logs it in requests_
 * and answers it from the clocks, buffers and time info kept here.
 */
#include "nalto/host/HostInstance.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nalto/DispatchOpcode.h"
#include "nalto/HostRequest.h"
#include "nalto/host/AllocationCounter.h"
#include "nalto/host/ModuleCallRecord.h"

namespace nalto::host {

namespace {
// describePins asks for no index at or past this.
constexpr int32_t kMostPinsAsked = 4096;  // a module that describes every index stops here
// Marks a pin in pinBlockStart_ that has no block start clock of its own and answers with the
// block's.
constexpr int32_t kFollowsBlock = INT32_MIN;
constexpr size_t kReservedRequests = 1024;
const uint32_t kGuardPattern = 0x7FC0DEADu;  // a quiet NaN no module computes

// Copies the pattern's bits into a float, so guard samples hold exactly those bits for
// guardsIntact to compare.
float guardValue() {
  float value;
  std::memcpy(&value, &kGuardPattern, sizeof value);
  return value;
}

// Null text gives 0, and text strtol cannot read gives 0. The result is clamped to int16, so
// "40000" becomes 32767 and "-40000" becomes -32768.
int16_t listDefault(const char* text) {
  if (text == nullptr) return 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value < INT16_MIN) return INT16_MIN;
  if (value > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(value);
}

// Sample clocks are 32-bit counters that wrap; signed overflow must not decide the answer.
int32_t clockAfter(int32_t clock, int32_t samples) {
  // The sum is done in unsigned arithmetic, which wraps: clockAfter(INT32_MAX, 1) gives INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(samples));
}

}  // namespace

HostInstance::HostInstance(const ModuleLibrary& library, int32_t bufferLength)
    : libraryPath_(library.path()), bufferLength_(bufferLength) {
  // A host that clears the log after each call then never grows it while processing.
  requests_.reserve(kReservedRequests);
  // An unloaded library leaves record_ null, alive_ false and no pins.
  if (!library.loaded()) return;
  {
    // The inner scope ends the record as soon as makeModule returns, so the call record does not
    // keep naming makeModule while pins are described.
    ModuleCallRecord inCall(libraryPath_, "makeModule");
    // The instance is passed with callback; callback later finds the instance again through the
    // record's hostHandle.
    record_ = library.makeModule()(0, ModuleKindInstance, &callback, this);
  }
  alive_ = record_ != nullptr;
  if (alive_) describePins();
}

HostInstance::~HostInstance() {
  // Only a live instance is stopped, since stop dispatches through record_.
  if (alive_) stop();
}

// --- Dispatcher ------------------------------------------------------------------------------

int32_t HostInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                               float opt) {
  // While callDepth_ is above zero, every request the module makes is logged as insideCall.
  ++callDepth_;
  int32_t answer;
  {
    ModuleCallRecord inCall(libraryPath_, "dispatcher");
    answer = record_->dispatcher(record_, opcode, index, value, pointer, opt);
  }
  --callDepth_;
  // Dropping the record and clearing alive_ keeps the destructor from sending Stop a second time.
  if (opcode == DispatchStop) {
    alive_ = false;
    record_ = nullptr;
  }
  return answer;
}

void HostInstance::start() { dispatch(DispatchStart); }
void HostInstance::stop() { dispatch(DispatchStop); }
void HostInstance::setSampleRate(float samplesPerSecond) {
  dispatch(DispatchSetSampleRate, 0, 0, nullptr, samplesPerSecond);
}
void HostInstance::setBlockSize(int32_t samples) { dispatch(DispatchSetBlockSize, 0, samples); }

// --- Pins ------------------------------------------------------------------------------------

void HostInstance::describePins() {
  // Pins are asked for in index order. The first index the module does not answer with 1 ends the
  // list, and so does kMostPinsAsked.
  for (int32_t i = 0; i < kMostPinsAsked; ++i) {
    HostPin pin;
    if (dispatch(DispatchDescribePin, i, 0, &pin.description) != 1) break;
    pin.described = true;
    pins_.push_back(std::move(pin));
  }
  // describedPins_ is fixed from here on; setHostPinCount never shrinks pins_ below it.
  describedPins_ = static_cast<int32_t>(pins_.size());
  hostPinCount_ = describedPins_;
  // At the start, every pin follows the block's start clock.
  pinBlockStart_.assign(pins_.size(), kFollowsBlock);
  for (int32_t i = 0; i < describedPins_; ++i) wirePin(i);
}

void HostInstance::makeBuffer(HostPin& pin) {
  // The storage is laid out as kGuardSamples guard values, then bufferLength_ samples zeroed
  // below, then kGuardSamples more guard values; samples points past the first guards.
  pin.storage.assign(static_cast<size_t>(bufferLength_ + 2 * kGuardSamples), guardValue());
  pin.samples = pin.storage.data() + kGuardSamples;
  std::fill(pin.samples, pin.samples + bufferLength_, 0.0f);
}

void HostInstance::wirePin(int32_t index) {
  HostPin& pin = pins_[static_cast<size_t>(index)];
  makeBuffer(pin);
  // This is the module's own variable for the pin; with none, the pin only has its host buffer.
  void* variable = pin.description.valueAddress;
  if (variable == nullptr) return;
  // A stream pin's variable receives the buffer's address, and a list pin's receives its parsed
  // default. Pins of any other type are left unwritten.
  if (pin.description.dataType == DataStream) {
    float* address = pin.samples;
    std::memcpy(variable, &address, sizeof address);
  } else if (pin.description.dataType == DataList) {
    setListValue(index, listDefault(pin.description.defaultText));
  }
}

void HostInstance::setHostPinCount(int32_t count) {
  hostPinCount_ = count;
  // The pin vector never shrinks below the described pins and never grows past kMostHostPins,
  // while hostPinCount_ keeps the count as asked. With 3 described pins, a count of 10 gives 10
  // pins and a count of 1 keeps 3.
  const size_t wanted =
      static_cast<size_t>(std::max(describedPins_, std::min(count, kMostHostPins)));
  const size_t before = pins_.size();
  pins_.resize(wanted);
  pinBlockStart_.resize(wanted, kFollowsBlock);
  // Only the added pins get new buffers.
  for (size_t i = before; i < wanted; ++i) makeBuffer(pins_[i]);
}

// at() throws std::out_of_range for an index outside pins_.
float* HostInstance::buffer(int32_t pin) { return pins_.at(static_cast<size_t>(pin)).samples; }

// The pin then uses the caller's memory, which must outlive its use; the guards no longer surround
// samples. Only a stream pin's variable is re-pointed.
void HostInstance::useBuffer(int32_t pin, float* samples) {
  HostPin& target = pins_.at(static_cast<size_t>(pin));
  target.samples = samples;
  if (target.description.valueAddress != nullptr && target.description.dataType == DataStream)
    std::memcpy(target.description.valueAddress, &samples, sizeof samples);
}

// This fills whichever buffer the pin currently uses, including one given to useBuffer.
void HostInstance::fill(int32_t pin, float value) {
  std::fill(buffer(pin), buffer(pin) + bufferLength_, value);
}

// The int16 is written into the variable whatever the pin's data type.
void HostInstance::setListValue(int32_t pin, int16_t value) {
  HostPin& target = pins_.at(static_cast<size_t>(pin));
  target.listValue = value;
  if (target.description.valueAddress != nullptr)
    std::memcpy(target.description.valueAddress, &value, sizeof value);
}

// Checks the storage's guard regions, not the samples pointer. The bits are compared as integers
// because a NaN never equals itself as a float.
bool HostInstance::guardsIntact(int32_t pin) const {
  const HostPin& target = pins_.at(static_cast<size_t>(pin));
  const size_t length = static_cast<size_t>(bufferLength_);
  for (size_t i = 0; i < static_cast<size_t>(kGuardSamples); ++i) {
    uint32_t before, after;
    std::memcpy(&before, &target.storage[i], sizeof before);
    std::memcpy(&after, &target.storage[kGuardSamples + length + i], sizeof after);
    if (before != kGuardPattern || after != kGuardPattern) return false;
  }
  return true;
}

// --- Events and processing -------------------------------------------------------------------

void HostInstance::sendEvent(const HostEvent& event) {
  // Uses the same depth and allocation accounting as process.
  ++callDepth_;
  // The difference in the realtime allocation count across the call is charged to this instance.
  const int64_t before = realtimeAllocationCount();
  {
    RealtimeSection section;
    ModuleCallRecord inCall(libraryPath_, "event routine");
    record_->eventRoutine(record_->object, &event);
  }
  realtimeAllocations_ += realtimeAllocationCount() - before;
  --callDepth_;
}

void HostInstance::sendPinStatus(int32_t pin, int32_t status, int32_t clock) {
  // Zero-initialised, so fields not set here reach the module as 0.
  HostEvent event{};
  event.clock = clock;
  event.type = EventPinStatus;
  event.value = status;
  event.argument = pin;
  sendEvent(event);
}

void HostInstance::sendMidi(int32_t clock, int32_t message, int16_t extra) {
  HostEvent event{};
  event.clock = clock;
  event.type = EventMidi;
  event.value = message;
  event.extra = extra;
  sendEvent(event);
}

// inProcess_ and processOffset_ let HostGetSampleClock answer the block start plus the offset
// while the routine runs.
void HostInstance::process(int32_t offset, int32_t count) {
  ++callDepth_;
  inProcess_ = true;
  processOffset_ = offset;
  const int64_t before = realtimeAllocationCount();
  {
    RealtimeSection section;
    ModuleCallRecord inCall(libraryPath_, "process routine");
    record_->processRoutine(record_->object, offset, count);
  }
  realtimeAllocations_ += realtimeAllocationCount() - before;
  inProcess_ = false;
  // Afterwards the clock stands at blockStart_ + offset + count, with a negative count taken as 0:
  // a start of 1000, offset 64 and count 128 give 1192. blockStart_ itself does not move.
  hostClock_ = clockAfter(clockAfter(blockStart_, offset), count > 0 ? count : 0);
  --callDepth_;
}

void HostInstance::processBlock(int32_t count) {
  process(0, count);
  // The next block starts where this one ended: two blocks of 256 from 0 leave the start at 512.
  blockStart_ = clockAfter(blockStart_, count > 0 ? count : 0);
}

void HostInstance::setBlockStartClock(int32_t clock) {
  // hostClock_ is set too, so a clock request before the next process sees the new clock.
  blockStart_ = clock;
  hostClock_ = clock;
}

void HostInstance::setPinBlockStartClock(int32_t pin, int32_t clock) {
  // at() throws for an unknown pin; passing kFollowsBlock makes the pin follow the block again.
  pinBlockStart_.at(static_cast<size_t>(pin)) = clock;
}

void HostInstance::setTransportRunning(bool running) {
  // Only the TransportRunning bit changes.
  timeInfo_.flags =
      running ? (timeInfo_.flags | TransportRunning) : (timeInfo_.flags & ~TransportRunning);
}

// --- Requests --------------------------------------------------------------------------------

intptr_t NALTO_CALL HostInstance::callback(ModuleInstanceRecord* record, int32_t request,
                                           int32_t index, int32_t value, void* pointer, float opt) {
  // The callback is static, so the instance is recovered from the record's hostHandle.
  auto* self = static_cast<HostInstance*>(record->hostHandle);
  HostBookkeeping bookkeeping;
  // Field by field: a whole record built on the stack and copied in stalls the store buffer,
  // which would make every request cost far more than any real host charges.
  LoggedRequest& logged = self->requests_.emplace_back();
  logged.request = request;
  logged.index = index;
  logged.value = value;
  logged.pointer = reinterpret_cast<intptr_t>(pointer);
  logged.opt = opt;
  // Requests sent through request() from outside any call are logged with insideCall false.
  logged.insideCall = self->callDepth_ > 0;
  return self->answer(request, index, value, pointer, opt);
}

intptr_t HostInstance::request(int32_t code, int32_t index, int32_t value, void* pointer,
                               float opt) {
  // Host-side requests take the same logging path as the module's own requests.
  return callback(record_, code, index, value, pointer, opt);
}

intptr_t HostInstance::answer(int32_t request, int32_t index, int32_t, void* pointer, float) {
  // Pins added by setHostPinCount count as known.
  const bool knownPin = index >= 0 && index < static_cast<int32_t>(pins_.size());
  switch (request) {
    case HostGetSampleClock:
      // Inside process the answer is the block start plus the offset; otherwise it is the clock
      // left by the last process or set call.
      return inProcess_ ? clockAfter(blockStart_, processOffset_) : hostClock_;
    case HostGetPinBuffer:
      return knownPin ? reinterpret_cast<intptr_t>(buffer(index)) : 0;
    case HostGetBlockStartClock: {
      // An unknown index, such as -1, gets the block's start clock.
      if (!knownPin) return blockStart_;
      const int32_t own = pinBlockStart_[static_cast<size_t>(index)];
      return own == kFollowsBlock ? blockStart_ : own;
    }
    case HostGetTimeInfo:
      // Each forced null answer uses up one count before real answers resume.
      if (nullTimeInfoAnswers_ > 0) {
        --nullTimeInfoAnswers_;
        return 0;
      }
      return timeInfoAvailable_ ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    case HostStartupQuery:
      // The scratch area is the module's; filling it proves it is as large as promised.
      if (pointer != nullptr) std::memset(pointer, 0xA5, HostStartupScratchBytes);
      return 0;
    case HostGetPinCount:
      return hostPinCount();
    default:
      // Unrecognised requests are still logged, and answered 0.
      return 0;
  }
}

std::vector<int32_t> HostInstance::requestCodes() const {
  std::vector<int32_t> codes;
  // The codes come out in arrival order, duplicates included.
  for (const LoggedRequest& r : requests_) codes.push_back(r.request);
  return codes;
}

std::vector<SentMessage> HostInstance::sent(int32_t request) const {
  std::vector<SentMessage> messages;
  for (const LoggedRequest& r : requests_)
    if (r.request == request)
      messages.push_back({r.index, r.value, static_cast<int32_t>(r.pointer)});
  return messages;
}

std::vector<SentMessage> HostInstance::midiSent() const { return sent(HostSendMidi); }
std::vector<SentMessage> HostInstance::statusesSent() const { return sent(HostSetPinStatus); }

}  // namespace nalto::host
