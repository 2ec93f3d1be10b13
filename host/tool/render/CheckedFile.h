// A file written in full or not at all: every failed open, write or close throws
// std::runtime_error naming the file and the reason (a full disk, a folder that cannot be
// written), so that no render reports success with a file cut short.
#pragma once

#include <fstream>
#include <string>

namespace nalto::modhost {

class CheckedFile {
 public:
  explicit CheckedFile(std::string path);
  ~CheckedFile() = default;  // an unfinished file is left to its folder's owner to remove

  std::ofstream& stream() { return file_; }
  template <class T>
  CheckedFile& operator<<(const T& value) {
    file_ << value;
    return *this;
  }
  void write(const void* bytes, size_t size);
  void check();  // throws once any write so far has failed
  void close();  // flushes and closes; throws when that fails

 private:
  [[noreturn]] void fail(const char* doing) const;

  std::string path_;
  std::ofstream file_;
};

}  // namespace nalto::modhost
