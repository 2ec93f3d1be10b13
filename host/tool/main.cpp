// modhost: the stand-in host as a command-line program. It loads any module library of the
// interface by path and reaches it only through its two exports.
//   modhost info MODULE [--json]
//   modhost render [MODULE] PATCH -o DIR [--from TIME] [--to TIME] [--window-csv]
//   modhost render RACKPATCH -o DIR [...]
//   modhost validate MODULE... [--json] [--seed N] [--only-failed]
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

#include "Interruption.h"
#include "ModuleInfo.h"
#include "ModuleSummary.h"
#include "PatchFile.h"
#include "RenderCommand.h"
#include "ValidateCommand.h"

namespace {

using namespace nalto::modhost;

// An exception while reading the summary, such as a malformed built-in pin note, takes the same
// path as a failed load. Either way the message goes to standard error with exit code 2. On
// success the exit code is 0, with JSON indented by two spaces or the text table.
int runInfo(const std::string& module, bool json) {
  std::string error;
  std::optional<ModuleSummary> summary;
  try {
    summary = readModuleSummary(libraryPath(module), error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!summary) {
    std::cerr << "modhost: " << error << "\n";
    return 2;
  }
  if (json)
    std::cout << summaryJson(*summary).dump(2) << "\n";
  else
    std::cout << summaryText(*summary);
  return 0;
}

}  // namespace

// Exit codes: 2 for a missing or wrongly given command line. Help and --version leave through
// app.exit. Otherwise the code comes from the command that ran.
int main(int argc, char** argv) {
  CLI::App app{"modhost: loads a module library and shows, renders or validates it", "modhost"};
  // Exactly one of info, render and validate must be given.
  app.require_subcommand(1);
  // NALTO_VERSION has to be a string literal for this concatenation to compile.
  app.set_version_flag("--version", "modhost " NALTO_VERSION);
  // Paths such as "/home/me/patch.json" are paths on every platform, not Windows-style options.
  app.allow_windows_style_options(false);

  std::string infoModule;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "name, identifier, about text and pin table");
  info->add_option("MODULE", infoModule, "library path, or a module name such as \"Nalto Pacer\"")
      ->required();
  info->add_flag("--json", infoJson, "print JSON");

  RenderOptions renderOptions;
  CLI::App* renderCommand =
      app.add_subcommand("render", "plays a patch file through a module, or a rack patch");
  renderCommand
      ->add_option("[MODULE] PATCH", renderOptions.arguments,
                   "library path or module name (or the patch's \"module\"), and the patch "
                   "file; a rack patch alone")
      ->required()
      ->expected(1, 2);
  renderCommand->add_option("-o,--output", renderOptions.folder, "folder for the results")
      ->required();
  renderCommand->add_flag("--no-audio", renderOptions.sound.none, "write no sound");
  renderCommand->add_flag("--ogg", renderOptions.sound.ogg,
                          "write audio.ogg too, the sound compressed (Ogg Vorbis)");
  renderCommand->add_flag("--audio", renderOptions.sound.anyLength,
                          "write the sound of a render longer than ten minutes too");
  // Only "samples" or "changes" pass the check; any other value is a parse error.
  renderCommand->add_option("--csv", renderOptions.csv, "outputs as every sample or only changes")
      ->check(CLI::IsMember({"samples", "changes"}));
  renderCommand->add_option("--from", renderOptions.from,
                            "the diagram shows the render from this time (samples, 1.5s, 250ms)");
  renderCommand->add_option("--to", renderOptions.to, "... up to this time");
  renderCommand->add_flag("--window-csv", renderOptions.windowCsv,
                          "the CSV files hold only --from to --to too");
  renderCommand->add_flag("--force", renderOptions.force,
                          "write outputs.csv even past 1 GB (every sample of a long render)");
  renderCommand->add_flag("-v,--verbose", renderOptions.verbose,
                          "say on standard error when each stage (reading, rendering, drawing, "
                          "writing) begins");

  ValidateCommand validate;
  // The validate subcommand and its options are added by addValidateCommand, which leaves the
  // subcommand in validate.command.
  addValidateCommand(app, validate);

  // With no arguments at all, the help is printed to standard error instead of a parse error.
  if (argc < 2) {
    std::cerr << app.help();
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& helpOrVersion) {
    return app.exit(helpOrVersion);
  } catch (const CLI::ParseError& error) {
    std::cerr << "modhost: " << error.what() << "\n" << app.help();
    return 2;
  }
  if (info->parsed()) return runInfo(infoModule, infoJson);
  if (renderCommand->parsed()) {
    // Interruption watching is started only for render, before it runs.
    watchInterruptions();
    return runRender(renderOptions);
  }
  if (validate.command->parsed()) return runValidateCommand(validate);
  // Reached only if no subcommand reports it was parsed.
  return 2;
}
