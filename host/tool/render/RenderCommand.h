// modhost render: a patch file (one module's, or a rack's) read once and rendered into a folder.
#pragma once

#include <string>
#include <vector>

#include "RenderSound.h"

namespace nalto::modhost {

struct RenderOptions {
  std::vector<std::string> arguments;  // [MODULE] PATCH
  std::string folder;
  std::string csv;   // "samples", "changes", or empty for the patch's choice
  std::string from;  // the window the diagram shows, in the patch's forms of time
  std::string to;
  bool windowCsv = false;  // the CSV files hold only the window too
  bool force = false;      // write outputs.csv however large it gets
  bool verbose = false;    // say when each stage begins
  SoundChoice sound;
};

// Answers the program's exit status: 0 once every file is in place, 2 with a message on standard
// error when the patch, a module or a file is wrong, 128 + the signal when one stopped it.
int runRender(const RenderOptions& options);

}  // namespace nalto::modhost
