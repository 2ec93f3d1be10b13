// Reads a patch's JSON as strictly as its entries are read: text that is no JSON, a key given
// twice in one object and a top level that is no object are each refused in one line that names
// the patch and, where there is one, the JSON path.
#pragma once

#include <istream>
#include <nlohmann/json.hpp>
#include <string>

namespace nalto::modhost {

// Throws std::runtime_error starting with `name`. Comments are allowed.
nlohmann::json parsePatchText(const std::string& text, const std::string& name);
nlohmann::json parsePatchStream(std::istream& input, const std::string& name);

}  // namespace nalto::modhost
