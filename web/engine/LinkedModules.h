// The module libraries linked into the playground: one program holds them all, each reached
// through its own pair of exports as a host reaches a library it loaded.
#pragma once

#include <cstddef>

#include "nalto/ModuleExports.h"

namespace nalto::web {

struct LinkedModule {
  const char* name;  // the library's name, "Nalto Pacer"
  bool example;      // built and played, but never delivered
  GetModulePropertiesExport getModuleProperties;
  MakeModuleExport makeModule;
};

// In the registry's order; made by the build from modules/registry.txt.
extern const LinkedModule kLinkedModules[];
extern const size_t kLinkedModuleCount;

}  // namespace nalto::web
