// libFuzzer entry for the patch reader, the door through which the playground takes patch files
// a musician downloads: each input is a patch's text. It is read and checked (a rack or a single
// module, and its "listen"), and what is read is played for a few blocks with its sound; the only
// way out of a bad patch is a message (an exception), never a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "Listen.h"
#include "LiveSound.h"
#include "PatchText.h"
#include "RackPatch.h"
#include "RackRenderer.h"
#include "nalto/host/ModuleLibrary.h"

namespace {

using namespace nalto::modhost;

constexpr int64_t kLongestPlay = 8192;  // samples of each patch that are played

// The project's modules by name, from the build's module folders, each read once.
class ProjectModules : public ModuleFinder {
 public:
  std::optional<ModuleSummary> find(const std::string& module, const std::string&,
                                    std::string& problem) const override {
    const auto known = found_.find(module);
    if (known != found_.end()) {
      if (!known->second) problem = "no module \"" + module + "\"";
      return known->second;
    }
    std::optional<ModuleSummary> summary;
    if (module.rfind("Nalto ", 0) == 0 && module.find_first_of("/\\.") == std::string::npos)
      summary = readModuleSummary(
          std::make_shared<const nalto::host::ModuleLibrary>(nalto::host::modulePath(module)),
          problem);
    if (!summary) problem = "no module \"" + module + "\"";
    return found_.emplace(module, summary).first->second;
  }

 private:
  mutable std::map<std::string, std::optional<ModuleSummary>> found_;
};

// Where each block's stream pins are.
class BlockPins : public StreamSink {
 public:
  void write(int64_t, int32_t, const std::map<int32_t, const float*>& pins) override {
    pins_ = &pins;
  }
  const std::map<int32_t, const float*>* pins_ = nullptr;
};

void play(Rack& rack, const std::vector<ListenSource>& sources) {
  rack.settings.length = std::min(rack.settings.length, kLongestPlay);
  BlockPins pins;
  RackPlayer player(rack, {&pins});
  Recordings recordings;
  for (size_t i = 0; i < rack.instances.size(); ++i)
    recordings.push_back(&player.recording(static_cast<int32_t>(i)));
  LiveSound sound(sources, rack.settings.sampleRate, rack.settings.blockSize);
  while (player.clock() < rack.settings.length) {
    const int64_t clock = player.clock();
    player.playBlock();
    sound.playBlock(clock, rack.settings.blockSize, *pins.pins_, recordings);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ProjectModules modules;
  try {
    const nlohmann::json root =
        parsePatchText(std::string(reinterpret_cast<const char*>(data), size), "patch");
    Rack rack = parsePatchAsRack(root, "", modules);
    const std::vector<ListenSource> sources = parseListen(root, rack);
    play(rack, sources);
  } catch (const std::exception& message) {
    if (*message.what() == '\0') __builtin_trap();  // a refusal always says why
  }
  return 0;
}
