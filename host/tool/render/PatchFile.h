// Patches and modules on disk, for modhost: a patch file read as strictly as its entries are read
// (a file that is a folder, cannot be read or is no JSON, a key given twice in one object, a top
// level that is no object: each refused in one line that names the file and, where there is one,
// the JSON path), and the engine's modules found as library files: beside the patch, by path, or
// by name in the module folders.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Listen.h"
#include "ModuleFinder.h"
#include "Patch.h"
#include "Rack.h"

namespace nalto::modhost {

// Throws std::runtime_error starting with `path`. Comments are allowed.
nlohmann::json readPatchFile(const std::string& path);

// A patch file read once, as a render takes it: its rack (a single module's patch as a rack of
// one) and what the render lets the listener hear.
struct LoadedPatch {
  Rack rack;
  std::vector<ListenSource> sources;
};

// Reads and checks a patch file: a rack patch, or a single module's patch for the module given
// (a library path or a project module's name) or, when none is given, the one it names in its
// "module" entry. Throws std::runtime_error with one message that names the file, the entry or
// wire and what is wrong, or the module that cannot be loaded; nothing has run when it throws.
LoadedPatch loadPatch(const std::string& path, const std::string& givenModule);

// A rack patch's JSON, its modules found as files (relative paths beside `patchFolder`).
Rack parseRack(const nlohmann::json& root, const std::string& patchFolder);

// A module as a library path (beside the patch, or as given) or a project module's name; empty
// with `problem` set when there is no such library.
std::string moduleLibraryPath(const std::string& module, const std::string& patchFolder,
                              std::string& problem);

// Loads the library file and reads it, with what each of the project's pins does; empty with
// `error` set when it cannot be loaded or made.
std::optional<ModuleSummary> readModuleSummary(const std::string& path, std::string& error);

// A path as given, or the name of one of the project's modules ("Nalto Pacer"); throws
// std::runtime_error saying why there is no library to load.
std::string libraryPath(const std::string& module);

// Finds modules as library files, as above.
class ModuleFiles : public ModuleFinder {
 public:
  std::optional<ModuleSummary> find(const std::string& module, const std::string& patchFolder,
                                    std::string& problem) const override;
};

}  // namespace nalto::modhost
