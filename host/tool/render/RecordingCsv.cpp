/*
 * Turns a render's outputs and events into CSV text. The two stream sinks are built from output
 * columns, each mapping a CSV column to a key in the host's block map of pin buffers: a plain pin
 * index for one module, or rackPinKey for a rack instance. The host then calls write block after
 * block, and the file is checked after each block; OutputChangesCsv keeps each column's last value
 * across those calls. writeEventsCsv gathers host, list, status, MIDI, sent and idle rows from one
 * or more recordings, orders them by sample and writes them in one pass, adding an instance column
 * when a rack is involved.
 */
#include "RecordingCsv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "MidiText.h"

namespace nalto::modhost {

namespace {

// Prints nine significant digits, which is enough for any float to read back as the same value; a
// double such as a time in seconds may be rounded.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Wraps the text in double quotes and doubles each quote inside, so commas, quotes and line breaks
// stay in one CSV field: He said "hi" becomes "He said ""hi""".
std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) result += c == '"' ? std::string("\"\"") : std::string(1, c);
  return result + "\"";
}

double seconds(int64_t clock, double sampleRate) { return static_cast<double>(clock) / sampleRate; }

// Compares bit patterns rather than values, so a repeated NaN matches itself while 0 and -0 count
// as different.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// One column per output stream pin, in pin order. The key is the pin index itself, which is how a
// single module's block map is keyed.
std::vector<OutputColumn> outputColumns(const ModuleSummary& module) {
  std::vector<OutputColumn> columns;
  for (const PinSummary& pin : module.pins)
    if (!pin.isInput() && pin.isStream()) columns.push_back({pin.index, pin.index, "", pin.name});
  return columns;
}

std::vector<OutputColumn> outputColumns(const Rack& rack) {
  std::vector<OutputColumn> columns;
  for (size_t i = 0; i < rack.instances.size(); ++i) {
    const RackInstance& instance = rack.instances[i];
    for (OutputColumn column : outputColumns(instance.module)) {
      // A rack's block map holds every instance's pins, so the key becomes rackPinKey of the
      // instance's position and the pin, while pin keeps the module's own index for the CSV.
      column.key = rackPinKey(static_cast<int32_t>(i), column.pin);
      column.instance = instance.name;
      columns.push_back(std::move(column));
    }
  }
  return columns;
}

OutputsCsv::OutputsCsv(std::vector<OutputColumn> columns, double sampleRate,
                       const std::string& path)
    : columns_(std::move(columns)), sampleRate_(sampleRate), file_(path) {
  file_ << "sample,seconds";
  for (const OutputColumn& column : columns_) file_ << "," << quoted(column.label());
  file_ << "\n";
}

double OutputsCsv::estimatedBytes(size_t columns, int64_t length) {
  constexpr size_t kSecondsWidth = 10;  // "%.9g" of most sample times: "1.23456789"
  // Per row: the digits of the largest sample number, a comma, the time, four characters per
  // column (a comma and about three of value) and the newline. For 48000 samples and two columns:
  // 5 + 1 + 10 + 8 + 1 = 25 bytes, times 48000 gives 1200000. A length of 0 gives 0.
  const size_t row =
      std::to_string(std::max<int64_t>(length - 1, 0)).size() + 1 + kSecondsWidth + 4 * columns + 1;
  return static_cast<double>(row) * static_cast<double>(length);
}

void OutputsCsv::write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) {
  samples_.clear();
  // The column pointers are looked up once per block, not once per sample; at throws
  // std::out_of_range if the block's map lacks a column's key.
  for (const OutputColumn& column : columns_) samples_.push_back(pins.at(column.key));
  for (int32_t i = 0; i < count; ++i) {
    file_ << clock + i << "," << number(seconds(clock + i, sampleRate_));
    for (const float* samples : samples_) file_ << "," << number(samples[i]);
    file_ << "\n";
  }
  // Checked after every block, so a failed write surfaces right after the block that caused it,
  // not only at close.
  file_.check();
}

