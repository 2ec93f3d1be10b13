#include "CheckedFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nalto::modhost {

// Always binary, so that every platform writes the same bytes: lines end in "\n" on Windows too.
CheckedFile::CheckedFile(std::string path) : path_(std::move(path)) {
  errno = 0;
  file_.open(path_, std::ios::out | std::ios::binary);
  if (!file_) fail("open");
}

void CheckedFile::write(const void* bytes, size_t size) {
  file_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  check();
}

void CheckedFile::check() {
  if (!file_) fail("write");
}

void CheckedFile::close() {
  errno = 0;
  file_.flush();
  if (!file_) fail("write");
  file_.close();
  if (file_.fail()) fail("close");
}

void CheckedFile::fail(const char* doing) const {
  const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  throw std::runtime_error("cannot " + std::string(doing) + " " + path_ + reason);
}

}  // namespace nalto::modhost
