// The files a render writes: the outputs as CSV (every sample, or only changes), written block by
// block as the render goes, the events in and out as CSV, and a Standard MIDI File of what the
// module sent on its MIDI output. Every write is checked: a failure throws, naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CheckedFile.h"
#include "Recording.h"

namespace nalto::modhost {

// outputs.csv: a row per sample with every output pin's value.
class OutputsCsv : public StreamSink {
 public:
  OutputsCsv(const ModuleSummary& module, double sampleRate, const std::string& path);
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;
  void close() { file_.close(); }

 private:
  std::vector<int32_t> pins_;
  double sampleRate_;
  CheckedFile file_;
};

// output-changes.csv: a row for each sample where an output pin's value changes (the first sample
// included), in time order: by sample, then by pin.
class OutputChangesCsv : public StreamSink {
 public:
  OutputChangesCsv(const ModuleSummary& module, double sampleRate, const std::string& path);
  void write(int64_t clock, int32_t count, const std::map<int32_t, const float*>& pins) override;
  void close() { file_.close(); }

 private:
  const ModuleSummary& module_;
  std::vector<int32_t> pins_;
  std::vector<float> last_;            // per pin in `pins_`
  std::vector<const float*> samples_;  // per pin in `pins_`, of the block being written
  double sampleRate_;
  CheckedFile file_;
};

void writeEventsCsv(const Recording& recording, const std::string& path);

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

}  // namespace nalto::modhost
