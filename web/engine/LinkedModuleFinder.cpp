/*
 * Resolves a module name, or a library path that ends in one, to one of the modules linked into
 * the program. It wraps the matching module's two exports in a shared ModuleLibrary and hands that
 * library to modhost::readModuleSummary. The patch folder is ignored.
 */
#include "LinkedModuleFinder.h"

#include <memory>

#include "LinkedModules.h"

namespace nalto::web {

namespace {

// "lib/Nalto Pacer.sem" and "Nalto Pacer" both name "Nalto Pacer".
std::string moduleName(const std::string& module) {
  // With no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole string is
  // kept.
  std::string name = module.substr(module.find_last_of("/\\") + 1);
  const std::string suffix = ".sem";
  // A name that is exactly ".sem" keeps its suffix.
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  return name;
}

}  // namespace

std::optional<modhost::ModuleSummary> LinkedModuleFinder::find(const std::string& module,
                                                               const std::string&,
                                                               std::string& problem) const {
  const std::string name = moduleName(module);
  std::string linked;
  for (size_t i = 0; i < kLinkedModuleCount; ++i) {
    const LinkedModule& candidate = kLinkedModules[i];
    // Names are collected as the loop goes, so when nothing matches the problem text lists every
    // linked module.
    linked += std::string(linked.empty() ? "\"" : ", \"") + candidate.name + "\"";
    // The match is exact and case-sensitive.
    if (name != candidate.name) continue;
    return modhost::readModuleSummary(
        std::make_shared<const host::ModuleLibrary>(candidate.name, candidate.getModuleProperties,
                                                    candidate.makeModule),
        problem);
  }
  problem = "no module \"" + module + "\" is linked into the playground; it holds " + linked;
  return std::nullopt;
}

}  // namespace nalto::web
