// Each check in a fork of the validator, its results sent back through a pipe. The fork shares a
// page with the validator where the stand-in host keeps which call into the module it is in
// (ModuleCallRecord), so a crash or a hang names the call. SIGINT and SIGTERM end the check's
// process with the validator, and a fork outlives no validator.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "IsolatedRun.h"
#include "nalto/host/ModuleCallRecord.h"

namespace nalto::modhost {

namespace {

// Bytes of the fork's error output kept once trimming starts.
constexpr size_t kStderrKept = 4000;

// The pid of the fork being waited on, or 0 when none. It is a sig_atomic_t because the signal
// handler reads it.
volatile sig_atomic_t runningChild = 0;

// Kills the fork, then restores the default action and raises the signal again, so the validator
// ends by the signal itself.
void endChildAndSelf(int signal) {
  if (runningChild > 0) kill(runningChild, SIGKILL);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void endChildrenOnStop() {
  // The static's initializer runs once, so the handlers are installed only on the first call.
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = endChildAndSelf;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
  }();
  (void)installed;
}

// Loops over partial writes and gives up on an error or a zero-byte write.
void writeAll(int descriptor, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

[[noreturn]] void runChild(const CheckGroup& group, const CheckContext& context, int resultPipe,
                           char* callRecord) {
  // The fork is killed if the validator dies, so it never outlives the validator.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The handlers inherited across fork are replaced by the default, so these signals end the child
  // directly.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // Points the host's call record at the page the parent reads after a crash or hang.
  host::ModuleCallRecord::keepIn(callRecord);
  writeAll(resultPipe, resultsText(runGuarded(group, context)));
  close(resultPipe);
  // _exit skips the atexit handlers and static destructors of the validator state copied by fork.
  _exit(0);
}

// Reads both pipes until they close or the time is up; false on timeout.
bool collect(int resultPipe, int errorPipe, int timeoutSeconds, std::string& result,
             std::string& errors) {
  // The deadline is fixed once, so repeated polls cannot stretch the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd pipes[2] = {{resultPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
  std::string* sinks[2] = {&result, &errors};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A failed poll, such as one interrupted by a signal, simply polls again; the deadline still
    // bounds the wait.
    if (poll(pipes, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe is marked -1; poll ignores negative descriptors, and so does this loop.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(pipes[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
        // Trims only after the text passes 16000 bytes, cutting back to the last 4000, so the trim
        // does not run on every chunk.
        if (i == 1 && errors.size() > 4 * kStderrKept) errors.erase(0, errors.size() - kStderrKept);
      } else {
        // A read of 0 (end of file) or an error counts that pipe as closed.
        pipes[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

// A page shared with the forks, for the call record.
class SharedRecord {
 public:
  // A shared anonymous mapping stays the same memory in the parent and every fork.
  SharedRecord()
      : memory_(mmap(nullptr, host::ModuleCallRecord::kRecordBytes, PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {}
  ~SharedRecord() {
    if (memory_ != MAP_FAILED) munmap(memory_, host::ModuleCallRecord::kRecordBytes);
  }
  SharedRecord(const SharedRecord&) = delete;
  SharedRecord& operator=(const SharedRecord&) = delete;

  char* memory() const { return memory_ == MAP_FAILED ? nullptr : static_cast<char*>(memory_); }
  std::string line() const {
    return memory() == nullptr ? std::string() : host::ModuleCallRecord::lineOf(memory());
  }
  void clear() {
    if (memory() != nullptr) std::memset(memory(), 0, host::ModuleCallRecord::kRecordBytes);
  }

 private:
  void* memory_;
};

std::vector<CheckResult> runForked(const CheckGroup& group, const CheckContext& context,
                                   SharedRecord& record) {
  const std::vector<std::string>& ids = group.ids;
  int resultPipe[2];
  int errorPipe[2];
  if (pipe(resultPipe) != 0 || pipe(errorPipe) != 0)
    return failedAll(ids, "cannot make a pipe for the check's process");
  // Cleared before each fork so a record left by the previous group cannot name this group's call.
  record.clear();
  const pid_t child = fork();
  if (child == 0) {
    close(resultPipe[0]);
    close(errorPipe[0]);
    // The fork's error output goes into the pipe, to be summarized if the fork fails.
    dup2(errorPipe[1], STDERR_FILENO);
    close(errorPipe[1]);
    runChild(group, context, resultPipe[1], record.memory());
  }
  // Set before waiting so that a SIGINT or SIGTERM arriving meanwhile kills this fork.
  runningChild = child;
  close(resultPipe[1]);
  close(errorPipe[1]);
  std::string text;
  std::string errors;
  const bool finished =
      child > 0 && collect(resultPipe[0], errorPipe[0], context.timeoutSeconds, text, errors);
  close(resultPipe[0]);
  close(errorPipe[0]);
  // A fork still running at the deadline is killed; waitpid below then reaps it either way.
  if (child > 0 && !finished) kill(child, SIGKILL);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  runningChild = 0;

  if (child < 0) return failedAll(ids, "cannot start a process for the check");
  if (!finished)
    return failedAll(ids, hangReason(record.line(), context.path, context.timeoutSeconds));
  // Any results text wins over the exit status.
  if (!text.empty()) return parsedResults(text);
  const std::string summary = errors.empty() ? "" : ": " + errorSummary(errors);
  if (WIFSIGNALED(status))
    return failedAll(ids, crashReason(record.line(), context.path,
                                      std::string(strsignal(WTERMSIG(status))) + " (signal " +
                                          std::to_string(WTERMSIG(status)) + ")" + summary));
  // A sanitizer ends the process with an exit code of its own after its report.
  const std::string ending =
      "the check's process ended with exit code " + std::to_string(WEXITSTATUS(status));
  // If the record says the process was inside a call, an exit code counts as a crash in that call.
  // Otherwise it is reported as an ending with no result.
  return failedAll(ids, record.line().rfind("in ", 0) == 0
                            ? crashReason(record.line(), context.path, ending + summary)
                            : ending + " and no result" + summary);
}

}  // namespace

std::vector<CheckResult> runIsolated(const std::vector<CheckGroup>& groups,
                                     const CheckContext& context) {
  // Installs the stop handlers once, before the first fork.
  endChildrenOnStop();
  // The one shared page is reused for every group and cleared before each fork.
  SharedRecord record;
  std::vector<CheckResult> results;
  for (const CheckGroup& group : groups)
    for (CheckResult& result : runForked(group, context, record)) results.push_back(result);
  return results;
}

}  // namespace nalto::modhost
