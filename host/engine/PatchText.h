// Reads a patch's JSON as strictly as its entries are read: text that is no JSON, a key given
// twice in one object, a top level that is no object, and a patch past the bounds of
// PatchLimits.h on its size, its texts or its nesting are each refused in one line that names the
// patch and, where there is one, the JSON path. A patch too large is refused before it is parsed,
// a text too long or nesting too deep as soon as the parser reaches it.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>

namespace nalto::modhost {

// Throws std::runtime_error starting with `name`. Comments are allowed. `poll`, when given, is
// called every few thousand JSON values, so that a caller may stop a long read by throwing.
nlohmann::json parsePatchText(const std::string& text, const std::string& name,
                              const std::function<void()>& poll = {});
nlohmann::json parsePatchStream(std::istream& input, const std::string& name,
                                const std::function<void()>& poll = {});
// Refuses a patch of more than kMostPatchBytes bytes, before it is read.
void checkPatchSize(uint64_t bytes, const std::string& name);

}  // namespace nalto::modhost
