/*
 * Writes a single module's recording as CSV and as a Standard MIDI File. The CSV sinks turn output
 * stream pins into columns in pin order and read the host's block map of pin buffers on each
 * write; the changes sink keeps the last value per pin between calls. writeEventsCsv gathers every
 * kind of event into rows and sorts them by clock. For MIDI, writeMidiFile picks the messages sent
 * on one pin, ends still-sounding notes through withNotesEnded, and midiFileBytes turns sample
 * clocks into ticks before the bytes are written.
 */
#include "RecordingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "MidiText.h"

namespace nalto::modhost {

namespace {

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

// Indices of the output stream pins in pin order; this gives the column order of both CSV sinks.
std::vector<int32_t> outputStreams(const ModuleSummary& module) {
  std::vector<int32_t> pins;
  for (const PinSummary& pin : module.pins)
    if (!pin.isInput() && pin.isStream()) pins.push_back(pin.index);
  return pins;
}

double seconds(int64_t clock, double sampleRate) { return static_cast<double>(clock) / sampleRate; }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// MIDI variable-length quantity: seven bits per byte, most significant group first, with the high
// bit set on all but the last byte. 200 gives groups 0x48 and 0x01, written as 0x81 0x48; five
// groups cover any 32-bit value.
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

// Writes the low width bytes of value, most significant first.
void putBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other channel
// message carries two.
int32_t messageLength(int32_t status) {
  const int32_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

}  // namespace

OutputsCsv::OutputsCsv(const ModuleSummary& module, double sampleRate, const std::string& path)
    : pins_(outputStreams(module)), sampleRate_(sampleRate), file_(path) {
  file_ << "sample,seconds";
  for (int32_t pin : pins_) file_ << "," << quoted(module.pins[static_cast<size_t>(pin)].name);
  file_ << "\n";
}

void OutputsCsv::write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) {
  for (int32_t i = 0; i < count; ++i) {
    file_ << clock + i << "," << number(seconds(clock + i, sampleRate_));
    for (int32_t pin : pins_) file_ << "," << number(pins.at(pin)[i]);
    file_ << "\n";
  }
  file_.check();
}

OutputChangesCsv::OutputChangesCsv(const ModuleSummary& module, double sampleRate,
                                   const std::string& path)
    : module_(module), pins_(outputStreams(module)), sampleRate_(sampleRate), file_(path) {
  file_ << "sample,seconds,pin,name,value\n";
}

void OutputChangesCsv::write(int64_t clock, int32_t count,
                             const std::map<int32_t, const float*>& pins) {
  // The NaN start plus the clock test below make sample 0 write a row for every pin.
  if (last_.empty()) last_.assign(pins_.size(), NAN);
  samples_.clear();
  for (int32_t pin : pins_) samples_.push_back(pins.at(pin));
  for (int32_t i = 0; i < count; ++i) {
    for (size_t p = 0; p < pins_.size(); ++p) {
      const float value = samples_[p][i];
      // After sample 0, a pin's row appears only when its bits differ from the last value written
      // for it, possibly in an earlier block.
      if (clock + i > 0 && sameBits(value, last_[p])) continue;
      last_[p] = value;
      file_ << clock + i << "," << number(seconds(clock + i, sampleRate_)) << "," << pins_[p] << ","
            << quoted(module_.pins[static_cast<size_t>(pins_[p])].name) << "," << number(value)
            << "\n";
    }
  }
  file_.check();
}

void writeEventsCsv(const Recording& recording, const std::string& path) {
  struct Row {
    int64_t clock;
    std::string direction;
    int32_t pin;
    std::string kind;
    int64_t value;
    std::string text;
  };
  std::vector<Row> rows;
  for (const TimedListValue& list : recording.lists) {
    const PinSummary& pin = recording.pin(list.pin);
    const std::string label = pin.choices ? pin.choices->labelOf(list.value) : "";
    rows.push_back({list.clock, "in", list.pin, "list", list.value, label});
  }
  for (const TimedStatus& status : recording.statusesIn)
    rows.push_back(
        {status.clock, "in", status.pin, "status", status.status, describeStatus(status.status)});
  for (const TimedMidi& midi : recording.midiIn) {
    int32_t pin = -1;
    // The first MIDI input pin, or -1 when the module has none; the search repeats for every
    // message.
    for (const PinSummary& p : recording.module.pins)
      if (p.isMidi() && p.isInput() && pin < 0) pin = p.index;
    rows.push_back({midi.clock, "in", pin, "midi", midi.message, describeMidi(midi.message)});
  }
  for (const SentByModule& sent : recording.sent)
    rows.push_back({sent.clock, "out", sent.pin, sent.midi ? "midi" : "status", sent.value,
                    sent.midi ? describeMidi(sent.value) : describeStatus(sent.value)});
  // The stable sort by clock keeps, at one sample, lists before statuses, then MIDI in, then what
  // the module sent.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.clock < b.clock; });

  CheckedFile file(path);
  file << "sample,seconds,direction,pin,name,kind,value,meaning\n";
  for (const Row& row : rows) {
    const std::string name = row.pin >= 0 ? recording.pin(row.pin).name : "";
    file << row.clock << "," << number(recording.seconds(row.clock)) << "," << row.direction << ","
         << row.pin << "," << quoted(name) << "," << row.kind << "," << row.value << ","
         << quoted(row.text) << "\n";
  }
  file.close();
}

std::vector<uint8_t> midiFileBytes(const std::vector<std::pair<int64_t, int32_t>>& messages,
                                   double sampleRate, double tempo, int32_t ppq,
                                   const std::string& trackName, int32_t* written) {
  std::vector<uint8_t> track;
  // Delta time 0, then the tempo meta event with microseconds per quarter in three bytes: 500000
  // at 120 bpm. It records the tempo used below to turn samples into ticks, so the file plays back
  // at the rendered timing.
  putVariableLength(track, 0);  // the tempo the delta times were worked out at
  const auto microsecondsPerQuarter = static_cast<uint32_t>(std::lround(60000000.0 / tempo));
  track.insert(track.end(), {0xFF, 0x51, 0x03});
  putBigEndian(track, microsecondsPerQuarter, 3);
  putVariableLength(track, 0);
  // Track name meta event: the name's length as a variable-length quantity, then its bytes.
  track.insert(track.end(), {0xFF, 0x03});
  putVariableLength(track, static_cast<uint32_t>(trackName.size()));
  track.insert(track.end(), trackName.begin(), trackName.end());

  // At 480 pulses per quarter, 120 bpm and 48000 Hz this is 0.02, so sample 24000, half a second,
  // lands on tick 480, one quarter note.
  const double ticksPerSample = ppq * tempo / (60.0 * sampleRate);
  int64_t lastTick = 0;
  int32_t count = 0;
  for (const auto& [clock, message] : messages) {
    const MidiBytes bytes = unpackMidi(message);
    // Messages with no status byte or with a system status are skipped and not counted.
    if (bytes.status < 0x80 || bytes.status >= 0xF0) continue;
    const double sampleClock = static_cast<double>(std::max<int64_t>(clock, 0));
    // Negative clocks count as 0, and the tick never goes back, so delta times stay non-negative
    // even for messages out of order.
    const int64_t tick = std::max<int64_t>(lastTick, std::llround(sampleClock * ticksPerSample));
    putVariableLength(track, static_cast<uint32_t>(tick - lastTick));
    lastTick = tick;
    track.push_back(static_cast<uint8_t>(bytes.status));
    // Data bytes are masked to seven bits, and every message keeps its own status byte.
    track.push_back(static_cast<uint8_t>(bytes.data1 & 0x7F));
    if (messageLength(bytes.status) == 3) track.push_back(static_cast<uint8_t>(bytes.data2 & 0x7F));
    ++count;
  }
  putVariableLength(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  // Header chunk: length 6, format 0, one track, then the pulses per quarter note; the track chunk
  // follows with its byte length.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  putBigEndian(file, 6, 4);
  putBigEndian(file, 0, 2);  // format 0: one track
  putBigEndian(file, 1, 2);
  putBigEndian(file, static_cast<uint32_t>(ppq), 2);
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  putBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  // Counts only the channel messages put in the track, including note ends added by the caller.
  if (written != nullptr) *written = count;
  return file;
}

int32_t writeMidiFile(const Recording& recording, int32_t pin, double tempo, int32_t ppq,
                      const std::string& path) {
  std::vector<std::pair<int64_t, int32_t>> messages;
  for (const SentByModule& sent : recording.sent)
    if (sent.midi && sent.pin == pin) messages.emplace_back(sent.clock, sent.value);
  // Sorts by clock and ends the notes still sounding at the render's end before the conversion to
  // ticks.
  messages = withNotesEnded(std::move(messages), recording.length());
  int32_t written = 0;
  const std::vector<uint8_t> bytes = midiFileBytes(messages, recording.patch.sampleRate, tempo, ppq,
                                                   recording.pin(pin).name, &written);
  CheckedFile file(path, true);
  file.write(bytes.data(), bytes.size());
  file.close();
  return written;
}

std::vector<std::pair<int64_t, int32_t>> withNotesEnded(
    std::vector<std::pair<int64_t, int32_t>> messages, int64_t endClock) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keyed by a note-on status on the message's channel in the low byte and the key in the next
  // byte: channel 2, key 60 gives 0x92 | 60 << 8. The count allows stacked note-ons of one key.
  std::map<int32_t, int32_t> sounding;  // channel status and key, packed as a note end
  for (const auto& [clock, message] : messages) {
    const MidiBytes bytes = unpackMidi(message);
    const int32_t end = (0x90 | (bytes.status & 0x0F)) | bytes.data1 << 8;
    if (isNoteOn(bytes)) ++sounding[end];
    // A note end with nothing sounding on its key is ignored; two note-ons and one end leave one
    // note to end.
    if (isNoteEnd(bytes) && sounding[end] > 0) --sounding[end];
  }
  for (const auto& [end, count] : sounding)
    for (int32_t i = 0; i < count; ++i) messages.emplace_back(endClock, end);
  return messages;
}

}  // namespace nalto::modhost
