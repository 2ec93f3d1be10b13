// The checks of one library in as few processes as may be, on Windows: modhost starts itself
// again with every check's id, the seed, the time limit and a file for the results on its command
// line. That process runs the checks one after the other and writes a line as each begins and
// one with its results as it ends (`runChecksInChild`); the validator reads the file as it grows.
// A check that has not ended within the time limit of its beginning is ended with its process;
// after that or a crash, a new process goes on from the next check. Each process keeps its call
// record (ModuleCallRecord) in a file of its own, read once it has ended, to name the call that
// crashed or hung. Its output and error output go to a file too: no pipe to drain while waiting,
// so the validator needs no second thread. The processes belong to a job that ends them when
// the validator ends, by Ctrl+C too.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "IsolatedRun.h"
#include "nalto/host/ModuleCallRecord.h"

namespace nalto::modhost {

namespace {

constexpr DWORD kFirstExceptionCode = 0xC0000000;
constexpr DWORD kPollMilliseconds = 200;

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

std::string childCommand(const std::vector<CheckGroup>& groups, size_t first,
                         const CheckContext& context, const std::string& resultsFile) {
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = quoted(self) + " validate --seed " + std::to_string(context.seed) +
                        " --timeout " + std::to_string(context.timeoutSeconds);
  for (size_t g = first; g < groups.size(); ++g) command += " --check " + groups[g].ids.front();
  return command + " --results-file " + quoted(resultsFile) + " " + quoted(context.path);
}

// The job every check's process belongs to: closed when the validator ends, however it ends,
// which ends them too.
HANDLE checksJob() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    if (made == nullptr) return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return made;
  }();
  return job;
}

// Ctrl+C and the console's closing end the validator: its checks' processes first.
BOOL WINAPI endChecksOnStop(DWORD) {
  if (checksJob() != nullptr) TerminateJobObject(checksJob(), 1);
  ExitProcess(1);
}

class ChildProcess {
 public:
  // Starts `command` with its output into `outputFile` and its call record into `recordFile`.
  ChildProcess(std::string command, const std::string& outputFile, const std::string& recordFile) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output =
        CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // The child inherits the environment, with its own call record; the validator itself makes
    // no call into a module while it waits.
    SetEnvironmentVariableA("NALTO_CALL_RECORD", recordFile.c_str());
    const bool started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &process) != 0;
    startError_ = started ? 0 : GetLastError();
    SetEnvironmentVariableA("NALTO_CALL_RECORD", nullptr);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!started) return;
    if (checksJob() != nullptr) AssignProcessToJobObject(checksJob(), process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  ~ChildProcess() {
    if (process_ != nullptr) {
      end();
      CloseHandle(process_);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD startError() const { return startError_; }
  // True once the process has ended.
  bool waitFor(DWORD milliseconds) const {
    return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
  }
  void end() const {
    if (waitFor(0)) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }
  DWORD exitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD startError_ = 0;
};

std::string hexadecimal(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

// What ended a process that gave no results: the crash line the host printed, else its exit code.
std::string endingOf(DWORD exitCode, const std::string& output, bool& crashed) {
  const std::string summary = errorSummary(output);
  const size_t crash = summary.find("crash: ");
  crashed = crash != std::string::npos || exitCode >= kFirstExceptionCode;
  if (crash != std::string::npos) return summary.substr(crash + 7);
  if (exitCode >= kFirstExceptionCode)
    return "exception " + hexadecimal(exitCode) + (summary.empty() ? "" : ": " + summary);
  return "the check's process ended with exit code " + std::to_string(exitCode) + " and no result" +
         (summary.empty() ? "" : ": " + summary);
}

// The results file so far: the groups whose results line is complete.
struct Progress {
  size_t linesDone = 0;
  std::vector<std::vector<CheckResult>> groups;
};

Progress progressIn(const std::string& text) {
  Progress progress;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    ++progress.linesDone;
    const std::string line = text.substr(at, end - at);
    if (line.rfind("begin ", 0) == 0) continue;
    try {
      progress.groups.push_back(parsedResults(line));
    } catch (const std::exception&) {
      break;  // cut short as it was written: the process's ending says why
    }
  }
  return progress;
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::vector<CheckResult> runIsolated(const std::vector<CheckGroup>& groups,
                                     const CheckContext& context) {
  static const bool stopHandled = SetConsoleCtrlHandler(endChecksOnStop, TRUE) != 0;
  (void)stopHandled;
  std::vector<CheckResult> results;
  size_t next = 0;
  while (next < groups.size()) {
    const TemporaryFile resultsFile;
    const TemporaryFile output;
    const TemporaryFile record;
    if (resultsFile.path().empty() || output.path().empty() || record.path().empty()) {
      for (size_t g = next; g < groups.size(); ++g)
        for (CheckResult& r :
             failedAll(groups[g].ids, "cannot make a file for the checks' results"))
          results.push_back(r);
      break;
    }
    const ChildProcess child(childCommand(groups, next, context, resultsFile.path()), output.path(),
                             record.path());
    if (!child.started()) {
      for (size_t g = next; g < groups.size(); ++g)
        for (CheckResult& r :
             failedAll(groups[g].ids, "cannot start a process for the checks (error " +
                                          std::to_string(child.startError()) + ")"))
          results.push_back(r);
      break;
    }
    // Each line the process writes (a check begun or ended) starts the time limit again.
    size_t linesSeen = 0;
    auto deadline = Clock::now() + std::chrono::seconds(context.timeoutSeconds);
    bool ended = false;
    while (!(ended = child.waitFor(kPollMilliseconds))) {
      const size_t lines = progressIn(resultsFile.text()).linesDone;
      if (lines != linesSeen) {
        linesSeen = lines;
        deadline = Clock::now() + std::chrono::seconds(context.timeoutSeconds);
      } else if (Clock::now() > deadline) {
        break;
      }
    }
    child.end();
    const Progress progress = progressIn(resultsFile.text());
    for (const std::vector<CheckResult>& done : progress.groups)
      for (const CheckResult& r : done) results.push_back(r);
    next += progress.groups.size();
    if (next >= groups.size()) break;
    // The group in progress crashed or hung: it fails, and a new process goes on after it.
    const std::string callRecord = host::ModuleCallRecord::lineOf(record.text().c_str());
    std::string reason;
    if (!ended) {
      reason = hangReason(callRecord, context.path, context.timeoutSeconds);
    } else {
      bool crashed = false;
      const std::string ending = endingOf(child.exitCode(), output.text(), crashed);
      reason = crashed || callRecord.rfind("in ", 0) == 0
                   ? crashReason(callRecord, context.path, ending)
                   : ending;
    }
    for (CheckResult& r : failedAll(groups[next].ids, reason)) results.push_back(r);
    ++next;
  }
  return results;
}

}  // namespace nalto::modhost
