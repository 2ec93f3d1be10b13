// libFuzzer entry for the patch reader, the door through which the playground takes patch files
// a musician downloads: each input is a patch's text. It is read and checked (a rack or a single
// module, and its "listen"), and what is read is played for a few blocks with its sound; the only
// way out of a bad patch is a message (an exception), never a crash, a sanitizer report or a hang.
// Besides libFuzzer's own mutations, one in three grows the patch where its bounds are: a text
// made long, lists nested deep, an entry of a list (a MIDI message, a point, an instance) copied
// many times.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <random>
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

// Where the value that starts at `from` ('[' or '{') ends, just past its closing bracket; npos when
// it does not close. Brackets inside texts are skipped.
size_t valueEnd(const std::string& text, size_t from) {
  int32_t depth = 0;
  bool inText = false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (inText) {
      if (c == '\\') ++i;
      else if (c == '"') inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string::npos;
}

// The position of a random occurrence of `c`, npos without one.
size_t anyOf(const std::string& text, char c, std::minstd_rand& random) {
  std::vector<size_t> found;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == c) found.push_back(i);
  return found.empty() ? std::string::npos : found[random() % found.size()];
}

// A text's content repeated to some thousands of bytes, often past the longest a text may be.
void lengthenText(std::string& text, size_t room, std::minstd_rand& random) {
  const size_t quote = anyOf(text, '"', random);
  if (quote == std::string::npos) return;
  const size_t grow = std::min<size_t>(room, 1 + random() % 6000);
  text.insert(quote + 1, std::string(grow, static_cast<char>('a' + random() % 26)));
}

// Lists nested hundreds deep as the first entry of the patch's object.
void nestDeep(std::string& text, size_t room, std::minstd_rand& random) {
  const size_t open = text.find('{');
  if (open == std::string::npos || room < 16) return;
  const size_t depth = std::min<size_t>((room - 8) / 2, 1 + random() % 400);
  text.insert(open + 1, "\"n\": " + std::string(depth, '[') + std::string(depth, ']') + ",");
}

// The first item of a random list copied until the list holds hundreds of items.
void repeatItem(std::string& text, size_t room, std::minstd_rand& random) {
  const size_t open = anyOf(text, '[', random);
  if (open == std::string::npos) return;
  size_t start = open + 1;
  while (start < text.size() && text[start] == ' ') ++start;
  if (start >= text.size() || (text[start] != '{' && text[start] != '[')) return;
  const size_t end = valueEnd(text, start);
  if (end == std::string::npos) return;
  const std::string item = "," + text.substr(start, end - start);
  const size_t copies = std::min<size_t>(room / item.size(), 1 + random() % 2000);
  std::string more;
  for (size_t i = 0; i < copies; ++i) more += item;
  text.insert(end, more);
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  const uint32_t choice = random() % 9;
  if (choice >= 3 || size >= maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t room = maxSize - size;
  if (choice == 0) lengthenText(text, room, random);
  if (choice == 1) nestDeep(text, room, random);
  if (choice == 2) repeatItem(text, room, random);
  if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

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
