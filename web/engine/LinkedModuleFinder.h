// Finds the modules linked into the playground's program by their names, as modhost finds
// library files: each is reached through its own pair of exports.
#pragma once

#include "ModuleFinder.h"

namespace nalto::web {

class LinkedModuleFinder : public modhost::ModuleFinder {
 public:
  // A module's name ("Nalto Pacer"), or a library path whose file name is one ("lib/Nalto
  // Pacer.sem"), since a patch may name its module either way.
  std::optional<modhost::ModuleSummary> find(const std::string& module,
                                             const std::string& patchFolder,
                                             std::string& problem) const override;
};

}  // namespace nalto::web
