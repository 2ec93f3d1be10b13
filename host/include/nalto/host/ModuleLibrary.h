// A module library, reached only through its two exports: loaded from disk by path, or linked
// into the program (the playground's WebAssembly holds every module in one program).
#pragma once

#include <string>
#include <vector>

#include "nalto/ModuleExports.h"

namespace nalto::host {

class ModuleLibrary {
 public:
  // Loads the library file (src/LoadedLibrary.cpp; programs that load nothing from disk leave it
  // out).
  explicit ModuleLibrary(const std::string& path);
  // A library linked into the program: its two exports, under a name that stands for its path.
  ModuleLibrary(std::string name, GetModulePropertiesExport getModuleProperties,
                MakeModuleExport makeModule);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // True when the library loaded and both exports were found.
  bool loaded() const { return getModuleProperties_ != nullptr && makeModule_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // The system's handle of the loaded library (a Windows HMODULE is its address in memory), or
  // null.
  void* handle() const { return handle_; }

  GetModulePropertiesExport getModuleProperties() const { return getModuleProperties_; }
  MakeModuleExport makeModule() const { return makeModule_; }

  // getModuleProperties for index 0 into a cleared record; false when it answers 0.
  bool moduleInfo(ModuleInfoRecord& info) const;

 private:
  std::string path_;
  std::string error_;
  void* handle_ = nullptr;
  void (*close_)(void* handle) = nullptr;
  GetModulePropertiesExport getModuleProperties_ = nullptr;
  MakeModuleExport makeModule_ = nullptr;
};

// Where the project's module library files are (src/LoadedLibrary.cpp).
// The folders the project's module libraries are looked up in, in order: the folder
// $NALTO_MODULE_DIR names, alone; else the folder the build delivers its modules to, then the
// build tree's folder of example modules, which are never delivered (one folder when both are
// the same).
std::vector<std::string> moduleFolders();

// "<folder>/<moduleName>.sem" in the first module folder that holds it, else in the first folder.
std::string modulePath(const std::string& moduleName);

}  // namespace nalto::host
