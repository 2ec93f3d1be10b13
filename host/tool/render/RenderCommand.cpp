/*
 * Runs the render command from start to finish. It checks that an output folder is named, reads
 * the patch (with the module named by the first argument when two are given) and applies the CSV
 * and diagram-window options to its settings. It then sets up the sound and hands the rest to
 * renderFiles. A StageLog keeps the current stage so that an interrupting signal can be reported
 * against it. Failures become exit statuses: 128 plus the signal for an interruption, and 2 for
 * memory or any other exception.
 */
#include "RenderCommand.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#include "Interruption.h"
#include "PatchFile.h"
#include "RenderFiles.h"
#include "ShownWindow.h"

namespace nalto::modhost {

namespace {

// With --verbose, each stage as it begins, and the seconds since the render began: "modhost:
// drawing, 2.315 s in".
class StageLog {
 public:
  // The clock starts when the log is made, so printed times count from the start of runRender,
  // before the patch is read.
  explicit StageLog(bool shown) : shown_(shown), started_(std::chrono::steady_clock::now()) {}
  void begin(const char* stage) {
    stage_ = stage;
    // The stage is stored even when nothing is printed, because the interruption message in
    // runRender names it.
    if (!shown_) return;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", since.count());
    std::cerr << "modhost: " << stage << ", " << seconds << " s in" << std::endl;
  }
  const std::string& stage() const { return stage_; }

 private:
  bool shown_;
  std::chrono::steady_clock::time_point started_;
  std::string stage_;
};

}  // namespace

int runRender(const RenderOptions& options) {
  const std::string patchPath = options.arguments.back();
  if (options.folder.empty()) {
    std::cerr << "modhost: -o names the folder for the results, such as -o out; it is empty\n";
    return 2;
  }
  StageLog stages(options.verbose);
  try {
    stages.begin("reading");
    // With two arguments, such as a module and a patch, the first is passed as the given module;
    // with one, an empty string is passed.
    const std::string given = options.arguments.size() > 1 ? options.arguments.front() : "";
    LoadedPatch patch = loadPatch(patchPath, given);
    Patch& settings = patch.rack.settings;
    // Any non-empty value other than "changes" turns changes-only off, so "samples" overrides a
    // patch that asked for changes; empty keeps the patch's choice.
    if (!options.csv.empty()) settings.csvChangesOnly = options.csv == "changes";
    setShownWindow(settings, options.from, options.to, options.windowCsv);
    RenderSound sound(patch.rack, std::move(patch.sources), options.sound);
    stopIfInterrupted();
    RenderTarget target{options.folder, patchPath, options.force,
                        [&stages](const char* stage) { stages.begin(stage); }};
    renderFiles(patch.rack, sound, target, std::cout);
  } catch (const RenderInterrupted& stop) {
    std::cerr << "modhost: " << stop.what() << " while " << stages.stage()
              << (stages.stage() == "reading" ? "; nothing was written\n"
                                              : "; the unfinished render was removed\n");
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

}  // namespace nalto::modhost
