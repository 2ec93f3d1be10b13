// Which call into which module library the host is waiting on, kept where a watcher outside the
// program can read it after ending a program that stalled: the watcher can then say which
// library never returned, rather than only that the program did not end.
//
// On Windows, when the environment variable NALTO_CALL_RECORD names a file, the host maps that
// file into memory and keeps in it, at every call into a module, one line of text:
//   in <call> of <library>       while a call runs
//   between calls                otherwise
// (padded with spaces to the end of the line). Writing it is a copy into memory, no system
// call. Without the variable, and on Linux, nothing is kept: there modhost validate runs its
// checks in processes of their own and ends them at its limit.
#pragma once

#include <string>

namespace nalto::host {

class ModuleCallRecord {
 public:
  // `library` and `call` ("process routine", "dispatcher") must outlive the call.
  ModuleCallRecord(const std::string& library, const char* call);
  ~ModuleCallRecord();
  ModuleCallRecord(const ModuleCallRecord&) = delete;
  ModuleCallRecord& operator=(const ModuleCallRecord&) = delete;
};

#if !defined(_WIN32)
inline ModuleCallRecord::ModuleCallRecord(const std::string&, const char*) {}
inline ModuleCallRecord::~ModuleCallRecord() {}
#endif

}  // namespace nalto::host
