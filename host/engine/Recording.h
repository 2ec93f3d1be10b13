// Everything a render produced: the list values, what went in as events, what the module sent,
// the host's time and where the module idled. The samples of its stream pins go to stream sinks
// as each block completes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ModuleSummary.h"
#include "Patch.h"

namespace nalto::modhost {

struct SentByModule {
  int64_t clock;
  int32_t pin;
  int32_t value;  // packed MIDI message, or pin status
  bool midi;
};

// The host's time information from one block start on, until the next span. The host reads a
// change asked for inside a block at the next block start, so `askedClock` may lie before
// `clock`.
struct HostSpan {
  int64_t askedClock;  // where the patch asked for the change
  int64_t clock;       // the block start from which the host reports it
  double tempo;
  bool running;
  double songPosition;  // at `clock`; it advances with the tempo while the transport runs
};

// A stretch in which the host let the module idle and did not call its process routine.
struct IdleStretch {
  int64_t from;  // first sample the module was not called for
  int64_t to;    // the sample it was called again from, or the render's length
};

// Takes the samples of every stream pin (inputs as the host fed them, outputs as the module wrote
// them) block by block, so that no render has to hold them all.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // `count` samples from `clock` on; `pins` maps each stream pin's index to its samples.
  virtual void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) = 0;
};

// Keeps every sample: for tests and other short renders.
class KeptSamples : public StreamSink {
 public:
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;
  std::map<int32_t, std::vector<float>> streams;
};

struct Recording {
  std::string instance;  // its name in a rack; empty for a single module
  ModuleSummary module;
  Patch patch;
  std::vector<TimedListValue> lists;  // the values at clock 0 first, then changes
  std::vector<TimedMidi> midiIn;
  std::vector<TimedStatus> statusesIn;
  std::vector<SentByModule> sent;
  std::vector<HostSpan> hostSpans;
  int64_t timeInfoRequests = 0;
  std::map<int32_t, std::string> wiredFrom;  // wired inputs: the output feeding each
  std::vector<IdleStretch> idle;

  // The pin's name, after the instance's name in a rack: "clock · Pulse Out".
  std::string pinLabel(int32_t index) const;

  int64_t length() const { return patch.length; }
  double seconds(int64_t clock) const { return static_cast<double>(clock) / patch.sampleRate; }
  const PinSummary& pin(int32_t index) const { return module.pins[static_cast<size_t>(index)]; }
  // The MIDI output pin named "MIDI Out", else the first MIDI output; -1 without one.
  int32_t midiOutPin() const;
};

// Several recordings are the instances of a rack, side by side.
using Recordings = std::vector<const Recording*>;

}  // namespace nalto::modhost
