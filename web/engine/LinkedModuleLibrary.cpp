// The host's module library for a program that links its modules in: a path names a linked
// module by its file name, "/modules/Nalto Pacer.sem", and loading it finds that module's exports.
#include <cstring>
#include <filesystem>

#include "LinkedModules.h"
#include "nalto/host/ModuleLibrary.h"

namespace nalto::host {

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
  const std::string name = std::filesystem::path(path).stem().string();
  for (size_t i = 0; i < web::kLinkedModuleCount; ++i) {
    const web::LinkedModule& module = web::kLinkedModules[i];
    if (name != module.name) continue;
    getModuleProperties_ = module.getModuleProperties;
    makeModule_ = module.makeModule;
    return;
  }
  error_ = path + ": no module of that name is linked into the playground";
}

ModuleLibrary::~ModuleLibrary() = default;

bool ModuleLibrary::moduleInfo(ModuleInfoRecord& info) const {
  std::memset(&info, 0, sizeof info);
  return loaded() && getModuleProperties_(0, &info) == 1;
}

std::vector<std::string> moduleFolders() { return {web::kModuleFolder}; }

std::string modulePath(const std::string& moduleName) {
  return std::string(web::kModuleFolder) + "/" + moduleName + ".sem";
}

}  // namespace nalto::host
