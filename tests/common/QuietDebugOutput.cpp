// Windows test programs: GoogleTest hands every failure and skip to OutputDebugStringA as well as
// to the console, for an attached debugger. Windows delivers that text by raising an exception,
// and under 32-bit wine on qemu-i386 raising one ends the program, so a first failure would take
// the rest of the program's tests with it. The tests print to the console only: the program's own
// import slot for OutputDebugStringA points at a function that does nothing.
//
// A crash inside a module cannot be caught there either (wine's dump and this program's own
// report both need an exception), so the console output is unbuffered: the last line before qemu
// reports the crash names the test, and so the module, it happened in.
#include <windows.h>

#include <cstdio>

namespace {
void WINAPI ignoreDebugString(LPCSTR) {}

const bool unbuffered = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;
}  // namespace

extern "C" {
void(WINAPI* outputDebugStringSlot)(LPCSTR) __asm__("__imp__OutputDebugStringA@4") =
    ignoreDebugString;
}
