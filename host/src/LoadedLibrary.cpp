#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nalto/host/AllocationCounter.h"
#include "nalto/host/ModuleCallRecord.h"
#include "nalto/host/ModuleLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nalto::host {

namespace {

// A library is always named by its path: a bare file name ("Module.sem") means the file in the
// current folder, which the system's loader would otherwise look for in its own search folders.
std::string asPath(const std::string& path, const char* here) {
  if (path.find_first_of("/\\:") != std::string::npos) return path;
  return here + path;
}

#if defined(_WIN32)
const char* exceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "integer division by zero";
    case EXCEPTION_STACK_OVERFLOW:
      return "stack overflow";
    default:
      return "exception";
  }
}

// A crash names the library it happened in, instead of ending the program with no word or with
// the debugger's dump; then the program ends with the exception's code.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* crash) {
  const EXCEPTION_RECORD& record = *crash->ExceptionRecord;
  HMODULE where = nullptr;
  char path[MAX_PATH] = "an unknown place";
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(record.ExceptionAddress), &where))
    GetModuleFileNameA(where, path, sizeof path);
  std::fprintf(stderr, "crash: %s (exception 0x%08lx) at %p in %s\n",
               exceptionName(record.ExceptionCode),
               static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress, path);
  std::fflush(stderr);
  return EXCEPTION_EXECUTE_HANDLER;
}

std::string systemMessage(DWORD code) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string message = text;
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return message;
}

// Crash reports, and no dialog when a library fails to load.
void watchLibraries() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(reportCrash);
}

// LoadLibrary wants backslashes; the paths of this project are written with forward ones.
void* openLibrary(const std::string& path, std::string& error) {
  watchLibraries();
  std::string windowsPath = path;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  HMODULE module = LoadLibraryA(asPath(windowsPath, ".\\").c_str());
  if (module == nullptr) {
    const DWORD code = GetLastError();
    error = "cannot load " + path + ": LoadLibrary failed with error " + std::to_string(code) +
            " (" + systemMessage(code) + ")";
    return nullptr;
  }
  countAllocationsOf(module);
  return reinterpret_cast<void*>(module);
}
void* findExport(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
// dlerror's text starts with the path itself, which the message already names.
void* openLibrary(const std::string& path, std::string& error) {
  const std::string opened = asPath(path, "./");
  void* handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::string reason = dlerror();
    if (reason.rfind(opened + ": ", 0) == 0) reason.erase(0, opened.size() + 2);
    error = "cannot load " + path + ": " + reason;
  }
  return handle;
}
void* findExport(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

template <class Function>
Function exportedFunction(void* handle, const char* name) {
  Function function = nullptr;
  void* address = findExport(handle, name);
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
  {
    // Loading runs the library's own code: its entry point and static constructors.
    ModuleCallRecord inCall(path_, "loading");
    handle_ = openLibrary(path, error_);
  }
  if (handle_ == nullptr) return;
  close_ = closeLibrary;
  getModuleProperties_ =
      exportedFunction<GetModulePropertiesExport>(handle_, "getModuleProperties");
  makeModule_ = exportedFunction<MakeModuleExport>(handle_, "makeModule");
  if (!loaded()) error_ = path + " lacks getModuleProperties or makeModule";
}

std::vector<std::string> moduleFolders() {
  const char* chosen = std::getenv("NALTO_MODULE_DIR");
  if (chosen != nullptr) return {chosen};
  if (std::strcmp(NALTO_DEFAULT_MODULE_DIR, NALTO_EXAMPLE_MODULE_DIR) == 0)
    return {NALTO_DEFAULT_MODULE_DIR};
  return {NALTO_DEFAULT_MODULE_DIR, NALTO_EXAMPLE_MODULE_DIR};
}

std::string modulePath(const std::string& moduleName) {
  const std::vector<std::string> folders = moduleFolders();
  for (const std::string& folder : folders) {
    const std::string path = folder + "/" + moduleName + ".sem";
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
      return path;
    }
  }
  return folders.front() + "/" + moduleName + ".sem";
}

}  // namespace nalto::host
