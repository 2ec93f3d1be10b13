// Which call into which module library the host is waiting on, kept where someone outside the
// calling process can read it after that process crashed or was ended: it can then say which
// library, and which of its exports or routines, never returned or crashed, rather than only
// that the program did not end.
//
// The record is one line of text, rewritten at every call into a module:
//   in <call> of <library>                            while a call runs
//   between calls (the last: <call> of <library>)     otherwise
// padded with spaces to the end of the line. Writing it is a copy into memory, no system call.
// It is kept in memory that `keepIn` names (validate shares such memory with each check's
// process on Linux), else on Windows in the file that the environment variable
// NALTO_CALL_RECORD names, mapped into memory. Without either, nothing is kept.
#pragma once

#include <cstddef>
#include <string>

namespace nalto::host {

class ModuleCallRecord {
 public:
  static constexpr size_t kRecordBytes = 1024;

  // `library` and `call` ("process routine", "dispatcher") must outlive the call.
  ModuleCallRecord(const std::string& library, const char* call);
  ~ModuleCallRecord();
  ModuleCallRecord(const ModuleCallRecord&) = delete;
  ModuleCallRecord& operator=(const ModuleCallRecord&) = delete;

  // From now on the record is kept in `memory` (kRecordBytes long), which outlives the process's
  // calls into modules.
  static void keepIn(char* memory);
  // A record as read back: its line without the padding; empty when nothing was kept.
  static std::string lineOf(const char* memory);

 private:
  const std::string& library_;
  const char* call_;
};

}  // namespace nalto::host
