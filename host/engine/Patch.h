// A render session read from a JSON patch file: the module, sample rate, block size and how calls
// split each block, length, list values, stream inputs, MIDI in, the host's tempo, song position
// and transport, and pin statuses, all placed in time by sample clock. Times in the file are
// sample counts or texts such as "1.5s" and "250ms".
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ModuleInputs.h"
#include "ModuleSummary.h"

namespace nalto::modhost {

// How the host splits each block into process calls: one call per block, sizes taken in turn, or
// seeded random sizes. A call never reaches past its block's end; the turn of sizes carries on
// into the next block.
struct CallPlan {
  std::vector<int32_t> sizes;  // empty and not random: one call per block
  bool random = false;
  int32_t randomLowest = 1;
  int32_t randomHighest = 1024;
  uint32_t seed = 1;

  bool wholeBlocks() const { return sizes.empty() && !random; }
};

// A change of the host's time information; unset fields keep their values.
struct TimedHostChange {
  int64_t clock;
  std::optional<double> tempo;
  std::optional<bool> running;
  std::optional<double> songPosition;
};

struct Patch {
  std::string module;  // a module name or library path; empty when the patch names none
  std::string title;
  double sampleRate = 48000.0;
  int64_t length = 48000;
  int32_t blockSize = 512;  // every block is this long
  CallPlan calls;
  ModuleInputs inputs;
  std::vector<TimedHostChange> host;
  double midiFileTempo = 120.0;
  int32_t midiFilePpq = 480;
  bool csvChangesOnly = false;
  bool hostTimeGiven = false;  // the patch says something about tempo or transport
  // The stretch [shownFrom, shownEnd()) that the timing diagram shows, and with windowedCsv the
  // CSV files hold; the command line sets it, the whole render unless it does.
  int64_t shownFrom = 0;
  int64_t shownTo = 0;  // 0: to the end
  bool windowedCsv = false;
  int64_t shownEnd() const { return shownTo > 0 ? shownTo : length; }
};

// Reads a patch for the module; throws std::runtime_error naming what is wrong.
Patch parsePatch(const nlohmann::json& json, const ModuleSummary& module);

}  // namespace nalto::modhost
