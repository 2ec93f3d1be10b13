/*
 * Reads a patch file from disk and turns it into a rack ready to render, finding each module it
 * names as a library file. loadPatch drives the path: readPatchFile parses the JSON, then a rack
 * patch goes to parseRack with the patch's folder, while a single module's patch has its module
 * settled by patchModule and is wrapped as a rack of one. parseListen then reads the listen
 * sources from the finished rack. Module lookup tries a file beside the patch before locateModule,
 * and readModuleSummary adds the project's pin notes to each summary it loads.
 */
#include "PatchFile.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Interruption.h"
#include "JsonEntry.h"
#include "ModuleLocation.h"
#include "PatchText.h"
#include "PinNotes.h"
#include "RackPatch.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Refusals here are std::runtime_error, so callers catch only that one type.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Gives an empty string when the path has no folder part, e.g. "patch.json"; moduleLibraryPath
// then skips the beside-the-patch lookup.
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// A module named in a patch: a library path relative to the patch's folder, or as `libraryPath`
// takes it.
std::string patchLibraryPath(const std::string& module, const std::string& patch) {
  // Turns the out-parameter failure of moduleLibraryPath into an exception carrying its message.
  std::string problem;
  const std::string path = moduleLibraryPath(module, folderOf(patch), problem);
  if (path.empty()) fail(problem);
  return path;
}

// The patch's module agrees with the one given on the command line when it is the same text, the
// loaded module's name, or the same library file.
bool sameModule(const std::string& named, const std::string& patch, const ModuleSummary& given) {
  // The text comparison comes first; only a differing name reaches the filesystem.
  if (named == given.name) return true;
  std::error_code error;
  try {
    // With an error_code, fs::equivalent returns false instead of throwing when either file is
    // missing.
    return fs::equivalent(patchLibraryPath(named, patch), given.path, error);
  } catch (const std::runtime_error&) {
    return false;  // the patch's module is no library at all
  }
}

// The module of a single module's patch: the one given, else the one the patch names.
ModuleSummary patchModule(const std::string& path, const json& root, const std::string& given) {
  // Stays empty when the patch has no "module" entry.
  std::string named;
  try {
    // JsonEntry reports bad entries as PatchError; they are rethrown with the file's path in
    // front.
    const JsonEntry top(root, "");
    if (top.has("module")) named = top.at("module").text();
  } catch (const PatchError& error) {
    fail(path + ": " + error.what());
  }
  if (given.empty() && named.empty())
    fail(path + " names no module: add \"module\" to the patch or give the module before it");
  // A module given on the command line wins: the patch's own entry is then only checked for
  // agreement below, never loaded.
  const std::string library = given.empty() ? patchLibraryPath(named, path) : libraryPath(given);
  std::string error;
  const auto summary = readModuleSummary(library, error);
  if (!summary) fail(error);
  // Refused only when both are given, their texts differ, and the named one is neither the loaded
  // module's name nor the same library file; e.g. given "build/pacer.so" and named "Nalto Pacer"
  // passes when the loaded summary is named "Nalto Pacer".
  if (!given.empty() && !named.empty() && given != named && !sameModule(named, path, *summary))
    fail(path + " is for \"" + named + "\" but the module given is \"" + given + "\"" +
         (given == summary->name ? "" : " (" + summary->name + ")") +
         "; give one or make them agree");
  return *summary;
}

}  // namespace

json readPatchFile(const std::string& path) {
  std::error_code error;
  // The folder check comes first so a folder gets its own message rather than the unreadable one;
  // if is_directory itself fails, error is set and the open below decides.
  if (fs::is_directory(path, error)) fail(path + ": is a folder; give a patch file (.json)");
  std::ifstream file(path, std::ios::binary);
  if (!file) fail(path + ": cannot be read");
  return parsePatchStream(file, path, stopIfInterrupted);
}

LoadedPatch loadPatch(const std::string& path, const std::string& givenModule) {
  const json root = readPatchFile(path);
  // A rack patch is known by its top-level "rack" key; a MODULE given with it is refused rather
  // than ignored.
  if (isRackPatch(root) && !givenModule.empty())
    fail(path + ": a rack patch names its own modules; leave out MODULE");
  // Settled outside the try below, so module lookup errors pass up unchanged instead of getting
  // the path put in front.
  const std::optional<ModuleSummary> module =
      isRackPatch(root) ? std::nullopt
                        : std::optional<ModuleSummary>(patchModule(path, root, givenModule));
  try {
    LoadedPatch loaded;
    loaded.rack =
        module ? rackOfOne(*module, parsePatch(root, *module)) : parseRack(root, folderOf(path));
    // Listen sources are read after the rack exists, since they are parsed against it.
    loaded.sources = parseListen(root, loaded.rack);
    return loaded;
  } catch (const RenderInterrupted&) {
    throw;
  } catch (const std::exception& problem) {
    fail(path + ": " + problem.what());
  }
}

Rack parseRack(const json& root, const std::string& patchFolder) {
  // The two-argument form looks modules up as library files through ModuleFiles.
  return parseRack(root, patchFolder, ModuleFiles());
}

std::string libraryPath(const std::string& module) {
  std::string problem;
  const std::string path = locateModule(module, problem);
  if (path.empty()) fail(problem);
  return path;
}

std::string moduleLibraryPath(const std::string& module, const std::string& patchFolder,
                              std::string& problem) {
  const fs::path beside = fs::path(patchFolder) / module;
  // A relative name that is a regular file in the patch's folder wins, e.g. "pacer.so" beside
  // "songs/a.json" gives "songs/pacer.so"; an absolute path, an empty folder or no such file goes
  // to locateModule.
  if (!patchFolder.empty() && fs::path(module).is_relative() && fs::is_regular_file(beside))
    return beside.string();
  return locateModule(module, problem);
}

std::optional<ModuleSummary> readModuleSummary(const std::string& path, std::string& error) {
  // On failure the overload's empty result and error are passed straight back.
  auto summary = readModuleSummary(std::make_shared<const host::ModuleLibrary>(path), error);
  if (!summary) return summary;
  const std::vector<std::string> notes = pinNotes(summary->name);
  // Notes are matched to pins by position; extra notes or extra pins are left alone, so a module
  // with no notes keeps its summary unchanged.
  for (size_t i = 0; i < notes.size() && i < summary->pins.size(); ++i)
    summary->pins[i].does = notes[i];
  return summary;
}

std::optional<ModuleSummary> ModuleFiles::find(const std::string& module,
                                               const std::string& patchFolder,
                                               std::string& problem) const {
  // problem is filled by whichever step fails, the lookup or the load.
  const std::string path = moduleLibraryPath(module, patchFolder, problem);
  if (path.empty()) return std::nullopt;
  return readModuleSummary(path, problem);
}

}  // namespace nalto::modhost
