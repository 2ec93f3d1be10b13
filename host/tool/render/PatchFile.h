// Reads a patch file's JSON as strictly as its entries are read: a file that is a folder, cannot
// be read or is no JSON, a key given twice in one object and a top level that is no object are
// each refused in one line that names the file and, where there is one, the JSON path.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace nalto::modhost {

// Throws std::runtime_error starting with `path`. Comments are allowed.
nlohmann::json readPatchFile(const std::string& path);

// The same checks on a patch's text; `name` starts the messages.
nlohmann::json parsePatchText(const std::string& text, const std::string& name);

}  // namespace nalto::modhost
