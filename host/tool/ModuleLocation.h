// Finds the library a command names: a library path as given, or one of the project's modules by
// its name ("Nalto Pacer"), looked up as "<name>.sem" in the module folders: where the build
// delivers its modules and its folder of example modules, or the one folder the NALTO_MODULE_DIR
// environment variable names.
#pragma once

#include <string>
#include <vector>

namespace nalto::modhost {

// The library's path; empty with `problem` set when there is none, or when it is a library this
// machine cannot load (a Windows library on Linux, a Linux one on Windows), saying what to do
// instead.
std::string locateModule(const std::string& nameOrPath, std::string& problem);

std::vector<std::string> projectModules();  // the names of the libraries in the module folders

// "a 32-bit Windows library (PE32, i386)" and the like for a Windows library, else "".
std::string windowsLibraryKind(const std::string& path);
bool isLinuxLibrary(const std::string& path);  // an ELF file

}  // namespace nalto::modhost
