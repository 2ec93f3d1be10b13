#include "LibraryFormat.h"

#if defined(_WIN32)
#include "PeExports.h"
#else
#include "ElfExports.h"
#endif

namespace nalto::modhost {

// Another platform's library is refused before this, where the module is located
// (locateModule); what is left is a file whose export table cannot be read.
std::string libraryRefusal(const std::string& path) {
  std::string problem;
#if defined(_WIN32)
  if (!readPeExports(path, problem)) return "is no module library (" + problem + ")";
#else
  if (!readElfExports(path, problem)) return "is no module library (" + problem + ")";
#endif
  return {};
}

}  // namespace nalto::modhost
