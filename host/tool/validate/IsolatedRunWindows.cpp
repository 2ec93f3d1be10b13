// Each check in a process of its own, on Windows: modhost starts itself again with the check's id,
// the seed and a file for the results on its command line, and waits for it within the time limit.
// The child's output and error output go to a file too, read once it has ended: no pipe to drain
// while waiting, so the validator needs no second thread.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "IsolatedRun.h"

namespace nalto::modhost {

namespace {

constexpr DWORD kFirstExceptionCode = 0xC0000000;

// A file in the system's folder for temporary files, removed with this object.
class TemporaryFile {
 public:
  TemporaryFile() {
    char folder[MAX_PATH] = "";
    char file[MAX_PATH] = "";
    if (GetTempPathA(sizeof folder, folder) != 0 && GetTempFileNameA(folder, "nal", 0, file) != 0)
      path_ = file;
  }
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream file(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote doubled.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

std::string childCommand(const std::string& id, const CheckContext& context,
                         const std::string& resultsFile) {
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  return quoted(self) + " validate --seed " + std::to_string(context.seed) + " --check " + id +
         " --results-file " + quoted(resultsFile) + " " + quoted(context.path);
}

struct ChildEnd {
  bool started = false;
  bool finished = false;  // false when it was ended at the time limit
  DWORD exitCode = 0;
  DWORD startError = 0;
};

ChildEnd runChild(std::string command, const std::string& outputFile, int timeoutSeconds) {
  ChildEnd end;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  end.started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process) != 0;
  end.startError = end.started ? 0 : GetLastError();
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (!end.started) return end;
  CloseHandle(process.hThread);
  const DWORD limit = static_cast<DWORD>(timeoutSeconds) * 1000;
  end.finished = WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0;
  if (!end.finished) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &end.exitCode);
  CloseHandle(process.hProcess);
  return end;
}

std::string hexadecimal(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

// Why a child gave no results: the crash line the host printed, else its exit code.
std::string endingOf(const ChildEnd& end, const std::string& output) {
  const std::string summary = errorSummary(output);
  const size_t crash = summary.find("crash: ");
  if (crash != std::string::npos) return "the module crashed: " + summary.substr(crash + 7);
  if (end.exitCode >= kFirstExceptionCode)
    return "the module crashed (exception " + hexadecimal(end.exitCode) + ")" +
           (summary.empty() ? "" : ": " + summary);
  return "the check's process ended with exit code " + std::to_string(end.exitCode) +
         " and no result" + (summary.empty() ? "" : ": " + summary);
}

}  // namespace

std::vector<CheckResult> runIsolated(const std::vector<std::string>& ids,
                                     const CheckContext& context,
                                     const std::function<std::vector<CheckResult>()>&,
                                     int timeoutSeconds) {
  const TemporaryFile results;
  const TemporaryFile output;
  if (results.path().empty() || output.path().empty())
    return failedAll(ids, "cannot make a file for the check's results");
  const ChildEnd end =
      runChild(childCommand(ids.front(), context, results.path()), output.path(), timeoutSeconds);
  if (!end.started)
    return failedAll(
        ids, "cannot start a process for the check (error " + std::to_string(end.startError) + ")");
  // A child that wrote its results and was then slow to end has still run its check.
  const std::string text = results.text();
  if (!text.empty()) {
    try {
      return parsedResults(text);
    } catch (const std::exception&) {
      // cut short as it was written: the ending below says why
    }
  }
  if (!end.finished)
    return failedAll(ids, "a call into the module did not return within " +
                              std::to_string(timeoutSeconds) + " s");
  return failedAll(ids, endingOf(end, output.text()));
}

}  // namespace nalto::modhost
