#include "LibraryFormat.h"

#include <cstring>
#include <fstream>

#include "PeExports.h"
#if !defined(_WIN32)
#include "ElfExports.h"
#endif

namespace nalto::modhost {

namespace {

enum class Format { Elf, Pe, Other };

Format formatOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char start[4] = {};
  file.read(start, sizeof start);
  if (file.gcount() == 4 && std::memcmp(start,
                                        "\x7f"
                                        "ELF",
                                        4) == 0)
    return Format::Elf;
  if (file.gcount() >= 2 && start[0] == 'M' && start[1] == 'Z') return Format::Pe;
  return Format::Other;
}

}  // namespace

std::string libraryRefusal(const std::string& path) {
  std::string problem;
#if defined(_WIN32)
  if (formatOf(path) == Format::Elf)
    return "is a Linux library (ELF), which this Windows modhost cannot load; validate it with the "
           "Linux modhost";
  if (!readPeExports(path, problem)) return "is no module library (" + problem + ")";
#else
  if (formatOf(path) == Format::Pe && readPeExports(path, problem))
    return "is a 32-bit Windows library (PE32), which this Linux modhost cannot load; validate it "
           "with modhost.exe, the Windows modhost (under wine on Linux)";
  if (!readElfExports(path, problem)) return "is no module library (" + problem + ")";
#endif
  return {};
}

}  // namespace nalto::modhost
