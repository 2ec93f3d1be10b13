#include "nalto/host/ModuleCallWatch.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nalto::host {

namespace {

constexpr DWORD kHangExitCode = 124;
constexpr unsigned kDefaultLimitSeconds = 60;
constexpr DWORD kLookEveryMilliseconds = 250;

// What the program is waiting on: the library and call, or null between calls; each call gets a
// number of its own, so that two calls in a row are never taken for one long one.
std::atomic<const char*> waitedLibrary{nullptr};
std::atomic<const char*> waitedCall{nullptr};
std::atomic<uint32_t> callNumber{0};

unsigned limitSeconds() {
  const char* text = std::getenv("NALTO_CALL_LIMIT");
  if (text == nullptr) return kDefaultLimitSeconds;
  const unsigned long seconds = std::strtoul(text, nullptr, 10);
  return seconds > 0 && seconds < 86400 ? static_cast<unsigned>(seconds) : kDefaultLimitSeconds;
}

// Looks often rather than sleeping for the whole limit, and measures the time itself: under wine
// on qemu a long Sleep has been seen to return within seconds.
DWORD WINAPI watch(void*) {
  const ULONGLONG limit = limitSeconds() * 1000ull;
  uint32_t watched = callNumber.load();
  ULONGLONG since = GetTickCount64();
  for (;;) {
    Sleep(kLookEveryMilliseconds);
    const ULONGLONG now = GetTickCount64();
    const char* library = waitedLibrary.load();
    const uint32_t number = callNumber.load();
    if (library == nullptr || number != watched) {
      watched = number;
      since = now;
      continue;
    }
    if (now - since < limit) continue;
    std::fprintf(stderr, "hang: %s has not returned from its %s within %u s\n", library,
                 waitedCall.load(), static_cast<unsigned>(limit / 1000));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kHangExitCode);
  }
}

void startWatching() {
  static const bool started = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr) != nullptr;
  (void)started;
}

}  // namespace

ModuleCallWatch::ModuleCallWatch(const std::string& library, const char* call) {
  startWatching();
  waitedCall.store(call);
  callNumber.fetch_add(1);
  waitedLibrary.store(library.c_str());
}

ModuleCallWatch::~ModuleCallWatch() { waitedLibrary.store(nullptr); }

}  // namespace nalto::host
#endif
