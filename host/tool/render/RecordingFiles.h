// The files a render writes: the outputs as CSV (every sample, or only changes), written block by
// block as the render goes, the events in and out as CSV, and a Standard MIDI File of what the
// module sent on its MIDI output. Every write is checked: a failure throws, naming the file.
// A rack's files hold every instance side by side: columns, rows and tracks carry each instance's
// name, and events.csv also shows where the host let an instance idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CheckedFile.h"
#include "Rack.h"
#include "Recording.h"

namespace nalto::modhost {

// One output stream in the files: where its samples are in a block's map of pins, and its names.
struct OutputColumn {
  int32_t key;           // the pin's index for one module; rackPinKey for a rack
  int32_t pin;           // the module's pin index
  std::string instance;  // empty for one module
  std::string name;      // the pin's name

  std::string label() const { return instance.empty() ? name : instance + " · " + name; }
};

std::vector<OutputColumn> outputColumns(const ModuleSummary& module);
std::vector<OutputColumn> outputColumns(const Rack& rack);

// outputs.csv: a row per sample with every output pin's value.
class OutputsCsv : public StreamSink {
 public:
  // About the size outputs.csv will have: rows with the last sample's number, a time of ten
  // characters and values of a few characters each ("0", "0.5", "12").
  static double estimatedBytes(size_t columns, int64_t length);

  OutputsCsv(const ModuleSummary& module, double sampleRate, const std::string& path)
      : OutputsCsv(outputColumns(module), sampleRate, path) {}
  OutputsCsv(std::vector<OutputColumn> columns, double sampleRate, const std::string& path);
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;
  void close() { file_.close(); }

 private:
  std::vector<OutputColumn> columns_;
  std::vector<const float*> samples_;  // per column, of the block being written
  double sampleRate_;
  CheckedFile file_;
};

// output-changes.csv: a row for each sample where an output pin's value changes (the first sample
// included), in time order: by sample, then by pin.
class OutputChangesCsv : public StreamSink {
 public:
  OutputChangesCsv(const ModuleSummary& module, double sampleRate, const std::string& path)
      : OutputChangesCsv(outputColumns(module), sampleRate, path) {}
  OutputChangesCsv(std::vector<OutputColumn> columns, double sampleRate, const std::string& path);
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;
  void close() { file_.close(); }

 private:
  std::vector<OutputColumn> columns_;
  bool rack_;
  std::vector<float> last_;            // per column
  std::vector<const float*> samples_;  // per column, of the block being written
  double sampleRate_;
  CheckedFile file_;
};

void writeEventsCsv(const Recordings& recordings, const std::string& path);
inline void writeEventsCsv(const Recording& recording, const std::string& path) {
  writeEventsCsv(Recordings{&recording}, path);
}

// A format-0 Standard MIDI File: the messages sent on `pin`, their delta times from their sample
// clocks at the given tempo and pulses per quarter note. Answers the number of messages written;
// system messages and messages without a status byte are left out.
// Notes still sounding at the end of the render end there, so that the file plays cleanly.
int32_t writeMidiFile(const Recording& recording, int32_t pin, double tempo, int32_t ppq,
                      const std::string& path);
// The messages in clock order, followed at `endClock` by a note end (a note-on of velocity 0) for
// each note-on not yet ended on its channel and key.
std::vector<std::pair<int64_t, int32_t>> withNotesEnded(
    std::vector<std::pair<int64_t, int32_t>> messages, int64_t endClock);
std::vector<uint8_t> midiFileBytes(const std::vector<std::pair<int64_t, int32_t>>& messages,
                                   double sampleRate, double tempo, int32_t ppq,
                                   const std::string& trackName, int32_t* written = nullptr);

struct MidiTrack {
  std::string name;
  std::vector<std::pair<int64_t, int32_t>> messages;  // (sample clock, packed message)
};
// One track: format 0, as above; more: format 1, the tempo in the first track.
std::vector<uint8_t> midiFileBytes(const std::vector<MidiTrack>& tracks, double sampleRate,
                                   double tempo, int32_t ppq, int32_t* written = nullptr);

// What the module sent on one MIDI output, named after the pin, its sounding notes ended at the
// end of the render.
MidiTrack midiTrack(const Recording& recording, int32_t pin);
// Every MIDI output of a rack that sent anything, one track each named "instance · pin".
std::vector<MidiTrack> rackMidiTracks(const Recordings& recordings);
// Answers the number of messages written.
int32_t writeMidiFile(const std::vector<MidiTrack>& tracks, double sampleRate, double tempo,
                      int32_t ppq, const std::string& path);

}  // namespace nalto::modhost
