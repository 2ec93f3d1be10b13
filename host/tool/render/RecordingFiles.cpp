#include "RecordingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "MidiText.h"

namespace nalto::modhost {

namespace {

std::ofstream openFile(const std::string& path, std::ios::openmode mode = std::ios::out) {
  std::ofstream file(path, mode);
  if (!file) throw std::runtime_error("cannot write " + path);
  return file;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) result += c == '"' ? std::string("\"\"") : std::string(1, c);
  return result + "\"";
}

struct OutputColumn {
  const Recording* recording;
  int32_t pin;
  const std::vector<float>& samples() const { return recording->streams.at(pin); }
  std::string label() const { return recording->pinLabel(pin); }
};

std::vector<OutputColumn> outputStreams(const Recordings& recordings) {
  std::vector<OutputColumn> columns;
  for (const Recording* recording : recordings)
    for (const auto& [pin, samples] : recording->streams)
      if (!recording->pin(pin).isInput()) columns.push_back({recording, pin});
  return columns;
}

bool inRack(const Recordings& recordings) {
  return recordings.size() > 1 || !recordings.front()->instance.empty();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

int32_t messageLength(int32_t status) {
  const int32_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

}  // namespace

void writeOutputsCsv(const Recordings& recordings, const std::string& path) {
  std::ofstream file = openFile(path);
  const Recording& first = *recordings.front();
  const std::vector<OutputColumn> columns = outputStreams(recordings);
  file << "sample,seconds";
  for (const OutputColumn& column : columns) file << "," << quoted(column.label());
  file << "\n";
  for (int64_t clock = 0; clock < first.length(); ++clock) {
    file << clock << "," << number(first.seconds(clock));
    for (const OutputColumn& column : columns)
      file << "," << number(column.samples()[static_cast<size_t>(clock)]);
    file << "\n";
  }
}

void writeOutputChangesCsv(const Recordings& recordings, const std::string& path) {
  std::ofstream file = openFile(path);
  const bool rack = inRack(recordings);
  file << (rack ? "sample,seconds,instance,pin,name,value\n" : "sample,seconds,pin,name,value\n");
  for (const OutputColumn& column : outputStreams(recordings)) {
    const std::vector<float>& samples = column.samples();
    const Recording& r = *column.recording;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (i > 0 && sameBits(samples[i], samples[i - 1])) continue;
      file << i << "," << number(r.seconds(static_cast<int64_t>(i))) << ",";
      if (rack) file << quoted(r.instance) << ",";
      file << column.pin << "," << quoted(r.pin(column.pin).name) << "," << number(samples[i])
           << "\n";
    }
  }
}

namespace {

struct EventRow {
  int64_t clock;
  const Recording* recording;
  std::string direction;
  int32_t pin;
  std::string kind;
  int64_t value;
  std::string text;
};

void addEventRows(const Recording& recording, std::vector<EventRow>& rows) {
  const Recording* r = &recording;
  for (const TimedListValue& list : recording.lists) {
    const PinSummary& pin = recording.pin(list.pin);
    const std::string label = pin.choices ? pin.choices->labelOf(list.value) : "";
    rows.push_back({list.clock, r, "in", list.pin, "list", list.value, label});
  }
  for (const TimedStatus& status : recording.statusesIn)
    rows.push_back({status.clock, r, "in", status.pin, "status", status.status,
                    describeStatus(status.status)});
  int32_t midiIn = -1;
  for (const PinSummary& p : recording.module.pins)
    if (p.isMidi() && p.isInput() && midiIn < 0) midiIn = p.index;
  for (const TimedMidi& midi : recording.midiIn)
    rows.push_back({midi.clock, r, "in", midiIn, "midi", midi.message, describeMidi(midi.message)});
  for (const SentByModule& sent : recording.sent)
    rows.push_back({sent.clock, r, "out", sent.pin, sent.midi ? "midi" : "status", sent.value,
                    sent.midi ? describeMidi(sent.value) : describeStatus(sent.value)});
  for (const IdleStretch& idle : recording.idle) {
    rows.push_back({idle.from, r, "host", -1, "idle", idle.to - idle.from,
                    "not called for " + std::to_string(idle.to - idle.from) + " samples"});
    if (idle.to < recording.length())
      rows.push_back({idle.to, r, "host", -1, "wake", 0, "called again"});
  }
}

}  // namespace

void writeEventsCsv(const Recordings& recordings, const std::string& path) {
  std::vector<EventRow> rows;
  for (const Recording* recording : recordings) addEventRows(*recording, rows);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const EventRow& a, const EventRow& b) { return a.clock < b.clock; });

  std::ofstream file = openFile(path);
  const bool rack = inRack(recordings);
  file << (rack ? "sample,seconds,instance,direction,pin,name,kind,value,meaning\n"
                : "sample,seconds,direction,pin,name,kind,value,meaning\n");
  for (const EventRow& row : rows) {
    const Recording& r = *row.recording;
    const std::string name = row.pin >= 0 ? r.pin(row.pin).name : "";
    file << row.clock << "," << number(r.seconds(row.clock)) << ",";
    if (rack) file << quoted(r.instance) << ",";
    file << row.direction << "," << row.pin << "," << quoted(name) << "," << row.kind << ","
         << row.value << "," << quoted(row.text) << "\n";
  }
}

