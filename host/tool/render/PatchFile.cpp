#include "PatchFile.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "JsonEntry.h"
#include "ModuleLocation.h"
#include "PatchText.h"
#include "PinNotes.h"
#include "RackPatch.h"

namespace nalto::modhost {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

json readPatchFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    fail(path + ": is a folder; give a patch file (.json)");
  std::ifstream file(path);
  if (!file) fail(path + ": cannot be read");
  return parsePatchStream(file, path);
}

std::string patchModule(const std::string& path) {
  const json root = readPatchFile(path);
  const JsonEntry entry(root, "");
  try {
    return entry.has("module") ? entry.at("module").text() : "";
  } catch (const PatchError& error) {
    fail(path + ": " + error.what());
  }
}

Patch readPatch(const std::string& path, const ModuleSummary& module) {
  const json root = readPatchFile(path);
  try {
    return parsePatch(root, module);
  } catch (const std::exception& error) {
    fail(path + ": " + error.what());
  }
}

Rack parseRack(const json& root, const std::string& patchFolder) {
  return parseRack(root, patchFolder, ModuleFiles());
}

Rack readRack(const std::string& path) {
  const json root = readPatchFile(path);
  try {
    return parseRack(root, std::filesystem::path(path).parent_path().string());
  } catch (const std::exception& problem) {
    fail(path + ": " + problem.what());
  }
}

std::string moduleLibraryPath(const std::string& module, const std::string& patchFolder,
                              std::string& problem) {
  namespace fs = std::filesystem;
  const fs::path beside = fs::path(patchFolder) / module;
  if (!patchFolder.empty() && fs::path(module).is_relative() && fs::is_regular_file(beside))
    return beside.string();
  return locateModule(module, problem);
}

std::optional<ModuleSummary> readModuleSummary(const std::string& path, std::string& error) {
  auto summary = readModuleSummary(std::make_shared<const host::ModuleLibrary>(path), error);
  if (!summary) return summary;
  const std::vector<std::string> notes = pinNotes(summary->name);
  for (size_t i = 0; i < notes.size() && i < summary->pins.size(); ++i)
    summary->pins[i].does = notes[i];
  return summary;
}

std::vector<ListenSource> readListen(const std::string& path, const Rack& rack) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path + ": cannot be read");
  try {
    return parseListen(json::parse(file, nullptr, true, true), rack);
  } catch (const std::exception& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

std::optional<ModuleSummary> ModuleFiles::find(const std::string& module,
                                               const std::string& patchFolder,
                                               std::string& problem) const {
  const std::string path = moduleLibraryPath(module, patchFolder, problem);
  if (path.empty()) return std::nullopt;
  return readModuleSummary(path, problem);
}

}  // namespace nalto::modhost
