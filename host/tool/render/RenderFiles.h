// A render into its output folder: the rack (a single module as a rack of one) played block by
// block, its outputs streaming to disk as the blocks complete, then its events, MIDI, pictures
// and sound written, and the folder moved into place once every file is complete. It stops at
// Ctrl-C or SIGTERM (see Interruption.h) and shows progress on a terminal.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "Rack.h"
#include "RenderSound.h"

namespace nalto::modhost {

struct RenderTarget {
  std::string folder;
  std::string patchPath;  // named in messages
  bool force = false;     // write outputs.csv however large it gets
  // Told as each stage begins: "rendering", "drawing", "writing".
  std::function<void(const char*)> stage = [](const char*) {};
};

// Throws std::runtime_error before anything is written when outputs.csv would pass 1 GB without
// `force`, and when a file cannot be written; RenderInterrupted when a signal stops it. `report`
// gets what each file holds.
void renderFiles(const Rack& rack, RenderSound& sound, const RenderTarget& target,
                 std::ostream& report);

}  // namespace nalto::modhost