namespace {

// One MTrk chunk: its name, the tempo first when asked, then the messages with delta times from
// their sample clocks.
std::vector<uint8_t> trackChunk(const MidiTrack& track, double sampleRate, double tempo,
                                int32_t ppq, bool withTempo, int32_t& count) {
  std::vector<uint8_t> body;
  if (withTempo) {  // the tempo the delta times were worked out at
    putVariableLength(body, 0);
    const auto microsecondsPerQuarter = static_cast<uint32_t>(std::lround(60000000.0 / tempo));
    body.insert(body.end(), {0xFF, 0x51, 0x03});
    putBigEndian(body, microsecondsPerQuarter, 3);
  }
  putVariableLength(body, 0);
  body.insert(body.end(), {0xFF, 0x03});
  putVariableLength(body, static_cast<uint32_t>(track.name.size()));
  body.insert(body.end(), track.name.begin(), track.name.end());

  const double ticksPerSample = ppq * tempo / (60.0 * sampleRate);
  int64_t lastTick = 0;
  for (const auto& [clock, message] : track.messages) {
    const MidiBytes bytes = unpackMidi(message);
    if (bytes.status < 0x80 || bytes.status >= 0xF0) continue;
    const double sampleClock = static_cast<double>(std::max<int64_t>(clock, 0));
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

namespace {

std::vector<std::pair<int64_t, int32_t>> midiSentOn(const Recording& recording, int32_t pin) {
  std::vector<std::pair<int64_t, int32_t>> messages;
  for (const SentByModule& sent : recording.sent)
    if (sent.midi && sent.pin == pin) messages.emplace_back(sent.clock, sent.value);
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return messages;
}

void writeBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
  std::ofstream file = openFile(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::vector<MidiTrack> rackMidiTracks(const Recordings& recordings) {
  std::vector<MidiTrack> tracks;
  for (const Recording* recording : recordings)
    for (const PinSummary& pin : recording->module.pins) {
      if (!pin.isMidi() || pin.isInput()) continue;
      MidiTrack track = midiTrack(*recording, pin.index);
      if (!track.messages.empty()) tracks.push_back(std::move(track));
    }
  return tracks;
}

int32_t writeMidiFile(const std::vector<MidiTrack>& tracks, double sampleRate, double tempo,
                      int32_t ppq, const std::string& path) {
  int32_t written = 0;
  writeBytes(midiFileBytes(tracks, sampleRate, tempo, ppq, &written), path);
  return written;
}

MidiTrack midiTrack(const Recording& recording, int32_t pin) {
  return {recording.pinLabel(pin), midiSentOn(recording, pin)};
}

std::string Recording::pinLabel(int32_t index) const {
  return instance.empty() ? pin(index).name : instance + " · " + pin(index).name;
}

}  // namespace nalto::modhost
