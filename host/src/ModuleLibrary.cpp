// What every module library has, wherever its exports come from.
#include "nalto/host/ModuleLibrary.h"

#include <cstring>
#include <utility>

#include "nalto/host/ModuleCallRecord.h"

namespace nalto::host {

ModuleLibrary::ModuleLibrary(std::string name, GetModulePropertiesExport getModuleProperties,
                             MakeModuleExport makeModule)
    : path_(std::move(name)), getModuleProperties_(getModuleProperties), makeModule_(makeModule) {
  // Built from given functions, the library has no handle, so the destructor closes nothing.
  if (!loaded()) error_ = path_ + " lacks getModuleProperties or makeModule";
}

ModuleLibrary::~ModuleLibrary() {
  // close_ is set only when a library was opened from a path.
  if (handle_ != nullptr && close_ != nullptr) close_(handle_);
}

bool ModuleLibrary::moduleInfo(ModuleInfoRecord& info) const {
  // Zeroing first means an unloaded or failing library leaves an all-zero record.
  std::memset(&info, 0, sizeof info);
  if (!loaded()) return false;
  ModuleCallRecord inCall(path_, "getModuleProperties");
  // Only an answer of 1 counts as success.
  return getModuleProperties_(0, &info) == 1;
}

}  // namespace nalto::host
