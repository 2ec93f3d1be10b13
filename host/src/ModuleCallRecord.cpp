#include "nalto/host/ModuleCallRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace nalto::host {

namespace {

constexpr size_t kRecordBytes = ModuleCallRecord::kRecordBytes;

char* chosenMemory = nullptr;

#if defined(_WIN32)
// The file NALTO_CALL_RECORD names, mapped; null when no file is named or it cannot be mapped. A
// watcher reads it only after the program has ended, so plain writes are enough.
char* mappedFile() {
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
#else
char* mappedFile() { return nullptr; }
#endif

char* record() { return chosenMemory != nullptr ? chosenMemory : mappedFile(); }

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

ModuleCallRecord::ModuleCallRecord(const std::string& library, const char* call)
    : library_(library), call_(call) {
  if (char* memory = record()) writeLine(memory, {"in ", call_, " of ", library_.c_str()});
}

ModuleCallRecord::~ModuleCallRecord() {
  if (char* memory = record())
    writeLine(memory, {"between calls (the last: ", call_, " of ", library_.c_str(), ")"});
}

void ModuleCallRecord::keepIn(char* memory) { chosenMemory = memory; }

std::string ModuleCallRecord::lineOf(const char* memory) {
  std::string line(memory, strnlen(memory, kRecordBytes));
  const size_t end = line.find_last_not_of(" \n\r");
  line.erase(end == std::string::npos ? 0 : end + 1);
  return line;
}

}  // namespace nalto::host
