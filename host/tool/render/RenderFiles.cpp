/*
 * Carries one render into its output folder. Before any file exists, it refuses an outputs.csv
 * estimated above 1 GB unless forced. During the play, each block's stream pins go to the outputs
 * CSV (optionally clipped to the shown window), to the diagram sketches and to the sound's sink,
 * while a progress line and an interruption check run after every block. The diagrams, events.csv,
 * the MIDI file and the sound are then written from the recordings, and the folder is committed.
 * Finally a summary of each file goes to the report stream, with the stage callback told
 * "rendering", "drawing" and "writing" in that order.
 */
#include "RenderFiles.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "CheckedFile.h"
#include "DiagramSketches.h"
#include "Interruption.h"
#include "MidiFile.h"
#include "OutputFolder.h"
#include "RackPicture.h"
#include "RackRenderer.h"
#include "RecordingCsv.h"
#include "RenderProgress.h"
#include "ShownWindow.h"
#include "TimingDiagram.h"

namespace nalto::modhost {

namespace {

constexpr double kLargestQuietCsv = 1e9;  // bytes of outputs.csv written without --force

std::string gigabytes(double bytes) {
  char text[32];
  // Decimal gigabytes, matching the 1e9 limit: 2.5e9 bytes prints as "2.5 GB".
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// outputs.csv of a long render can fill a disk: past a size it is written only when asked for.
void expectCsvSize(const Rack& rack, size_t columns, const RenderTarget& target) {
  const Patch& patch = rack.settings;
  // A changes-only file grows with the number of changes rather than with samples, so it is not
  // estimated.
  if (patch.csvChangesOnly || target.force) return;
  // With the window applied to the CSV, only its samples get rows: from 1000 to an end of 5000
  // gives 4000 rows.
  const int64_t rows = patch.windowedCsv ? patch.shownEnd() - patch.shownFrom : patch.length;
  const double bytes = OutputsCsv::estimatedBytes(columns, rows);
  if (bytes <= kLargestQuietCsv) return;
  throw std::runtime_error(target.patchPath + ": outputs.csv would hold a row for each of " +
                           std::to_string(rows) + " samples, about " + gigabytes(bytes) +
                           "; for only the changes add \"csv\": \"changes\" to the "
                           "patch or give --csv changes, or give --force to write it all");
}

// After every block: stops at Ctrl-C or SIGTERM, and shows progress on a terminal.
RunOptions watchedRun(RenderProgress& progress) {
  RunOptions options;
  // The lambda holds progress by reference, so the options must not outlive it; renderFiles keeps
  // both alive for the whole play. Checking for interruption here lets a signal stop the render
  // between blocks by throwing out of renderRack.
  options.afterBlock = [&progress](int64_t done) {
    stopIfInterrupted();
    progress.update(done);
  };
  return options;
}

// "Nalto Pacer", or "rack of clock, steps".
std::string renderedWhat(const Rack& rack) {
  if (rack.singleModule()) return rack.instances.front().module.name;
  std::string names;
  for (const RackInstance& instance : rack.instances)
    names += (names.empty() ? "" : ", ") + instance.name;
  return "rack of " + names;
}

// The outputs' CSV file, every sample or only the changes, as the patch asks.
class OutputsFile {
 public:
  // Exactly one of the two writers is made, chosen by csvChangesOnly, so sink() and close()
  // dispatch on whichever pointer is set.
  OutputsFile(const Rack& rack, std::vector<OutputColumn> columns, const OutputFolder& folder) {
    const Patch& patch = rack.settings;
    if (patch.csvChangesOnly)
      changes_ = std::make_unique<OutputChangesCsv>(std::move(columns), patch.sampleRate,
                                                    folder.file("output-changes.csv"));
    else
      samples_ = std::make_unique<OutputsCsv>(std::move(columns), patch.sampleRate,
                                              folder.file("outputs.csv"));
  }
  StreamSink& sink() { return samples_ ? static_cast<StreamSink&>(*samples_) : *changes_; }
  void close() { samples_ ? samples_->close() : changes_->close(); }

 private:
  std::unique_ptr<OutputsCsv> samples_;
  std::unique_ptr<OutputChangesCsv> changes_;
};

void writeText(const std::string& path, const std::string& text) {
  CheckedFile file(path);
  file << text;
  file.close();
}

struct Written {
  std::vector<MidiTrack> tracks;
  int32_t midiMessages = 0;
};

void reportFiles(const Rack& rack, const RenderSound& sound, const std::string& folder,
                 const Written& written, std::ostream& out) {
  const Patch& patch = rack.settings;
  const bool inRack = !rack.singleModule();
  out << renderedWhat(rack) << ": " << patch.length << " samples at " << patch.sampleRate
      << " Hz rendered into " << folder << "/\n";
  if (patch.csvChangesOnly)
    out << "  output-changes.csv  each output pin's changes\n";
  else
    out << "  outputs.csv  every output pin, sample by sample\n";
  out << "  events.csv  list values, statuses and MIDI in; MIDI and statuses sent"
      << (inRack ? "; idle stretches\n" : "\n");
  if (!written.tracks.empty()) {
    std::string names;
    for (const MidiTrack& track : written.tracks)
      names += (names.empty() ? "\"" : ", \"") + track.name + "\"";
    out << "  midi-out.mid  " << written.midiMessages << " messages of " << names << " at "
        << patch.midiFileTempo << " bpm, " << patch.midiFilePpq << " PPQ\n";
  }
  out << "  timing.svg  the timing diagram"
      << (patch.shownTo > 0 || patch.shownFrom > 0
              ? " of samples " + std::to_string(patch.shownFrom) + " to " +
                    std::to_string(patch.shownEnd())
              : std::string())
      << "\n";
  if (inRack) out << "  rack.svg  the rack: its modules, their pins and the wires\n";
  out << sound.summary();
}

}  // namespace

void renderFiles(const Rack& rack, RenderSound& sound, const RenderTarget& target,
                 std::ostream& report) {
  const Patch& patch = rack.settings;
  std::vector<OutputColumn> columns = outputColumns(rack);
  // The estimate runs before the folder is opened, so a refused CSV leaves nothing on disk.
  expectCsvSize(rack, columns.size(), target);
  RenderProgress progress(std::cerr, RenderProgress::onTerminal(), patch.length, patch.sampleRate,
                          RenderProgress::steadySeconds);
  OutputFolder folder(target.folder);
  for (const std::string& leftover : folder.removedLeftovers())
    std::cerr << "modhost: removed " << leftover << ", left by a render that did not finish\n";

  target.stage("rendering");
  OutputsFile outputs(rack, std::move(columns), folder);
  WindowedSink windowed(outputs.sink(), patch.shownFrom, patch.shownEnd());
  DiagramSketches sketches(patch.shownFrom, patch.shownEnd());
  // The sketches always take every block and are bounded by the window themselves; only the CSV is
  // clipped, through the windowed sink, when the patch asks.
  std::vector<StreamSink*> sinks = {patch.windowedCsv ? &windowed : &outputs.sink(), &sketches};
  if (sound.sink() != nullptr) sinks.push_back(sound.sink());
  const RackRecording played = renderRack(rack, watchedRun(progress), sinks);
  // The progress line is erased before anything later prints to standard error.
  progress.finish();
  outputs.close();
  const Recordings recordings = played.recordings();

  target.stage("drawing");
  writeText(folder.file("timing.svg"), timingDiagramSvg(recordings, sketches));
  if (!rack.singleModule()) writeText(folder.file("rack.svg"), rackPictureSvg(rack));

  target.stage("writing");
  writeEventsCsv(recordings, folder.file("events.csv"));
  // Interruption is checked between the slower writing steps; a stop before commit leaves the
  // folder unmoved.
  stopIfInterrupted();
  Written written;
  written.tracks = renderMidiTracks(recordings);
  if (!written.tracks.empty())
    written.midiMessages = writeMidiFile(written.tracks, patch.sampleRate, patch.midiFileTempo,
                                         patch.midiFilePpq, folder.file("midi-out.mid"));
  sound.write(recordings, folder);
  stopIfInterrupted();
  // The folder is committed only after every file is complete, so an exception anywhere above
  // leaves no partial results in place.
  folder.commit();
  reportFiles(rack, sound, folder.target().string(), written, report);
}

}  // namespace nalto::modhost
