/*
 * Turns a module name or a file path into a library path that this build can load, or into a
 * message saying why not. A name is looked up in the module folders; a text that looks like a path
 * is used only as given. A found file is then checked by its leading bytes, and a library built
 * for the other platform is rejected with advice. projectModules lists the folders' modules for
 * the unknown-module message.
 */
#include "ModuleLocation.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "nalto/host/ModuleLibrary.h"

namespace nalto::modhost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".sem";

// A separator or an extension makes the text a path, so "a/b" or "Foo.sem" is never looked up in
// the module folders.
bool looksLikePath(const std::string& text) {
  return text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
         fs::path(text).has_extension();
}

// Reads width bytes, lowest first: the bytes 0x4C, 0x01 give 0x014C.
uint32_t littleEndian(const char* bytes, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[i]);
  return value;
}

// moduleFolders gives one or two folders, so the message names either one folder or the first and
// last.
std::string unknownModule(const std::string& name) {
  std::string known;
  for (const std::string& module : projectModules())
    known += (known.empty() ? "\"" : ", \"") + module + "\"";
  const std::vector<std::string> folders = host::moduleFolders();
  const std::string where =
      folders.size() == 1
          ? "the module folder " + folders.front() + " (set NALTO_MODULE_DIR to use another) has"
          : "the module folders " + folders.front() + " and " + folders.back() +
                " (set NALTO_MODULE_DIR to use another) have";
  return "no module \"" + name + "\": it is no library file, and " + where + " no \"" + name +
         kSuffix + "\"; the modules there: " + (known.empty() ? "none" : known);
}

}  // namespace

std::vector<std::string> projectModules() {
  std::vector<std::string> names;
  for (const std::string& folder : host::moduleFolders()) {
    std::error_code error;
    // The error_code overload skips a missing or unreadable folder instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
      if (entry.path().extension() == kSuffix) names.push_back(entry.path().stem().string());
  }
  // Sorting and then removing duplicates lists a module found in both folders once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Returns an empty string for a file that is too short or does not start with "MZ". The 4 bytes at
// offset 0x3C give the PE header's position, and the 2 bytes after its signature give the machine
// type.
std::string windowsLibraryKind(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char dos[64] = {};
  if (!file.read(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return "";
  char pe[6] = {};
  file.seekg(littleEndian(dos + 0x3C, 4));
  if (!file.read(pe, sizeof pe) || std::string(pe, 4) != std::string("PE\0\0", 4))
    return "a Windows program file (MZ)";
  switch (littleEndian(pe + 4, 2)) {
    case 0x014C:
      return "a 32-bit Windows library (PE32, i386)";
    case 0x8664:
      return "a 64-bit Windows library (PE32+, x86-64)";
    default:
      return "a Windows library (PE)";
  }
}

bool isLinuxLibrary(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char start[4] = {};
  // Only the first four bytes are compared; a file shorter than that fails the read.
  return file.read(start, sizeof start) && std::string(start, 4) ==
                                               "\x7f"
                                               "ELF";
}

// The text is tried as an existing file first, then as a module name through modulePath. On any
// failure the result is empty and problem says why.
std::string locateModule(const std::string& nameOrPath, std::string& problem) {
  std::string path = nameOrPath;
  if (!fs::is_regular_file(path)) {
    if (looksLikePath(nameOrPath)) {
      problem = "no library file " + nameOrPath;
      return "";
    }
    path = host::modulePath(nameOrPath);
    if (!fs::is_regular_file(path)) {
      problem = unknownModule(nameOrPath);
      return "";
    }
  }
#ifndef _WIN32
  // Only the Linux build runs this check, and only the Windows build runs the ELF check below it.
  const std::string windows = windowsLibraryKind(path);
  if (!windows.empty()) {
    problem = path + " is " + windows +
              ", which modhost on Linux cannot load: give it the Linux build of the module, "
              "such as build/native/modules/" +
              fs::path(path).filename().string() +
              ", or run modhost.exe, the Windows modhost, under wine (build/win32/modhost.exe "
              "here, bin/modhost.exe in the module kit), as ctest --preset win32 does";
    return "";
  }
#else
  if (isLinuxLibrary(path)) {
    problem = path +
              " is a Linux library (ELF), which modhost.exe cannot load: give it the 32-bit "
              "Windows build of the module, or run modhost, the Linux modhost, on Linux";
    return "";
  }
#endif
  return path;
}

}  // namespace nalto::modhost
