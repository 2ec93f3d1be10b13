// The CSV files a render writes: the outputs (every sample, or only changes), written block by
// block as the render goes, and the events in and out. Every write is checked: a failure throws,
// naming the file. A rack's files hold every instance side by side: columns and rows carry each
// instance's name, and events.csv also shows where the host let an instance idle.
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

}  // namespace nalto::modhost
