// `modhost validate`: its options and its run, the same on Linux and Windows.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Validator.h"

namespace nalto::modhost {

struct ValidateCommand {
  CLI::App* command = nullptr;
  std::vector<std::string> modules;
  ValidationOptions options;
  bool json = false;
  bool onlyFailed = false;
  bool inProcess = false;
  std::string resultsFile;  // set only in a check's own process on Windows
};

void addValidateCommand(CLI::App& app, ValidateCommand& validate);

// After parsing: the exit code (0 all pass, 1 a check fails, 2 the command is refused).
int runValidateCommand(ValidateCommand& validate);

}  // namespace nalto::modhost
