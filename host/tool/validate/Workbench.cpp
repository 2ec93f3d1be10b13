/*
 * Drives one host instance block by block and checks every process call it makes. The constructor
 * sorts the described pins into stream inputs, stream outputs and list inputs, and start
 * configures the host and sends each stream input a running status. runBlock fills the inputs,
 * then cuts the block into calls. Each call marks the output samples outside its span, processes,
 * checks outputs, inputs and message clocks, appends to the trace, and restores the outputs. Rule
 * breaks are counted by kind, with a capped list of texts. The seeded generator chooses cuts and
 * stirs, so one seed replays the same run.
 */
#include "Workbench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CallTime.h"
#include "CheckResult.h"
#include "nalto/HostRequest.h"
#include "nalto/host/FloatBits.h"

namespace nalto::modhost {

namespace {

using host::bitsOf;
using host::floatOf;

// Written into every output sample outside the call. A sample whose bits no longer match it
// afterwards counts as a write.
constexpr uint32_t kUntouchedMarker = 0x7FC1B2C3u;  // a quiet NaN no module computes
// Bounds zero-length calls so that a block's loop always ends.
constexpr int32_t kMostZeroCallsPerBlock = 4;
// The chance, in percent, of a stir after each call that does not end the block.
constexpr int32_t kStirPercentBetweenCalls = 20;

// Only these two request kinds carry a clock, in their pointer field. They are the only requests
// that are checked and traced.
bool isMessage(int32_t request) { return request == HostSendMidi || request == HostSetPinStatus; }

std::string sampleText(float sample) {
  char text[32];
  // Nine significant digits are enough to tell any two floats apart.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(sample));
  return text;
}

std::string pinLabel(const PinSummary& pin) {
  return "pin " + std::to_string(pin.index) + " \"" + pin.name + "\"";
}

}  // namespace

// If the instance is not made, every pin list stays empty. Callers test made() before driving it.
Workbench::Workbench(const host::ModuleLibrary& library, const WorkbenchSetup& setup)
    : host_(library, setup.blockLength), setup_(setup), random_(setup.seed) {
  if (!host_.made()) return;
  for (int32_t i = 0; i < host_.describedPinCount(); ++i) {
    pins_.push_back(summarizePin(i, host_.pin(i).description));
    const PinSummary& pin = pins_.back();
    // Pins are pushed in index order, so pins_[i] describes pin i, which the indexing elsewhere
    // relies on.
    if (pin.isStream()) (pin.isInput() ? streamInputs_ : streamOutputs_).push_back(i);
    if (pin.isList() && pin.isInput()) listPins_.push_back(i);
  }
  // One saved copy per stream output, in the same order as streamOutputs_.
  savedOutputs_.resize(streamOutputs_.size());
}

void Workbench::start() {
  host_.setSampleRate(setup_.sampleRate);
  host_.setBlockSize(setup_.blockLength);
  const size_t first = host_.requests().size();
  host_.start();
  // Messages sent during start must carry the current clock.
  checkMessages(first, clockNow_, clockNow_, "start");
  for (int32_t pin : streamInputs_) sendPinStatus(pin, StatusRunning);
}

// The half period is 3 to 202 samples and differs by pin. For pin 1 it is 3 + 37 = 40, so clocks
// 0..39 give 1 and clocks 40..79 give 0.
float Workbench::squareWave(int32_t pin, int64_t clock) {
  const int64_t halfPeriod = 3 + (pin * 37) % 200;
  return (clock / halfPeriod) % 2 == 0 ? 1.0f : 0.0f;
}

// --- Driving ---------------------------------------------------------------------------------

void Workbench::runBlock(CallPattern pattern) {
  fillInputs();
  // While frozen, the caller's tempo, position and transport are left as they are.
  if (!timeInfoFrozen_) {
    host_.setTempo(tempo_);
    host_.setSongPosition(songPosition_);
    host_.setTransportRunning(transportRunning_);
  }
  host_.setBlockStartClock(blockStart_);
  clockNow_ = blockStart_;
  const int32_t length = setup_.blockLength;
  if (pattern == CallPattern::WholeBlock) {
    call(0, length);
  } else {
    // Each draw is at most what remains of the block, so the calls never overrun and their counts
    // sum to the length. With a length of 64, a draw of 20 calls (0,20), and the next draw is
    // taken from 0..44.
    int32_t zeroCalls = 0;
    for (int32_t offset = 0; offset < length;) {
      std::uniform_int_distribution<int32_t> counts(0, length - offset);
      int32_t count = counts(random_);
      // The short-circuit counts only zero draws. The fifth zero in a block becomes the rest of
      // the block instead, which ends the loop.
      if (count == 0 && ++zeroCalls > kMostZeroCallsPerBlock) count = length - offset;
      call(offset, count);
      offset += count;
      // Stirs happen only between calls, so their events carry a clock inside the block.
      if (offset < length && static_cast<int32_t>(random_() % 100) < kStirPercentBetweenCalls)
        stir();
    }
  }
  blockStart_ += length;
  clockNow_ = blockStart_;
  // The position moves in quarter notes. For 64 samples at 120 beats per minute and 48000 Hz it
  // moves 64·120/(60·48000) ≈ 0.00267.
  if (transportRunning_) songPosition_ += length * tempo_ / (60.0 * setup_.sampleRate);
}

// The order matters. Marking comes before processing, and checks come before the restore, because
// the restore overwrites the marker. Tracing reads only the call's span, which the restore leaves
// alone.
void Workbench::call(int32_t offset, int32_t count) {
  markOutputs(offset, count);
  const size_t first = host_.requests().size();
  CallTime::timed(count, [&] { host_.process(offset, count); });
  const int32_t firstClock = blockStart_ + offset;
  // For a count of 0 the range is empty, since highest is lowest minus 1, so any message the call
  // sends is reported.
  checkMessages(first, firstClock, firstClock + count - 1, "a process call");
  checkOutputs(offset, count);
  checkInputs(offset, count);
  traceCall(offset, count, first);
  restoreOutputs(offset, count);
  // Events sent between calls are stamped with the first sample after the last call.
  clockNow_ = firstClock + count;
}

void Workbench::sendPinStatus(int32_t pin, int32_t status) {
  const size_t first = host_.requests().size();
  host_.sendPinStatus(pin, status, clockNow_);
  checkMessages(first, clockNow_, clockNow_, "a pin status event");
  traceCall(0, 0, first);
}

void Workbench::sendMidi(int32_t message, int16_t extra) {
  const size_t first = host_.requests().size();
  host_.sendMidi(clockNow_, message, extra);
  checkMessages(first, clockNow_, clockNow_, "a MIDI event");
  traceCall(0, 0, first);
}

// Neither checked nor traced, unlike the other senders.
void Workbench::setListValue(int32_t pin, int16_t value) { host_.setListValue(pin, value); }

void Workbench::stir() {
  for (int32_t pin : listPins_) {
    const auto& choices = pins_[static_cast<size_t>(pin)].choices;
    // Each list pin with choices changes with a chance of 1 in 4.
    if (!choices || choices->choices.empty() || random_() % 4 != 0) continue;
    setListValue(pin, choices->choices[random_() % choices->choices.size()].value);
  }
  // The key is 48..71 and the velocity is 0 or 100. They are packed into the second and third
  // bytes of the message.
  const int32_t key = 48 + static_cast<int32_t>(random_() % 24);
  const int32_t velocity = random_() % 2 == 0 ? 0 : 100;
  sendMidi(0x90 | (key << 8) | (velocity << 16));
  // With a chance of 1 in 3, one random stream input gets a status of 0, 1 or 2.
  if (!streamInputs_.empty() && random_() % 3 == 0)
    sendPinStatus(streamInputs_[random_() % streamInputs_.size()],
                  static_cast<int32_t>(random_() % 3));
}

void Workbench::fillInputs() {
  for (int32_t pin : streamInputs_) {
    float* samples = host_.buffer(pin);
    // The signal uses the absolute clock, so the waveform runs on across blocks.
    for (int32_t i = 0; i < setup_.blockLength; ++i) samples[i] = signal_(pin, blockStart_ + i);
  }
  inputSnapshots_.clear();
  // The whole storage is copied, guard zones included, so checkInputs also catches writes to the
  // guards.
  for (int32_t pin : streamInputs_) inputSnapshots_.push_back(host_.pin(pin).storage);
}

// --- Checks ----------------------------------------------------------------------------------

void Workbench::markOutputs(int32_t offset, int32_t count) {
  const float marker = floatOf(kUntouchedMarker);
  for (size_t k = 0; k < streamOutputs_.size(); ++k) {
    float* samples = host_.buffer(streamOutputs_[k]);
    // The whole buffer is saved, so restoreOutputs can put back what the earlier calls of this
    // block wrote.
    savedOutputs_[k].assign(samples, samples + setup_.blockLength);
    for (int32_t i = 0; i < setup_.blockLength; ++i)
      if (i < offset || i >= offset + count) samples[i] = marker;
  }
}

void Workbench::checkOutputs(int32_t offset, int32_t count) {
  for (int32_t pinIndex : streamOutputs_) {
    const PinSummary& pin = pins_[static_cast<size_t>(pinIndex)];
    const float* samples = host_.buffer(pinIndex);
    if (!host_.guardsIntact(pinIndex))
      breach(Breach::OutputWrite,
             pinLabel(pin) + ": wrote into the guard zone around its " +
                 std::to_string(setup_.blockLength) + "-sample buffer in a call over indexes " +
                 std::to_string(offset) + ".." + std::to_string(offset + count - 1));
    for (int32_t i = 0; i < setup_.blockLength; ++i) {
      if (i >= offset && i < offset + count) continue;
      // Bits are compared because the marker is a NaN, and a float comparison with a NaN never
      // finds them equal.
      if (bitsOf(samples[i]) == kUntouchedMarker) continue;
      breach(Breach::OutputWrite, pinLabel(pin) + ": wrote buffer index " + std::to_string(i) +
                                      " in a call over indexes " + std::to_string(offset) + ".." +
                                      std::to_string(offset + count - 1) + " (offset " +
                                      std::to_string(offset) + ", count " + std::to_string(count) +
                                      ")");
      // At most one stray write is reported per pin per call.
      break;
    }
  }
}

void Workbench::restoreOutputs(int32_t offset, int32_t count) {
  for (size_t k = 0; k < streamOutputs_.size(); ++k) {
    float* samples = host_.buffer(streamOutputs_[k]);
    for (int32_t i = 0; i < setup_.blockLength; ++i)
      if (i < offset || i >= offset + count) samples[i] = savedOutputs_[k][static_cast<size_t>(i)];
  }
}

// Said once per pin: a module that writes its input does so in every call.
void Workbench::checkInputs(int32_t offset, int32_t count) {
  for (size_t k = 0; k < streamInputs_.size(); ++k) {
    const std::vector<float>& now = host_.pin(streamInputs_[k]).storage;
    std::vector<float>& before = inputSnapshots_[k];
    // The whole storage is compared first. The search for the first changed element runs only when
    // this compare finds a difference.
    if (std::memcmp(now.data(), before.data(), now.size() * sizeof(float)) == 0) continue;
    size_t first = 0;
    while (bitsOf(now[first]) == bitsOf(before[first])) ++first;
    const auto k32 = static_cast<int32_t>(k);
    // The storage holds guard zones around the buffer: say where in the buffer, or that a guard
    // changed.
    const auto index = static_cast<int64_t>(first) - (host_.buffer(streamInputs_[k]) - now.data());
    const std::string where =
        index >= 0 && index < setup_.blockLength
            ? "at index " + std::to_string(index)
            : "in the guard zone around it, " + std::to_string(index) + " from its first sample";
    // A pin that was already reported adds only to the count.
    if (std::find(inputsWritten_.begin(), inputsWritten_.end(), k32) != inputsWritten_.end()) {
      ++breachCounts_[static_cast<size_t>(Breach::InputWrite)];
    } else {
      inputsWritten_.push_back(k32);
      breach(Breach::InputWrite,
             pinLabel(pins_[static_cast<size_t>(streamInputs_[k])]) + ": a call over indexes " +
                 std::to_string(offset) + ".." + std::to_string(offset + count - 1) +
                 " changed its input buffer, first " + where + " (" + sampleText(before[first]) +
                 " became " + sampleText(now[first]) + ")");
    }
    // The snapshot takes the new contents, so the next call is compared against what this call
    // left.
    before = now;
  }
}

void Workbench::checkMessages(size_t firstRequest, int32_t lowest, int32_t highest,
                              const char* during) {
  const auto& requests = host_.requests();
  // The order check compares against the largest clock seen so far. Out-of-range clocks also raise
  // that value through the max.
  int32_t previous = lowest;
  for (size_t r = firstRequest; r < requests.size(); ++r) {
    if (!isMessage(requests[r].request)) continue;
    const auto clock = static_cast<int32_t>(requests[r].pointer);
    const char* what = requests[r].request == HostSendMidi ? "MIDI message" : "pin status";
    const std::string subject = std::string(what) + " for pin " + std::to_string(requests[r].index);
    if (clock < lowest || clock > highest) {
      breach(Breach::MessageClock, subject + " sent during " + during + " is stamped " +
                                       std::to_string(clock) + ", outside the call's clocks " +
                                       std::to_string(lowest) + ".." + std::to_string(highest));
    } else if (clock < previous) {
      breach(Breach::MessageClock, subject + " sent during " + during + " is stamped " +
                                       std::to_string(clock) + ", before the previous message (" +
                                       std::to_string(previous) + ")");
    }
    previous = std::max(previous, clock);
  }
}

// Each output sample in the span is traced as its bits. Each message is traced as two words: index
// in the high half and value in the low half, then its clock. Event-only calls pass a count of 0
// and trace only their messages.
void Workbench::traceCall(int32_t offset, int32_t count, size_t firstRequest) {
  for (int32_t pin : streamOutputs_) {
    const float* samples = host_.buffer(pin);
    for (int32_t i = offset; i < offset + count; ++i) trace_.push_back(bitsOf(samples[i]));
  }
  const auto& requests = host_.requests();
  for (size_t r = firstRequest; r < requests.size(); ++r) {
    if (!isMessage(requests[r].request)) continue;
    trace_.push_back((uint64_t{static_cast<uint32_t>(requests[r].index)} << 32) |
                     static_cast<uint32_t>(requests[r].value));
    trace_.push_back(static_cast<uint64_t>(requests[r].pointer));
  }
}

void Workbench::breach(Breach kind, const std::string& text) {
  const auto k = static_cast<size_t>(kind);
  ++breachCounts_[k];
  // Beyond kFindingsKept texts a breach is only counted. The setup prefix tells which rate and
  // length it came from.
  if (breaches_[k].size() < CheckResult::kFindingsKept)
    breaches_[k].push_back(setupText() + ": " + text);
}

const std::vector<std::string>& Workbench::breaches(Breach kind) const {
  return breaches_[static_cast<size_t>(kind)];
}

int64_t Workbench::breachCount(Breach kind) const {
  return breachCounts_[static_cast<size_t>(kind)];
}

std::string Workbench::setupText() const {
  // The sample rate is cut to a whole number for the text.
  return std::to_string(static_cast<int32_t>(setup_.sampleRate)) + " Hz, block " +
         std::to_string(setup_.blockLength);
}

}  // namespace nalto::modhost
