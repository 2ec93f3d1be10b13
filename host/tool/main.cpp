// modhost: the stand-in host as a command-line program. It loads any module library of the
// interface by path and reaches it only through its two exports.
//   modhost info MODULE [--json]
//   modhost render [MODULE] PATCH -o DIR [--from TIME] [--to TIME] [--window-csv]
//   modhost render RACKPATCH -o DIR [...]
//   modhost validate MODULE... [--json] [--seed N] [--only-failed]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>

#include "CheckedFile.h"
#include "DiagramSketches.h"
#include "Interruption.h"
#include "ModuleInfo.h"
#include "ModuleLocation.h"
#include "ModuleSummary.h"
#include "OutputFolder.h"
#include "Patch.h"
#include "PatchFile.h"
#include "RackPatch.h"
#include "RackPicture.h"
#include "RackRenderer.h"
#include "RecordingFiles.h"
#include "RenderProgress.h"
#include "RenderSound.h"
#include "Renderer.h"
#include "ShownWindow.h"
#include "TimingDiagram.h"
#include "ValidateCommand.h"

namespace {

using namespace nalto::modhost;

// A path as given, or the name of one of the project's modules ("Nalto Pacer"); throws
// std::runtime_error saying why there is no library to load.
std::string libraryPath(const std::string& module) {
  std::string problem;
  const std::string path = locateModule(module, problem);
  if (path.empty()) throw std::runtime_error(problem);
  return path;
}

int runInfo(const std::string& module, bool json) {
  std::string error;
  std::optional<ModuleSummary> summary;
  try {
    summary = readModuleSummary(libraryPath(module), error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!summary) {
    std::cerr << "modhost: " << error << "\n";
    return 2;
  }
  if (json)
    std::cout << summaryJson(*summary).dump(2) << "\n";
  else
    std::cout << summaryText(*summary);
  return 0;
}

struct RenderOptions {
  std::vector<std::string> arguments;  // [MODULE] PATCH
  std::string folder;
  std::string csv;   // "samples", "changes", or empty for the patch's choice
  std::string from;  // the window the diagram shows, in the patch's forms of time
  std::string to;
  bool windowCsv = false;  // the CSV files hold only the window too
  bool force = false;      // write outputs.csv however large it gets
  SoundChoice sound;
};

// What a render is about: what to call it, the patch's settings and the output columns.
struct RenderJob {
  std::string what;  // the module's name, or "rack of clock, steps"
  const Patch& settings;
  std::vector<OutputColumn> columns;
  const Rack* rack;  // null for one module
  bool force;
  RenderSound& sound;
};

constexpr double kLargestQuietCsv = 1e9;  // bytes of outputs.csv written without --force

std::string gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// outputs.csv of a long render can fill a disk: past a size it is written only when asked for.
void expectCsvSize(const RenderJob& job, const std::string& patchPath) {
  const Patch& patch = job.settings;
  if (patch.csvChangesOnly || job.force) return;
  const int64_t rows = patch.windowedCsv ? patch.shownEnd() - patch.shownFrom : patch.length;
  const double bytes = OutputsCsv::estimatedBytes(job.columns.size(), rows);
  if (bytes <= kLargestQuietCsv) return;
  throw std::runtime_error(patchPath + ": outputs.csv would hold a row for each of " +
                           std::to_string(rows) + " samples, about " + gigabytes(bytes) +
                           "; for only the changes add \"csv\": \"changes\" to the "
                           "patch or give --csv changes, or give --force to write it all");
}

// After every block: stops at Ctrl-C or SIGTERM, and shows progress on a terminal.
RunOptions watchedRun(RenderProgress& progress) {
  RunOptions options;
  options.afterBlock = [&progress](int64_t done) {
    stopIfInterrupted();
    progress.update(done);
  };
  return options;
}

// Renders into a fresh folder beside `target`, the outputs streaming to disk as the blocks
// complete, and moves it into place once every file is written; says what each file holds.
// `play` renders with the given sinks and answers the recordings, which outlive the call.
void renderInto(const RenderJob& job, const std::string& target,
                const std::function<Recordings(const std::vector<StreamSink*>&)>& play) {
  const Patch& patch = job.settings;
  OutputFolder folder(target);
  for (const std::string& leftover : folder.removedLeftovers())
    std::cerr << "modhost: removed " << leftover << ", left by a render that did not finish\n";
  std::unique_ptr<OutputsCsv> samples;
  std::unique_ptr<OutputChangesCsv> changes;
  if (patch.csvChangesOnly)
    changes = std::make_unique<OutputChangesCsv>(job.columns, patch.sampleRate,
                                                 folder.file("output-changes.csv"));
  else
    samples =
        std::make_unique<OutputsCsv>(job.columns, patch.sampleRate, folder.file("outputs.csv"));
  StreamSink* sink = samples ? static_cast<StreamSink*>(samples.get()) : changes.get();
  WindowedSink windowed(*sink, patch.shownFrom, patch.shownEnd());
  if (patch.windowedCsv) sink = &windowed;
  DiagramSketches sketches(patch.shownFrom, patch.shownEnd());
  std::vector<StreamSink*> sinks = {sink, &sketches};
  if (job.sound.sink() != nullptr) sinks.push_back(job.sound.sink());
  const Recordings recordings = play(sinks);
  samples ? samples->close() : changes->close();
  writeEventsCsv(recordings, folder.file("events.csv"));
  std::vector<MidiTrack> tracks;
  if (job.rack) {
    tracks = rackMidiTracks(recordings);
  } else if (recordings.front()->midiOutPin() >= 0) {
    tracks.push_back(midiTrack(*recordings.front(), recordings.front()->midiOutPin()));
  }
  int32_t messages = 0;
  if (!tracks.empty())
    messages = writeMidiFile(tracks, patch.sampleRate, patch.midiFileTempo, patch.midiFilePpq,
                             folder.file("midi-out.mid"));
  CheckedFile svg(folder.file("timing.svg"));
  svg << timingDiagramSvg(recordings, sketches);
  svg.close();
  if (job.rack) {
    CheckedFile picture(folder.file("rack.svg"));
    picture << rackPictureSvg(*job.rack);
    picture.close();
  }
  job.sound.write(recordings, folder);
  stopIfInterrupted();
  folder.commit();

  std::cout << job.what << ": " << patch.length << " samples at " << patch.sampleRate
            << " Hz rendered into " << folder.target().string() << "/\n";
  if (patch.csvChangesOnly)
    std::cout << "  output-changes.csv  each output pin's changes\n";
  else
    std::cout << "  outputs.csv  every output pin, sample by sample\n";
  std::cout << "  events.csv  list values, statuses and MIDI in; MIDI and statuses sent"
            << (job.rack ? "; idle stretches\n" : "\n");
  if (!tracks.empty()) {
    std::string names;
    for (const MidiTrack& track : tracks)
      names += (names.empty() ? "\"" : ", \"") + track.name + "\"";
    std::cout << "  midi-out.mid  " << messages << " messages of " << names << " at "
              << patch.midiFileTempo << " bpm, " << patch.midiFilePpq << " PPQ\n";
  }
  std::cout << "  timing.svg  the timing diagram"
            << (patch.shownTo > 0 || patch.shownFrom > 0
                    ? " of samples " + std::to_string(patch.shownFrom) + " to " +
                          std::to_string(patch.shownEnd())
                    : std::string())
            << "\n";
  if (job.rack) std::cout << "  rack.svg  the rack: its modules, their pins and the wires\n";
  std::cout << job.sound.summary();
}

bool holdsRack(const std::string& path) {
  try {
    return isRackPatch(readPatchFile(path));
  } catch (const std::exception&) {
    return false;  // the patch reader says what is wrong with it
  }
}

void renderRackPatch(const std::string& path, const RenderOptions& options) {
  Rack rack = readRack(path);
  if (!options.csv.empty()) rack.settings.csvChangesOnly = options.csv == "changes";
  setShownWindow(rack.settings, options.from, options.to, options.windowCsv);
  std::string names;
  for (const RackInstance& instance : rack.instances)
    names += (names.empty() ? "" : ", ") + instance.name;
  RenderSound sound(rack, readListen(path, rack), options.sound);
  const RenderJob job{"rack of " + names, rack.settings, outputColumns(rack), &rack,
                      options.force,      sound};
  expectCsvSize(job, path);
  RenderProgress progress(std::cerr, RenderProgress::onTerminal(), rack.settings.length,
                          rack.settings.sampleRate, RenderProgress::steadySeconds);
  RackRecording played;
  renderInto(job, options.folder, [&](const std::vector<StreamSink*>& sinks) {
    played = renderRack(rack, watchedRun(progress), sinks);
    progress.finish();
    return played.recordings();
  });
}

void renderModulePatch(const ModuleSummary& module, const std::string& path,
                       const RenderOptions& options) {
  Patch patch = readPatch(path, module);
  if (!options.csv.empty()) patch.csvChangesOnly = options.csv == "changes";
  setShownWindow(patch, options.from, options.to, options.windowCsv);
  const Rack rack = rackOfOne(module, patch);
  RenderSound sound(rack, readListen(path, rack), options.sound);
  const RenderJob job{module.name, patch, outputColumns(module), nullptr, options.force, sound};
  expectCsvSize(job, path);
  RenderProgress progress(std::cerr, RenderProgress::onTerminal(), patch.length, patch.sampleRate,
                          RenderProgress::steadySeconds);
  Recording played;
  renderInto(job, options.folder, [&](const std::vector<StreamSink*>& sinks) {
    played = render(module, patch, sinks, watchedRun(progress));
    progress.finish();
    return Recordings{&played};
  });
}

// A module named in a patch: a library path relative to the patch's folder, or as `libraryPath`
// takes it.
std::string patchLibraryPath(const std::string& module, const std::string& patch) {
  std::string problem;
  const std::string path =
      moduleLibraryPath(module, std::filesystem::path(patch).parent_path().string(), problem);
  if (path.empty()) throw std::runtime_error(problem);
  return path;
}

// The patch's module agrees with the one given on the command line when it is the same text, the
// loaded module's name, or the same library file.
bool sameModule(const std::string& named, const std::string& patch, const ModuleSummary& given) {
  if (named == given.name) return true;
  std::error_code error;
  try {
    return std::filesystem::equivalent(patchLibraryPath(named, patch), given.path, error);
  } catch (const std::runtime_error&) {
    return false;  // the patch's module is no library at all
  }
}

int runRender(const RenderOptions& options) {
  const std::string patchPath = options.arguments.back();
  if (options.folder.empty()) {
    std::cerr << "modhost: -o names the folder for the results, such as -o out; it is empty\n";
    return 2;
  }
  std::string error;
  try {
    if (holdsRack(patchPath)) {
      if (options.arguments.size() > 1)
        throw std::runtime_error(patchPath +
                                 ": a rack patch names its own modules; leave out "
                                 "MODULE");
      renderRackPatch(patchPath, options);
      return 0;
    }
    const std::string named = patchModule(patchPath);
    const std::string given = options.arguments.size() > 1 ? options.arguments.front() : "";
    if (given.empty() && named.empty()) {
      std::cerr << "modhost: " << patchPath
                << " names no module: add \"module\" to the patch or give the module before it\n";
      return 2;
    }
    const std::string library =
        given.empty() ? patchLibraryPath(named, patchPath) : libraryPath(given);
    const auto summary = readModuleSummary(library, error);
    if (!summary) {
      std::cerr << "modhost: " << error << "\n";
      return 2;
    }
    if (!given.empty() && !named.empty() && given != named &&
        !sameModule(named, patchPath, *summary)) {
      std::cerr << "modhost: " << patchPath << " is for \"" << named
                << "\" but the module given is \"" << given << "\""
                << (given == summary->name ? "" : " (" + summary->name + ")")
                << "; give one or make them agree\n";
      return 2;
    }
    renderModulePatch(*summary, patchPath, options);
  } catch (const RenderInterrupted& stop) {
    std::cerr << "modhost: " << stop.what() << "; the unfinished render was removed\n";
    return 128 + stop.signal;
  } catch (const std::bad_alloc&) {
    std::cerr << "modhost: " << patchPath << ": not enough memory to render it\n";
    return 2;
  } catch (const std::exception& failure) {
    std::cerr << "modhost: " << failure.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"modhost: loads a module library and shows, renders or validates it", "modhost"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "modhost " NALTO_VERSION);
  // Paths such as "/home/me/patch.json" are paths on every platform, not Windows-style options.
  app.allow_windows_style_options(false);

  std::string infoModule;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "name, identifier, about text and pin table");
  info->add_option("MODULE", infoModule, "library path, or a module name such as \"Nalto Pacer\"")
      ->required();
  info->add_flag("--json", infoJson, "print JSON");

  RenderOptions renderOptions;
  CLI::App* renderCommand =
      app.add_subcommand("render", "plays a patch file through a module, or a rack patch");
  renderCommand
      ->add_option("[MODULE] PATCH", renderOptions.arguments,
                   "library path or module name (or the patch's \"module\"), and the patch "
                   "file; a rack patch alone")
      ->required()
      ->expected(1, 2);
  renderCommand->add_option("-o,--output", renderOptions.folder, "folder for the results")
      ->required();
  renderCommand->add_flag("--no-audio", renderOptions.sound.none, "write no sound");
  renderCommand->add_flag("--ogg", renderOptions.sound.ogg,
                          "write audio.ogg too, the sound compressed (Ogg Vorbis)");
  renderCommand->add_flag("--audio", renderOptions.sound.anyLength,
                          "write the sound of a render longer than ten minutes too");
  renderCommand->add_option("--csv", renderOptions.csv, "outputs as every sample or only changes")
      ->check(CLI::IsMember({"samples", "changes"}));
  renderCommand->add_option("--from", renderOptions.from,
                            "the diagram shows the render from this time (samples, 1.5s, 250ms)");
  renderCommand->add_option("--to", renderOptions.to, "... up to this time");
  renderCommand->add_flag("--window-csv", renderOptions.windowCsv,
                          "the CSV files hold only --from to --to too");
  renderCommand->add_flag("--force", renderOptions.force,
                          "write outputs.csv even past 1 GB (every sample of a long render)");

  ValidateCommand validate;
  addValidateCommand(app, validate);

  if (argc < 2) {
    std::cerr << app.help();
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& helpOrVersion) {
    return app.exit(helpOrVersion);
  } catch (const CLI::ParseError& error) {
    std::cerr << "modhost: " << error.what() << "\n" << app.help();
    return 2;
  }
  if (info->parsed()) return runInfo(infoModule, infoJson);
  if (renderCommand->parsed()) {
    watchInterruptions();
    return runRender(renderOptions);
  }
  if (validate.command->parsed()) return runValidateCommand(validate);
  return 2;
}
