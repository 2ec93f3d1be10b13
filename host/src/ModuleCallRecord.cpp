#include "nalto/host/ModuleCallRecord.h"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace nalto::host {

namespace {

constexpr size_t kRecordBytes = 1024;
constexpr const char* kBetweenCalls = "between calls";

// The mapped record, or null when no file is named or it cannot be mapped. A watcher reads it
// only after the program has ended, so plain writes are enough.
char* mappedRecord() {
  static char* const record = []() -> char* {
    const char* path = std::getenv("NALTO_CALL_RECORD");
    if (path == nullptr || *path == '\0') return nullptr;
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(kRecordBytes), nullptr);
    CloseHandle(file);
    if (mapping == nullptr) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kRecordBytes);
    CloseHandle(mapping);
    return static_cast<char*>(view);
  }();
  return record;
}

// One line, padded with spaces so that a shorter line leaves nothing of a longer one behind.
void writeLine(char* record, std::initializer_list<const char*> parts) {
  size_t at = 0;
  for (const char* part : parts) {
    const size_t length = std::min(std::strlen(part), kRecordBytes - 2 - at);
    std::memcpy(record + at, part, length);
    at += length;
  }
  std::memset(record + at, ' ', kRecordBytes - 1 - at);
  record[kRecordBytes - 1] = '\n';
}

}  // namespace

ModuleCallRecord::ModuleCallRecord(const std::string& library, const char* call) {
  if (char* record = mappedRecord()) writeLine(record, {"in ", call, " of ", library.c_str()});
}

ModuleCallRecord::~ModuleCallRecord() {
  if (char* record = mappedRecord()) writeLine(record, {kBetweenCalls});
}

}  // namespace nalto::host
#endif
