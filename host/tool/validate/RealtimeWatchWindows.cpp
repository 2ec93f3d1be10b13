// The real-time watch for Windows libraries. A Windows module library carries its own C++ runtime
// and reaches the system only through the functions its import table names, so the watch points
// the library's imports of the C runtime's (msvcrt.dll) and KERNEL32's allocation, lock, sleep and
// file or console functions at watchers that note the call when a real-time section is open and
// then call what the import held before.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "RealtimeWatch.h"

namespace {

// The tally for this build, shared by every watcher below and read or cleared through the extern
// functions at the end.
NaltoMisuse misuse;

// Counts only while a section is open; each kind keeps the first name noted, a string literal,
// until the next reset.
void note(NaltoMisuseKind kind, const char* function) {
  if (!naltoRealtimeSectionOpen()) return;
  ++misuse.count[kind];
  if (misuse.first[kind] == nullptr) misuse.first[kind] = function;
}

// Short names for the kinds, used as the macro's kind argument.
constexpr NaltoMisuseKind kAllocation = NaltoMisuseAllocation;
constexpr NaltoMisuseKind kLock = NaltoMisuseLock;
constexpr NaltoMisuseKind kSystemCall = NaltoMisuseSystemCall;

// Declares real<name>, what the import held, and watched<name>, which notes the call and forwards
// it with the same calling convention and arguments.
#define NALTO_WATCHER(convention, kind, name, result, parameters, arguments) \
  using name##Function = result(convention*) parameters;                     \
  name##Function real##name = nullptr;                                       \
  result convention watched##name parameters {                               \
    note(kind, #name);                                                       \
    return real##name arguments;                                             \
  }

// ---- The C runtime -------------------------------------------------------------------------

NALTO_WATCHER(__cdecl, kAllocation, malloc, void*, (size_t size), (size))
NALTO_WATCHER(__cdecl, kAllocation, calloc, void*, (size_t count, size_t size), (count, size))
NALTO_WATCHER(__cdecl, kAllocation, realloc, void*, (void* block, size_t size), (block, size))
NALTO_WATCHER(__cdecl, kAllocation, _aligned_malloc, void*, (size_t size, size_t alignment),
              (size, alignment))
NALTO_WATCHER(__cdecl, kAllocation, _aligned_realloc, void*,
              (void* block, size_t size, size_t alignment), (block, size, alignment))
NALTO_WATCHER(__cdecl, kAllocation, _strdup, char*, (const char* text), (text))
NALTO_WATCHER(__cdecl, kSystemCall, fwrite, size_t,
              (const void* data, size_t size, size_t count, FILE* stream),
              (data, size, count, stream))
NALTO_WATCHER(__cdecl, kSystemCall, fputs, int, (const char* text, FILE* stream), (text, stream))
NALTO_WATCHER(__cdecl, kSystemCall, puts, int, (const char* text), (text))
NALTO_WATCHER(__cdecl, kSystemCall, fputc, int, (int character, FILE* stream), (character, stream))
NALTO_WATCHER(__cdecl, kSystemCall, putchar, int, (int character), (character))
NALTO_WATCHER(__cdecl, kSystemCall, fflush, int, (FILE * stream), (stream))
NALTO_WATCHER(__cdecl, kSystemCall, fopen, FILE*, (const char* path, const char* mode),
              (path, mode))
NALTO_WATCHER(__cdecl, kSystemCall, _write, int, (int descriptor, const void* data, unsigned size),
              (descriptor, data, size))
NALTO_WATCHER(__cdecl, kSystemCall, vfprintf, int,
              (FILE * stream, const char* format, va_list arguments), (stream, format, arguments))
NALTO_WATCHER(__cdecl, kSystemCall, vprintf, int, (const char* format, va_list arguments),
              (format, arguments))

// free(nullptr) frees nothing, as on Linux; the variadic ones forward to their va_list forms.
using freeFunction = void(__cdecl*)(void*);
// Both start null and are filled by watchSlot with what the import held.
freeFunction realfree = nullptr;
freeFunction real_aligned_free = nullptr;
// Forwards every call, null included; only the count skips null.
void __cdecl watchedfree(void* block) {
  if (block != nullptr) note(kAllocation, "free");
  realfree(block);
}
void __cdecl watched_aligned_free(void* block) {
  if (block != nullptr) note(kAllocation, "_aligned_free");
  real_aligned_free(block);
}

// The C runtime's own va_list forms, for the variadic watchers.
template <class Function>
Function runtimeFunction(const char* name) {
  // Looks the name up in the msvcrt.dll already loaded in the process and copies the FARPROC bits
  // into the typed pointer, since FARPROC has another function type.
  Function function = nullptr;
  FARPROC found = GetProcAddress(GetModuleHandleA("msvcrt.dll"), name);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

int __cdecl watchedprintf(const char* format, ...) {
  note(kSystemCall, "printf");
  // Resolved once, on the first call, straight from msvcrt.dll rather than from realvprintf, which
  // stays null if the library never imports vprintf.
  static const auto forward = runtimeFunction<vprintfFunction>("vprintf");
  va_list arguments;
  va_start(arguments, format);
  // The format and arguments go on as a va_list to msvcrt's own vprintf, so printf is counted once
  // and the vprintf watcher is not entered.
  const int written = forward(format, arguments);
  va_end(arguments);
  return written;
}
int __cdecl watchedfprintf(FILE* stream, const char* format, ...) {
  note(kSystemCall, "fprintf");
  // Same scheme as printf, with msvcrt.dll's vfprintf.
  static const auto forward = runtimeFunction<vfprintfFunction>("vfprintf");
  va_list arguments;
  va_start(arguments, format);
  const int written = forward(stream, format, arguments);
  va_end(arguments);
  return written;
}
// Slots for watchSlot to store the imports' first values in; watchSlot writes through entry.real,
// so each variadic entry needs one although nothing calls through it.
void* realprintf = nullptr;
void* realfprintf = nullptr;

// ---- KERNEL32 ------------------------------------------------------------------------------

NALTO_WATCHER(WINAPI, kAllocation, HeapAlloc, LPVOID, (HANDLE heap, DWORD flags, SIZE_T size),
              (heap, flags, size))
NALTO_WATCHER(WINAPI, kAllocation, HeapReAlloc, LPVOID,
              (HANDLE heap, DWORD flags, LPVOID block, SIZE_T size), (heap, flags, block, size))
NALTO_WATCHER(WINAPI, kAllocation, HeapFree, BOOL, (HANDLE heap, DWORD flags, LPVOID block),
              (heap, flags, block))
NALTO_WATCHER(WINAPI, kAllocation, VirtualAlloc, LPVOID,
              (LPVOID address, SIZE_T size, DWORD type, DWORD protection),
              (address, size, type, protection))
NALTO_WATCHER(WINAPI, kAllocation, VirtualFree, BOOL, (LPVOID address, SIZE_T size, DWORD type),
              (address, size, type))
NALTO_WATCHER(WINAPI, kAllocation, LocalAlloc, HLOCAL, (UINT flags, SIZE_T size), (flags, size))
NALTO_WATCHER(WINAPI, kAllocation, LocalFree, HLOCAL, (HLOCAL block), (block))
NALTO_WATCHER(WINAPI, kAllocation, GlobalAlloc, HGLOBAL, (UINT flags, SIZE_T size), (flags, size))
NALTO_WATCHER(WINAPI, kAllocation, GlobalFree, HGLOBAL, (HGLOBAL block), (block))

NALTO_WATCHER(WINAPI, kLock, EnterCriticalSection, void, (LPCRITICAL_SECTION section), (section))
NALTO_WATCHER(WINAPI, kLock, TryEnterCriticalSection, BOOL, (LPCRITICAL_SECTION section), (section))
NALTO_WATCHER(WINAPI, kLock, WaitForSingleObject, DWORD, (HANDLE object, DWORD milliseconds),
              (object, milliseconds))
NALTO_WATCHER(WINAPI, kLock, WaitForSingleObjectEx, DWORD,
              (HANDLE object, DWORD milliseconds, BOOL alertable),
              (object, milliseconds, alertable))
NALTO_WATCHER(WINAPI, kLock, WaitForMultipleObjects, DWORD,
              (DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds),
              (count, objects, all, milliseconds))
NALTO_WATCHER(WINAPI, kLock, AcquireSRWLockExclusive, void, (PSRWLOCK lock), (lock))
NALTO_WATCHER(WINAPI, kLock, AcquireSRWLockShared, void, (PSRWLOCK lock), (lock))
NALTO_WATCHER(WINAPI, kLock, SleepConditionVariableCS, BOOL,
              (PCONDITION_VARIABLE condition, PCRITICAL_SECTION section, DWORD milliseconds),
              (condition, section, milliseconds))
NALTO_WATCHER(WINAPI, kLock, SleepConditionVariableSRW, BOOL,
              (PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD milliseconds, ULONG flags),
              (condition, lock, milliseconds, flags))

NALTO_WATCHER(WINAPI, kSystemCall, Sleep, void, (DWORD milliseconds), (milliseconds))
NALTO_WATCHER(WINAPI, kSystemCall, SleepEx, DWORD, (DWORD milliseconds, BOOL alertable),
              (milliseconds, alertable))
NALTO_WATCHER(WINAPI, kSystemCall, SwitchToThread, BOOL, (), ())
NALTO_WATCHER(WINAPI, kSystemCall, WriteFile, BOOL,
              (HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped),
              (file, data, size, written, overlapped))
NALTO_WATCHER(WINAPI, kSystemCall, ReadFile, BOOL,
              (HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped),
              (file, data, size, read, overlapped))
NALTO_WATCHER(WINAPI, kSystemCall, CreateFileA, HANDLE,
              (LPCSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
               DWORD disposition, DWORD flags, HANDLE model),
              (path, access, sharing, security, disposition, flags, model))
NALTO_WATCHER(WINAPI, kSystemCall, CreateFileW, HANDLE,
              (LPCWSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
               DWORD disposition, DWORD flags, HANDLE model),
              (path, access, sharing, security, disposition, flags, model))
NALTO_WATCHER(WINAPI, kSystemCall, FlushFileBuffers, BOOL, (HANDLE file), (file))
NALTO_WATCHER(WINAPI, kSystemCall, WriteConsoleA, BOOL,
              (HANDLE console, const VOID* text, DWORD length, LPDWORD written, LPVOID reserved),
              (console, text, length, written, reserved))
NALTO_WATCHER(WINAPI, kSystemCall, WriteConsoleW, BOOL,
              (HANDLE console, const VOID* text, DWORD length, LPDWORD written, LPVOID reserved),
              (console, text, length, written, reserved))
NALTO_WATCHER(WINAPI, kSystemCall, OutputDebugStringA, void, (LPCSTR text), (text))
NALTO_WATCHER(WINAPI, kSystemCall, OutputDebugStringW, void, (LPCWSTR text), (text))

#undef NALTO_WATCHER

struct Watched {
  const char* library;  // as the import table names it, in any case
  // The exported name, matched case-sensitively.
  const char* name;
  // The watcher's address, written into matching import slots.
  void* watcher;
  // Where the import's original address goes: the matching real<name> variable.
  void** real;
};

// Function is deduced from both watcher and real, so a watcher whose type differs from its
// real<name> does not compile.
template <class Function>
Watched watched(const char* library, const char* name, Function watcher, Function* real) {
  Watched entry{library, name, nullptr, nullptr};
  // The function pointer must fit in void*, as the memcpy below copies exactly its size.
  static_assert(sizeof watcher == sizeof entry.watcher);
  // Copied bytewise because C++ does not guarantee a cast from a function pointer to void*.
  std::memcpy(&entry.watcher, &watcher, sizeof watcher);
  entry.real = reinterpret_cast<void**>(real);
  return entry;
}

// A variadic watcher forwards to the va_list form; its slot's first value is kept all the same.
template <class Function>
Watched variadic(const char* name, Function watcher, void** real) {
  // Here the watcher's type and the slot are unrelated, as the slot is a plain void*.
  Watched entry{"msvcrt.dll", name, nullptr, real};
  std::memcpy(&entry.watcher, &watcher, sizeof watcher);
  return entry;
}

// Pairs watched<name> with real<name>; the quoted name must match the import table's spelling
// exactly.
#define NALTO_RUNTIME(name) watched("msvcrt.dll", #name, &watched##name, &real##name)
#define NALTO_KERNEL(name) watched("kernel32.dll", #name, &watched##name, &real##name)

const Watched* findWatched(const char* library, const char* name) {
  // Built once, on the first lookup, and searched in order.
  static const Watched table[] = {
      NALTO_RUNTIME(malloc),
      NALTO_RUNTIME(calloc),
      NALTO_RUNTIME(realloc),
      NALTO_RUNTIME(free),
      NALTO_RUNTIME(_aligned_malloc),
      NALTO_RUNTIME(_aligned_realloc),
      NALTO_RUNTIME(_aligned_free),
      NALTO_RUNTIME(_strdup),
      NALTO_RUNTIME(fwrite),
      NALTO_RUNTIME(fputs),
      NALTO_RUNTIME(puts),
      NALTO_RUNTIME(fputc),
      NALTO_RUNTIME(putchar),
      NALTO_RUNTIME(fflush),
      NALTO_RUNTIME(fopen),
      NALTO_RUNTIME(_write),
      NALTO_RUNTIME(vfprintf),
      NALTO_RUNTIME(vprintf),
      variadic("printf", &watchedprintf, &realprintf),
      variadic("fprintf", &watchedfprintf, &realfprintf),
      NALTO_KERNEL(HeapAlloc),
      NALTO_KERNEL(HeapReAlloc),
      NALTO_KERNEL(HeapFree),
      NALTO_KERNEL(VirtualAlloc),
      NALTO_KERNEL(VirtualFree),
      NALTO_KERNEL(LocalAlloc),
      NALTO_KERNEL(LocalFree),
      NALTO_KERNEL(GlobalAlloc),
      NALTO_KERNEL(GlobalFree),
      NALTO_KERNEL(EnterCriticalSection),
      NALTO_KERNEL(TryEnterCriticalSection),
      NALTO_KERNEL(WaitForSingleObject),
      NALTO_KERNEL(WaitForSingleObjectEx),
      NALTO_KERNEL(WaitForMultipleObjects),
      NALTO_KERNEL(AcquireSRWLockExclusive),
      NALTO_KERNEL(AcquireSRWLockShared),
      NALTO_KERNEL(SleepConditionVariableCS),
      NALTO_KERNEL(SleepConditionVariableSRW),
      NALTO_KERNEL(Sleep),
      NALTO_KERNEL(SleepEx),
      NALTO_KERNEL(SwitchToThread),
      NALTO_KERNEL(WriteFile),
      NALTO_KERNEL(ReadFile),
      NALTO_KERNEL(CreateFileA),
      NALTO_KERNEL(CreateFileW),
      NALTO_KERNEL(FlushFileBuffers),
      NALTO_KERNEL(WriteConsoleA),
      NALTO_KERNEL(WriteConsoleW),
      NALTO_KERNEL(OutputDebugStringA),
      NALTO_KERNEL(OutputDebugStringW),
  };
  // Linear search: the library name matches in any case, so "KERNEL32.dll" finds "kernel32.dll",
  // while the function name must match exactly.
  for (const Watched& entry : table)
    if (_stricmp(entry.library, library) == 0 && std::strcmp(entry.name, name) == 0) return &entry;
  // An import not in the table keeps its address and is never counted.
  return nullptr;
}

#undef NALTO_RUNTIME
#undef NALTO_KERNEL

// Remembers what the slot held (the first time: every library's slot for one function holds the
// same address) and points it at the watcher.
void watchSlot(IMAGE_THUNK_DATA& slot, const Watched& entry) {
  // The watcher at the integer width of a thunk slot, for the comparison and the write.
  const auto watcher = reinterpret_cast<ULONG_PTR>(entry.watcher);
  // A slot already pointing at the watcher is left alone, so watching a library twice cannot store
  // the watcher as its own real function and make it call itself.
  if (slot.u1.Function == watcher) return;
  // Only the first library watched supplies the real address; later slots for the same function
  // are overwritten without being read.
  if (*entry.real == nullptr) *entry.real = reinterpret_cast<void*>(slot.u1.Function);
  DWORD protection = 0;
  // Import slots can sit in a read-only page, so the one slot is made writable for the write and
  // its old protection is restored after.
  VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
  slot.u1.Function = watcher;
  VirtualProtect(&slot, sizeof slot, protection, &protection);
}

// Walks two parallel arrays: OriginalFirstThunk holds each import's name or ordinal, FirstThunk
// the address the loader bound, at the same index.
void watchImportsOf(const IMAGE_IMPORT_DESCRIPTOR& library, unsigned char* image) {
  // Without OriginalFirstThunk the names cannot be read, so all of that library's imports are left
  // unwatched.
  if (library.OriginalFirstThunk == 0) return;
  const char* libraryName = reinterpret_cast<const char*>(image + library.Name);
  auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + library.OriginalFirstThunk);
  auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(image + library.FirstThunk);
  // The name array ends with a zero entry; slot advances in step with name.
  for (; name->u1.AddressOfData != 0; ++name, ++slot) {
    // Imports by ordinal carry no name to match in the table, so they are skipped.
    if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
    const auto* byName =
        reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + name->u1.AddressOfData);
    // Only listed pairs of library and name are redirected.
    if (const Watched* entry = findWatched(libraryName, byName->Name)) watchSlot(*slot, *entry);
  }
}

}  // namespace

extern "C" {

// Returns a copy of the tally.
NaltoMisuse naltoRealtimeMisuse(void) { return misuse; }
// Zeros both the counts and the first names.
void naltoResetRealtimeMisuse(void) { std::memset(&misuse, 0, sizeof misuse); }

void naltoWatchLibrary(void* libraryHandle) {
  // A module handle is the image's load address, so the headers are read straight from it.
  auto* image = static_cast<unsigned char*>(libraryHandle);
  // A null handle is ignored.
  if (image == nullptr) return;
  const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  // e_lfanew is the offset of the NT headers from the start of the image.
  const auto* ntHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dosHeader->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      ntHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A library that imports nothing has a zero import directory and needs no watching.
  if (imports.VirtualAddress == 0) return;
  auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
  // The descriptor array ends with one whose Name is 0; each other descriptor is one imported
  // library.
  for (; library->Name != 0; ++library) watchImportsOf(*library, image);
}

}  // extern "C"
