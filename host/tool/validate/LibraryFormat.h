// Which platform a library file is for, so that a validator given another platform's library says
// which validator checks it instead of failing every check.
#pragma once

#include <string>

namespace nalto::modhost {

// Empty when `path` is a library of the platform this modhost runs on, whose exports can be
// read; else the reason it is not, in words that end a one-line message ("is no module
// library (...)", or which modhost validates it).
std::string libraryRefusal(const std::string& path);

}  // namespace nalto::modhost
