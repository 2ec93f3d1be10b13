// Takes the listened stream outputs block by block as the render plays and keeps only what is
// heard: a click at each rising edge (from 0.0 or below to above 0.0), and a tone's value and
// gate where either changes. It sees the same samples at every block size and call split, so the
// events are the same too.
#pragma once

#include <vector>

#include "Listen.h"
#include "Recording.h"
#include "SoundEvent.h"

namespace nalto::modhost {

class ListenedStreams : public StreamSink {
 public:
  explicit ListenedStreams(std::vector<ListenSource> sources);
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;

  // The stream events with the notes the listened MIDI outputs sent, in clock order; a
  // source's own events keep their order.
  std::vector<SoundEvent> events(const Recordings& recordings) const;
  const std::vector<ListenSource>& sources() const { return sources_; }

  // Block by block, for a live host: the events kept so far, as they came (stream events block
  // by block, then notes as added), dropped by forget() with their room kept.
  void addNotes(const Recordings& recordings);
  std::vector<SoundEvent>& kept() { return events_; }
  void forget() { events_.clear(); }

 private:
  void clicks(int32_t source, int64_t clock, int32_t count, const float* pulse,
              const float* accent);
  void tone(int32_t source, int64_t clock, int32_t count, const float* value, const float* gate);
  static void addNotesTo(std::vector<SoundEvent>& events, const std::vector<ListenSource>& sources,
                         const Recordings& recordings);

  std::vector<ListenSource> sources_;
  std::vector<float> lastPulse_;  // per source: the last sample of the previous block
  std::vector<float> lastValue_;
  std::vector<int32_t> lastGate_;
  std::vector<SoundEvent> events_;
};

}  // namespace nalto::modhost