OutputChangesCsv::OutputChangesCsv(std::vector<OutputColumn> columns, double sampleRate,
                                   const std::string& path)
    : columns_(std::move(columns)),
      rack_(std::any_of(columns_.begin(), columns_.end(),
                        [](const OutputColumn& column) { return !column.instance.empty(); })),
      sampleRate_(sampleRate),
      file_(path) {
  // The instance column appears as soon as any column names an instance, that is, for a rack.
  file_ << (rack_ ? "sample,seconds,instance,pin,name,value\n" : "sample,seconds,pin,name,value\n");
}

void OutputChangesCsv::write(int64_t clock, int32_t count,
                             const std::map<int32_t, const float*>& pins) {
  // On the first block every column's last value starts as NaN; sample 0 gets a row per column
  // anyway through the clock test below.
  if (last_.empty()) last_.assign(columns_.size(), NAN);
  samples_.clear();
  for (const OutputColumn& column : columns_) samples_.push_back(pins.at(column.key));
  for (int32_t i = 0; i < count; ++i) {
    for (size_t p = 0; p < columns_.size(); ++p) {
      const float value = samples_[p][i];
      // Sample 0 always writes a row for every column; after that a row is written only when the
      // bits differ from the last value written, which may lie in an earlier block.
      if (clock + i > 0 && sameBits(value, last_[p])) continue;
      last_[p] = value;
      file_ << clock + i << "," << number(seconds(clock + i, sampleRate_)) << ",";
      if (rack_) file_ << quoted(columns_[p].instance) << ",";
      file_ << columns_[p].pin << "," << quoted(columns_[p].name) << "," << number(value) << "\n";
    }
  }
  file_.check();
}

namespace {

// One line of events.csv before formatting: recording tells which module it belongs to, and pin -1
// means the row has no pin, so its name cell is empty.
struct EventRow {
  int64_t clock;
  const Recording* recording;
  std::string direction;
  int32_t pin;
  std::string kind;
  std::string value;
  std::string text;
  bool wholeRack = false;  // the host's own, for every instance of a rack
};

// The host's tempo, transport and song position: where the render starts, then each change
// where it took effect, the block start at or after the sample the patch asked for it. Of two
// changes of one value read at the same block start, the later is the one the host reported.
void addHostRows(const Recording& recording, std::vector<EventRow>& rows) {
  // A recording without host spans gets no host rows at all, not even the start values.
  if (recording.hostSpans.empty()) return;
  const Recording* r = &recording;
  const HostSpan& start = recording.hostSpans.front();
  rows.push_back(
      {0, r, "host", -1, "tempo", number(start.tempo), number(start.tempo) + " bpm", true});
  rows.push_back({0, r, "host", -1, "transport", start.running ? "1" : "0",
                  start.running ? "running" : "stopped", true});
  rows.push_back({0, r, "host", -1, "song position", number(start.songPosition),
                  "song position " + number(start.songPosition) + " beats", true});
  const int64_t block = recording.patch.blockSize;
  const size_t first = rows.size();
  auto add = [&](const TimedHostChange& change, const char* kind, const std::string& value,
                 const std::string& meaning) {
    // Rounds the asked-for sample up to a multiple of the block size: with blocks of 64, a change
    // asked for at sample 100 takes effect at 128, while one asked for at 128 stays there and gets
    // no note.
    const int64_t effect = (change.clock + block - 1) / block * block;
    const std::string asked = change.clock == effect
                                  ? ""
                                  : " (asked for at sample " + std::to_string(change.clock) +
                                        ", read at the next block start)";
    EventRow row{effect, r, "host", -1, kind, value, meaning + asked, true};
    // Only rows added by this lambda are searched, so a later change of the same kind landing on
    // the same block start overwrites the earlier row in its place; the start rows at sample 0 are
    // never replaced.
    for (size_t i = first; i < rows.size(); ++i)
      if (rows[i].clock == effect && rows[i].kind == kind) return void(rows[i] = row);
    rows.push_back(row);
  };
  for (const TimedHostChange& change : recording.patch.host) {
    if (change.clock == 0) continue;  // part of the start
    if (change.tempo) add(change, "tempo", number(*change.tempo), number(*change.tempo) + " bpm");
    if (change.running)
      add(change, "transport", *change.running ? "1" : "0",
          *change.running ? "running" : "stopped");
    if (change.songPosition)
      add(change, "song position", number(*change.songPosition),
          "song position " + number(*change.songPosition) + " beats");
  }
}

void addEventRows(const Recording& recording, std::vector<EventRow>& rows) {
  const Recording* r = &recording;
  for (const TimedListValue& list : recording.lists) {
    const PinSummary& pin = recording.pin(list.pin);
    const std::string label = pin.choices ? pin.choices->labelOf(list.value) : "";
    rows.push_back({list.clock, r, "in", list.pin, "list", std::to_string(list.value), label});
  }
  for (const TimedStatus& status : recording.statusesIn)
    rows.push_back({status.clock, r, "in", status.pin, "status", std::to_string(status.status),
                    describeStatus(status.status)});
  // MIDI that went in is shown on the first MIDI input pin; without one the pin stays -1.
  int32_t midiIn = -1;
  for (const PinSummary& p : recording.module.pins)
    if (p.isMidi() && p.isInput() && midiIn < 0) midiIn = p.index;
  for (const TimedMidi& midi : recording.midiIn)
    rows.push_back({midi.clock, r, "in", midiIn, "midi", std::to_string(midi.message),
                    describeMidi(midi.message)});
  for (const SentByModule& sent : recording.sent)
    rows.push_back({sent.clock, r, "out", sent.pin, sent.midi ? "midi" : "status",
                    std::to_string(sent.value),
                    sent.midi ? describeMidi(sent.value) : describeStatus(sent.value)});
  for (const IdleStretch& idle : recording.idle) {
    rows.push_back({idle.from, r, "host", -1, "idle", std::to_string(idle.to - idle.from),
                    "not called for " + std::to_string(idle.to - idle.from) + " samples"});
    // An idle stretch that reaches the end of the render has no wake row.
    if (idle.to < recording.length())
      rows.push_back({idle.to, r, "host", -1, "wake", "0", "called again"});
  }
}

}  // namespace

