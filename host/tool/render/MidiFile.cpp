/*
 * Builds Standard MIDI File bytes from packed messages stamped with sample clocks, and writes them
 * through CheckedFile. renderMidiTracks chooses the tracks, and midiTrack gathers one pin's sends
 * and ends the notes left sounding. midiFileBytes lays out the header and one MTrk chunk per
 * track, turning clocks into ticks at a single tempo, and sums the channel messages written for
 * the caller.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "CheckedFile.h"
#include "MidiText.h"

namespace nalto::modhost {

namespace {

// MIDI variable-length quantity: seven bits per byte, most significant group first, every byte but
// the last with its top bit set; 200 splits into groups 0x48 and 0x01 and is written 0x81 0x48,
// and zero still writes one byte.
void putVariableLength(std::vector<uint8_t>& bytes, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int i = count - 1; i >= 0; --i)
    bytes.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other channel
// message is taken as two.
int32_t messageLength(int32_t status) {
  const int32_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

// One MTrk chunk: its name, the tempo first when asked, then the messages with delta times from
// their sample clocks.
std::vector<uint8_t> trackChunk(const MidiTrack& track, double sampleRate, double tempo,
                                int32_t ppq, bool withTempo, int32_t& count) {
  std::vector<uint8_t> body;
  if (withTempo) {  // the tempo the delta times were worked out at
    putVariableLength(body, 0);
    // Set Tempo holds microseconds per quarter note in three bytes; 120 BPM gives 60000000 / 120 =
    // 500000.
    const auto microsecondsPerQuarter = static_cast<uint32_t>(std::lround(60000000.0 / tempo));
    body.insert(body.end(), {0xFF, 0x51, 0x03});
    putBigEndian(body, microsecondsPerQuarter, 3);
  }
  putVariableLength(body, 0);
  body.insert(body.end(), {0xFF, 0x03});
  putVariableLength(body, static_cast<uint32_t>(track.name.size()));
  body.insert(body.end(), track.name.begin(), track.name.end());

  // At 480 PPQ, 120 BPM and 48000 Hz this is 480 * 120 / 2880000 = 0.02 ticks per sample, so a
  // message at clock 48000 lands on tick 960.
  const double ticksPerSample = ppq * tempo / (60.0 * sampleRate);
  int64_t lastTick = 0;
  for (const auto& [clock, message] : track.messages) {
    const MidiBytes bytes = unpackMidi(message);
    // Messages without a status byte and system messages are skipped and not counted.
    if (bytes.status < 0x80 || bytes.status >= 0xF0) continue;
    const double sampleClock = static_cast<double>(std::max<int64_t>(clock, 0));
    // Negative clocks are taken as zero, and the tick never falls below the previous one, so no
    // delta time is negative even if messages are out of order.
    const int64_t tick = std::max<int64_t>(lastTick, std::llround(sampleClock * ticksPerSample));
    putVariableLength(body, static_cast<uint32_t>(tick - lastTick));
    lastTick = tick;
    body.push_back(static_cast<uint8_t>(bytes.status));
    body.push_back(static_cast<uint8_t>(bytes.data1 & 0x7F));
    if (messageLength(bytes.status) == 3) body.push_back(static_cast<uint8_t>(bytes.data2 & 0x7F));
    ++count;
  }
  putVariableLength(body, 0);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
  putBigEndian(chunk, static_cast<uint32_t>(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

}  // namespace

std::vector<uint8_t> midiFileBytes(const std::vector<MidiTrack>& tracks, double sampleRate,
                                   double tempo, int32_t ppq, int32_t* written) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  putBigEndian(file, 6, 4);
  putBigEndian(file, tracks.size() == 1 ? 0 : 1, 2);  // format 0: one track; 1: tracks at once
  putBigEndian(file, static_cast<uint32_t>(tracks.size()), 2);
  putBigEndian(file, static_cast<uint32_t>(ppq), 2);
  int32_t count = 0;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const std::vector<uint8_t> chunk = trackChunk(tracks[t], sampleRate, tempo, ppq, t == 0, count);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  if (written != nullptr) *written = count;
  return file;
}

std::vector<uint8_t> midiFileBytes(const std::vector<std::pair<int64_t, int32_t>>& messages,
                                   double sampleRate, double tempo, int32_t ppq,
                                   const std::string& trackName, int32_t* written) {
  return midiFileBytes(std::vector<MidiTrack>{{trackName, messages}}, sampleRate, tempo, ppq,
                       written);
}

MidiTrack midiTrack(const Recording& recording, int32_t pin) {
  std::vector<std::pair<int64_t, int32_t>> messages;
  for (const SentByModule& sent : recording.sent)
    if (sent.midi && sent.pin == pin) messages.emplace_back(sent.clock, sent.value);
  return {recording.pinLabel(pin), withNotesEnded(std::move(messages), recording.length())};
}

std::vector<MidiTrack> rackMidiTracks(const Recordings& recordings) {
  std::vector<MidiTrack> tracks;
  for (const Recording* recording : recordings)
    for (const PinSummary& pin : recording->module.pins) {
      // Input pins and non-MIDI pins are skipped, and pins that sent nothing give no track.
      if (!pin.isMidi() || pin.isInput()) continue;
      MidiTrack track = midiTrack(*recording, pin.index);
      if (!track.messages.empty()) tracks.push_back(std::move(track));
    }
  return tracks;
}

std::vector<MidiTrack> renderMidiTracks(const Recordings& recordings) {
  const Recording& first = *recordings.front();
  // Reads front(), so recordings must not be empty; a rack, or one recording with a named
  // instance, gets a track per output pin, otherwise only the MIDI out pin is used, and none
  // yields no tracks.
  if (recordings.size() > 1 || !first.instance.empty()) return rackMidiTracks(recordings);
  if (first.midiOutPin() < 0) return {};
  return {midiTrack(first, first.midiOutPin())};
}

int32_t writeMidiFile(const std::vector<MidiTrack>& tracks, double sampleRate, double tempo,
                      int32_t ppq, const std::string& path) {
  int32_t written = 0;
  const std::vector<uint8_t> bytes = midiFileBytes(tracks, sampleRate, tempo, ppq, &written);
  CheckedFile file(path);
  file.write(bytes.data(), bytes.size());
  file.close();
  return written;
}

int32_t writeMidiFile(const Recording& recording, int32_t pin, double tempo, int32_t ppq,
                      const std::string& path) {
  return writeMidiFile({midiTrack(recording, pin)}, recording.patch.sampleRate, tempo, ppq, path);
}

std::vector<std::pair<int64_t, int32_t>> withNotesEnded(
    std::vector<std::pair<int64_t, int32_t>> messages, int64_t endClock) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<int32_t, int32_t> sounding;  // channel status and key, packed as a note end
  for (const auto& [clock, message] : messages) {
    const MidiBytes bytes = unpackMidi(message);
    // Note-off (0x80) and note-on share one key per channel and note, since the status's low
    // nibble is the channel; note 60 on channel 1 gives 0x90 | 60 << 8 = 0x3C90.
    const int32_t end = (0x90 | (bytes.status & 0x0F)) | bytes.data1 << 8;
    if (isNoteOn(bytes)) ++sounding[end];
    // Ends without a matching note-on are ignored, so no count drops below zero.
    if (isNoteEnd(bytes) && sounding[end] > 0) --sounding[end];
  }
  // One note end per unmatched note-on is appended at endClock, after the sorted messages.
  for (const auto& [end, count] : sounding)
    for (int32_t i = 0; i < count; ++i) messages.emplace_back(endClock, end);
  return messages;
}

}  // namespace nalto::modhost
