// How the engine finds the module a patch names: the engine itself never looks anywhere. modhost
// hands it one that finds library files on disk, the playground one that finds the modules linked
// into its program.
#pragma once

#include <optional>
#include <string>

#include "ModuleSummary.h"

namespace nalto::modhost {

class ModuleFinder {
 public:
  virtual ~ModuleFinder() = default;
  // The module `module` names (a module's name such as "Nalto Pacer", or a library path, which a
  // patch gives relative to its folder `patchFolder`), read, its library kept in the summary;
  // empty with `problem` set when there is none.
  virtual std::optional<ModuleSummary> find(const std::string& module,
                                            const std::string& patchFolder,
                                            std::string& problem) const = 0;
};

}  // namespace nalto::modhost
