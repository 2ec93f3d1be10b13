/*
 * ListenedStreams is the StreamSink that write feeds block by block with each listened stream
 * pin's samples. clicks and tone turn those samples into SoundEvents in events_ and keep each
 * source's last pulse, value and gate between calls, so splitting a render into blocks does not
 * change the events. Notes do not come through write: addNotesTo reads them from the Recordings.
 * events() adds them to a copy for a whole render, and addNotes adds them to events_ for a live
 * host that calls forget() before each block.
 */
#include "ListenedStreams.h"

#include <algorithm>
#include <cstring>

#include "MidiText.h"

namespace nalto::modhost {

namespace {

const float* samplesOf(const std::map<int32_t, const float*>& pins, const RackPin& pin) {
  // map::at throws std::out_of_range if a listened pin's samples were not handed over.
  return pins.at(rackPinKey(pin.instance, pin.pin));
}

// Compares bits, unlike ==: -0.0 after 0.0 counts as a change, and NaN after the same NaN does
// not.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

ListenedStreams::ListenedStreams(std::vector<ListenSource> sources)
    : sources_(std::move(sources)),
      lastPulse_(sources_.size(), 0.0f),
      lastValue_(sources_.size(), 0.0f),
      lastGate_(sources_.size(), -1) {}

void ListenedStreams::write(int64_t clock, int32_t count,
                            const std::map<int32_t, const float*>& pins) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    const ListenSource& source = sources_[i];
    const auto index = static_cast<int32_t>(i);
    if (source.kind == ListenKind::click)
      clicks(index, clock, count, samplesOf(pins, source.pin),
             source.accent ? samplesOf(pins, *source.accent) : nullptr);
    if (source.kind == ListenKind::pitch)
      tone(index, clock, count, samplesOf(pins, source.pin),
           source.gate ? samplesOf(pins, *source.gate) : nullptr);
  }
}

void ListenedStreams::clicks(int32_t source, int64_t clock, int32_t count, const float* pulse,
                             const float* accent) {
  float& last = lastPulse_[static_cast<size_t>(source)];
  for (int32_t i = 0; i < count; ++i) {
    // A rising edge: the previous sample is not above 0 and this one is. Because lastPulse_ starts
    // at 0, a pulse already high at the first sample clicks.
    if (!(last > 0.0f) && pulse[i] > 0.0f) {
      // The accent is read at the edge's own sample only.
      const float accented = accent != nullptr && accent[i] > 0.0f ? 1.0f : 0.0f;
      events_.push_back({clock + i, source, SoundEvent::Kind::click, 0, accented});
    }
    last = pulse[i];
  }
}

void ListenedStreams::tone(int32_t source, int64_t clock, int32_t count, const float* value,
                           const float* gate) {
  float& lastValue = lastValue_[static_cast<size_t>(source)];
  int32_t& lastGate = lastGate_[static_cast<size_t>(source)];
  for (int32_t i = 0; i < count; ++i) {
    const int32_t high = gate == nullptr || gate[i] > 0.0f ? 1 : 0;
    // An event is emitted only when the gate or the value changes, so a steady gated tone costs
    // one event.
    if (high == lastGate && sameBits(value[i], lastValue)) continue;
    lastGate = high;
    lastValue = value[i];
    events_.push_back({clock + i, source, SoundEvent::Kind::tone, high, value[i]});
  }
}

void ListenedStreams::addNotesTo(std::vector<SoundEvent>& events,
                                 const std::vector<ListenSource>& sources,
                                 const Recordings& recordings) {
  for (size_t i = 0; i < sources.size(); ++i) {
    const ListenSource& source = sources[i];
    if (source.kind != ListenKind::notes) continue;
    // Recordings are indexed by instance, and only MIDI sends from the listened pin count.
    const Recording& recording = *recordings[static_cast<size_t>(source.pin.instance)];
    for (const SentByModule& sent : recording.sent) {
      if (!sent.midi || sent.pin != source.pin.pin) continue;
      const MidiBytes bytes = unpackMidi(sent.value);
      // Channel and note in one key: status 0x91 with note 60 gives 1 * 128 + 60 = 188.
      const int32_t key = (bytes.status & 0x0F) * 128 + (bytes.data1 & 0x7F);
      const auto index = static_cast<int32_t>(i);
      if (isNoteOn(bytes))
        events.push_back({sent.clock, index, SoundEvent::Kind::noteOn, key,
                          static_cast<float>(bytes.data2 & 0x7F) / 127.0f});
      else if (isNoteEnd(bytes))
        events.push_back({sent.clock, index, SoundEvent::Kind::noteOff, key, 0.0f});
    }
  }
}

void ListenedStreams::addNotes(const Recordings& recordings) {
  addNotesTo(events_, sources_, recordings);
}

std::vector<SoundEvent> ListenedStreams::events(const Recordings& recordings) const {
  // Works on a copy so that events() stays const. The stable sort keeps the order at equal clocks:
  // stream events in source order, then notes.
  std::vector<SoundEvent> all = events_;
  addNotesTo(all, sources_, recordings);
  std::stable_sort(all.begin(), all.end(),
                   [](const SoundEvent& a, const SoundEvent& b) { return a.clock < b.clock; });
  return all;
}

}  // namespace nalto::modhost
