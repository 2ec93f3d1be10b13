#include "RenderCommand.h"

#include <iostream>

#include "Interruption.h"
#include "PatchFile.h"
#include "RenderFiles.h"
#include "ShownWindow.h"

namespace nalto::modhost {

int runRender(const RenderOptions& options) {
  const std::string patchPath = options.arguments.back();
  if (options.folder.empty()) {
    std::cerr << "modhost: -o names the folder for the results, such as -o out; it is empty\n";
    return 2;
  }
  try {
    const std::string given = options.arguments.size() > 1 ? options.arguments.front() : "";
    LoadedPatch patch = loadPatch(patchPath, given);
    Patch& settings = patch.rack.settings;
    if (!options.csv.empty()) settings.csvChangesOnly = options.csv == "changes";
    setShownWindow(settings, options.from, options.to, options.windowCsv);
    RenderSound sound(patch.rack, std::move(patch.sources), options.sound);
    renderFiles(patch.rack, sound, {options.folder, patchPath, options.force}, std::cout);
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

}  // namespace nalto::modhost
