// Whether a file is a library whose exports this platform's validator can read.
#pragma once

#include <string>

namespace nalto::modhost {

// Empty when `path` is a library of this platform whose export table can be read; else the
// reason, in words that end a one-line message ("is no module library (...)").
std::string libraryRefusal(const std::string& path);

}  // namespace nalto::modhost
