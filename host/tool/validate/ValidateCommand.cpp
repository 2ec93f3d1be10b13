#include "ValidateCommand.h"

#include <iostream>
#include <random>

#include "IsolatedRun.h"
#include "LibraryFormat.h"
#include "ModuleLocation.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace nalto::modhost {

namespace {

// On Windows the validator ends itself once its report is out, as the Windows test programs do:
// under wine on qemu a process's normal end now and then never comes, and once every check has
// run there is nothing left to do (a whole library's report was seen complete, then the program
// stalled until its time limit).
int ended(int code) {
  std::cout << std::flush;
  std::cerr << std::flush;
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
  return code;
}

// The checks' own process, started by the validator on Windows: it runs the checks named, one
// after the other, and writes their results, then ends at once (`ended`).
[[noreturn]] void runAsCheckProcess(const ValidateCommand& validate) {
  const CheckContext context{validate.modules.front(), validate.options.seed,
                             validate.options.timeoutSeconds};
  const bool written = runChecksInChild(validate.options.only, context, validate.resultsFile);
  std::exit(ended(written ? 0 : 2));
}

int refused(const std::string& why) {
  std::cerr << "modhost: " << why << "\n";
  return 2;
}

}  // namespace

void addValidateCommand(CLI::App& app, ValidateCommand& validate) {
  validate.options.seed = std::random_device{}();
  CLI::App* command =
      app.add_subcommand("validate", "checks that modules keep the host's contract");
  command->add_option("MODULE", validate.modules, "library paths or module names")->required();
  command->add_flag("--json", validate.json, "print JSON");
  command->add_option("--seed", validate.options.seed,
                      "seed of every random choice, to replay a run");
  command->add_flag("--only-failed", validate.onlyFailed, "report failed checks only");
  command->add_option("--check", validate.options.only, "run only this check (repeatable)");
  command->add_option("--timeout", validate.options.timeoutSeconds, "seconds a check may take");
  command->add_flag("--in-process", validate.inProcess,
                    "run checks inside modhost itself (for debugging; a crash ends the run)");
  // How the validator starts the checks' own process on Windows; no group keeps it out of --help.
  command->add_option("--results-file", validate.resultsFile)->group("");
  validate.command = command;
}

int runValidateCommand(ValidateCommand& validate) {
  ValidationOptions& options = validate.options;
  options.isolate = !validate.inProcess;
  if (!(options.timeoutSeconds > 0))
    return refused(
        "--timeout takes the seconds a check may take, more than 0 (such as 120, the default)");
  const std::string unknown = unknownCheck(options.only);
  if (!unknown.empty()) return refused("no check is called \"" + unknown + "\"");
  if (!validate.resultsFile.empty()) {
    if (validate.options.only.empty() || validate.modules.size() != 1)
      return refused("--results-file runs the checks named (--check) on one library");
    runAsCheckProcess(validate);
  }
  std::vector<std::string> libraries;
  for (const std::string& module : validate.modules) {
    std::string problem;
    const std::string path = locateModule(module, problem);
    if (path.empty()) return refused(problem);
    libraries.push_back(path);
  }
  // A file that is no library of this platform fails every check for the same reason: say it once.
  for (const std::string& library : libraries) {
    const std::string refusal = libraryRefusal(library);
    if (!refusal.empty()) return refused(library + " " + refusal);
  }
  std::vector<ModuleReport> reports;
  for (const std::string& library : libraries) {
    reports.push_back(validateModule(library, options));
    if (!validate.json)
      std::cout << reportText({reports.back()}, validate.onlyFailed) << std::flush;
  }
  if (validate.json) std::cout << reportJson(reports, validate.onlyFailed).dump(2) << "\n";
  for (const ModuleReport& report : reports)
    if (!report.passed()) return ended(1);
  return ended(0);
}

}  // namespace nalto::modhost