void writeEventsCsv(const Recordings& recordings, const std::string& path) {
  std::vector<EventRow> rows;
  // Host rows come from the first recording only and are marked wholeRack, so their instance cell
  // is empty. recordings must not be empty, since front is read.
  addHostRows(*recordings.front(), rows);
  for (const Recording* recording : recordings) addEventRows(*recording, rows);
  // Stable sort by clock only: at one sample, host rows stay first, then each recording's rows in
  // the order of recordings, and within one recording lists, statuses, MIDI in, sent, then idle
  // rows.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const EventRow& a, const EventRow& b) { return a.clock < b.clock; });

  CheckedFile file(path);
  // A single recording with an instance name still counts as a rack, so the instance column stays.
  const bool rack = recordings.size() > 1 || !recordings.front()->instance.empty();
  file << (rack ? "sample,seconds,instance,direction,pin,name,kind,value,meaning\n"
                : "sample,seconds,direction,pin,name,kind,value,meaning\n");
  for (const EventRow& row : rows) {
    const Recording& r = *row.recording;
    const Patch& patch = r.patch;
    // With windowedCsv, rows outside the patch's shown range [shownFrom, shownEnd()) are left out;
    // each row is judged by its own recording's patch.
    if (patch.windowedCsv && (row.clock < patch.shownFrom || row.clock >= patch.shownEnd()))
      continue;
    const std::string name = row.pin >= 0 ? r.pin(row.pin).name : "";
    file << row.clock << "," << number(r.seconds(row.clock)) << ",";
    if (rack) file << quoted(row.wholeRack ? "" : r.instance) << ",";
    file << row.direction << "," << row.pin << "," << quoted(name) << "," << row.kind << ","
         << row.value << "," << quoted(row.text) << "\n";
  }
  file.close();
}
}  // namespace nalto::modhost
