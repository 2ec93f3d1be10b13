// A module that never returns from a call is reported by name. On Windows, while the host waits
// on a call into a module library, a watcher thread ends the program once that call has lasted
// longer than the limit, with one line naming the library and the call:
//   hang: <library> has not returned from its <call> within <N> s
// The limit is 60 s, or the whole seconds NALTO_CALL_LIMIT names. On Linux nothing is watched
// here: modhost validate runs its checks in processes of their own and ends them at its limit.
#pragma once

#include <string>

namespace nalto::host {

class ModuleCallWatch {
 public:
  // `library` and `call` ("process routine", "dispatcher") must outlive the call.
  ModuleCallWatch(const std::string& library, const char* call);
  ~ModuleCallWatch();
  ModuleCallWatch(const ModuleCallWatch&) = delete;
  ModuleCallWatch& operator=(const ModuleCallWatch&) = delete;
};

#if !defined(_WIN32)
inline ModuleCallWatch::ModuleCallWatch(const std::string&, const char*) {}
inline ModuleCallWatch::~ModuleCallWatch() {}
#endif

}  // namespace nalto::host
