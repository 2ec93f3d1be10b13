// The bounds of a patch (PatchLimits.h): each is refused before anything plays, in one line that
// names the file, the entry and the bound; a patch just inside every bound is read.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "PatchFile.h"
#include "PatchLimits.h"

namespace nalto::modhost {
namespace {

// `count` copies of `item`, comma-separated.
std::string repeated(const std::string& item, size_t count) {
  // With one byte per item for its comma, repeated("{}", 3) gives "{},{},{}". A count of 0 gives
  // an empty text.
  std::string text;
  text.reserve(count * (item.size() + 1));
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + item;
  return text;
}

// Every step is one event, so the step count counts the events. For example, steps(2) gives
// {"streams": {"Reset": {"steps": [[0,0],[1,0]]}}}.
std::string steps(size_t points) {
  std::string text;
  for (size_t i = 0; i < points; ++i) text += (i == 0 ? "[" : ",[") + std::to_string(i) + ",0]";
  return R"({"streams": {"Reset": {"steps": [)" + text + "]}}}";
}

// The outer object is one level and the title holds depth - 1 nested lists. So nested(3) is
// {"title": [[]]}, nesting 3 deep, and depth must be 1 or more.
std::string nested(size_t depth) {
  return R"({"title": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// Each patch is built only when its case runs, so the 8 MB text exists one case at a time.
struct Case {
  const char* bound;
  std::function<std::string()> patch;  // for Nalto Stepgate
  std::string said;                    // after "<file>: "
};

TEST(Limits, EachBoundIsRefusedInOneLineThatSaysIt) {
  // The error names the innermost list that passes the bound. In nested(kMostNesting + 1) that
  // list sits below "title" after kMostNesting - 1 indices of [0].
  const std::string deepPath = "title" + [] {
    std::string path;
    for (size_t i = 0; i < kMostNesting - 1; ++i) path += "[0]";
    return path;
  }();
  // Each patch passes its bound by exactly one, except the file size case, which goes past it
  // through the quotes and braces around its text. An overlong key is named by its first 16 bytes
  // and an ellipsis.
  const std::vector<Case> cases = {
      {"file size",
       [] { return R"({"title": ")" + std::string(kMostPatchBytes, ' ') + "\"}"; },
       "more than 8000000 bytes; a patch is at most 8 MB"},
      {"a text", [] { return R"({"title": ")" + std::string(5000, 'x') + "\"}"; },
       "title: a text of 5000 bytes; a text holds at most 4096 bytes"},
      {"a key", [] { return "{\"" + std::string(4097, 'k') + "\": 1}"; },
       "kkkkkkkkkkkkkkkk…: a key of 4097 bytes; a text holds at most 4096 bytes"},
      {"nesting", [] { return nested(kMostNesting + 1); },
       deepPath + ": lists and objects nest 33 deep here; a patch nests them at most 32 deep"},
      {"events", [] { return steps(kMostEvents + 1); },
       "200001 events (list changes, MIDI, statuses, stream points and edges, host changes); a "
       "patch holds at most 200000"},
      {"instances",
       [] { return R"({"rack": [)" + repeated("{}", kMostInstances + 1) + "]}"; },
       "rack: 65 instances; a rack holds at most 64"},
      {"wires",
       [] {
         return R"({"rack": [{}], "wires": [)" + repeated("{}", kMostWires + 1) + "]}";
       },
       "wires: 1025 wires; a rack holds at most 1024"},
      {"listen", [] { return R"({"listen": [)" + repeated("{}", kMostListened + 1) + "]}"; },
       "listen: 65 entries; a render listens to at most 64 outputs"},
      {"length", [] { return R"({"length": 3000000000})"; },
       "length: a time past sample 2147418111 is beyond the host's 32-bit sample clock"},
  };
  // Each case rewrites the same file with trunc, so no tail of the 8 MB patch stays behind a
  // shorter one.
  const std::string path = testing::TempDir() + "/limits.json";
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.patch();
    // The rack patches name their own modules per instance, so they are loaded with no library.
    // The others are read as patches for Nalto Stepgate.
    const bool rack = std::string(c.bound) == "instances" || std::string(c.bound) == "wires";
    try {
      loadPatch(path, rack ? "" : NALTO_STEPGATE_LIBRARY);
      ADD_FAILURE() << c.bound << ": accepted";
    } catch (const std::runtime_error& error) {
      // Unlike a prefix check, this demands the whole message: the path, ": " and the bound's
      // text, on one line.
      EXPECT_EQ(std::string(error.what()), path + ": " + c.said) << c.bound;
    }
  }
}

TEST(Limits, APatchAtTheBoundsIsRead) {
  const std::string path = testing::TempDir() + "/at-limits.json";
  const std::string patch = steps(kMostEvents);
  // Dropping the last "}" of the steps patch lets the title join the same top-level object. Both
  // the event count and the title's bytes sit exactly at their bounds.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << patch.substr(0, patch.size() - 1) << R"(, "title": ")" << std::string(kMostTextBytes, 't')
      << "\"}";
  const LoadedPatch loaded = loadPatch(path, NALTO_STEPGATE_LIBRARY);
  // The only instance's inputs keep all kMostEvents steps, so the bound itself is allowed.
  EXPECT_EQ(loaded.rack.instances.front().inputs.eventCount(), kMostEvents);
  EXPECT_EQ(loaded.rack.settings.title.size(), kMostTextBytes);
}

}  // namespace
}  // namespace nalto::modhost
