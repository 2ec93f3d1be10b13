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

// The module a patch file names in its "module" entry, "" without one; throws
// std::runtime_error when the file cannot be read.
std::string patchModule(const std::string& path);

// Reads a patch file for the module; throws std::runtime_error naming the file and what is wrong.
Patch readPatch(const std::string& path, const ModuleSummary& module);

// Reads and checks a whole rack patch file; throws std::runtime_error with one message that
// names the patch file, the entry or wire, and what is wrong. Nothing has run when it throws.
Rack readRack(const std::string& path);
// A rack patch's JSON, its modules found as files (relative paths beside `patchFolder`).
Rack parseRack(const nlohmann::json& root, const std::string& patchFolder);

// A module as a library path (beside the patch, or as given) or a project module's name; empty
// with `problem` set when there is no such library.
std::string moduleLibraryPath(const std::string& module, const std::string& patchFolder,
                              std::string& problem);

// Loads the library file and reads it, with what each of the project's pins does; empty with
// `error` set when it cannot be loaded or made.
std::optional<ModuleSummary> readModuleSummary(const std::string& path, std::string& error);

// The "listen" entries of a patch file, checked against the rack; the message starts with the
// file's path. Answers the default mix when the patch has no "listen".
std::vector<ListenSource> readListen(const std::string& path, const Rack& rack);

// Finds modules as library files, as above.
class ModuleFiles : public ModuleFinder {
 public:
  std::optional<ModuleSummary> find(const std::string& module, const std::string& patchFolder,
                                    std::string& problem) const override;
};

}  // namespace nalto::modhost
