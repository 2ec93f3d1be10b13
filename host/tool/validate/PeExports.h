// Reads what a 32-bit Windows library (PE32) exports from its export table, without loading it:
// each exported function's ordinal and, when it has one, its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nalto::modhost {

struct PeExport {
  uint32_t ordinal = 0;
  std::string name;  // empty for an export by ordinal alone
};

// In ordinal order; empty with `error` set when the file is no readable PE32 library. A library
// without an export table exports nothing.
std::optional<std::vector<PeExport>> readPeExports(const std::string& path, std::string& error);

}  // namespace nalto::modhost
