/*
 * Keeps a render from mixing with earlier output. The constructor checks that the target holds
 * only render files, clears leftover work folders and makes a fresh hidden staging folder beside
 * it; files are written there through file(). commit moves any earlier target aside, swaps the
 * staging folder in and moves the earlier one back if that fails; without commit the destructor
 * deletes the staging folder.
 */
#include "OutputFolder.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace nalto::modhost {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Absolute and normalized with a trailing separator dropped, so "out/" and "out" give the same
// target and its filename is the folder's own name.
fs::path normalTarget(const fs::path& given) {
  fs::path target = fs::absolute(given).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  return target;
}

void expectRenderOutput(const fs::path& target) {
  std::error_code error;
  if (!fs::exists(target, error)) return;
  if (!fs::is_directory(target, error)) fail(target.string() + " exists and is not a folder");
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
    const std::string name = entry.path().filename().string();
    const auto& known = OutputFolder::renderFiles();
    if (!entry.is_regular_file() || std::find(known.begin(), known.end(), name) == known.end())
      fail(target.string() + " holds \"" + name +
           "\", which no render writes; give a new or empty folder, or one of an earlier render");
  }
}

}  // namespace

const std::vector<std::string>& OutputFolder::renderFiles() {
  static const std::vector<std::string> files = {"outputs.csv",  "output-changes.csv", "events.csv",
                                                 "midi-out.mid", "timing.svg",         "rack.svg",
                                                 "audio.wav",    "audio.ogg"};
  return files;
}

OutputFolder::OutputFolder(const fs::path& target) : target_(normalTarget(target)) {
  expectRenderOutput(target_);
  std::error_code error;
  fs::create_directories(target_.parent_path(), error);
  if (error) fail("cannot make " + target_.parent_path().string() + ": " + error.message());
  // Leftovers are removed before the new staging folder is made, so the new one is never among
  // them.
  removeLeftovers();
  // Staging names run .<target>.rendering-1, -2 and on up to 1000; create_directory answers false
  // for a name that already exists, so the loop tries the next.
  for (int attempt = 1; attempt <= 1000 && staging_.empty(); ++attempt) {
    const fs::path candidate = sibling("rendering-" + std::to_string(attempt));
    if (fs::create_directory(candidate, error)) staging_ = candidate;
    if (error) fail("cannot make a folder beside " + target_.string() + ": " + error.message());
  }
  if (staging_.empty()) fail("no fresh folder can be made beside " + target_.string());
}

OutputFolder::~OutputFolder() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

void OutputFolder::removeLeftovers() {
  const std::string prefix = "." + target_.filename().string() + ".rendering-";
  std::vector<fs::path> leftovers;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(target_.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    // Only folders named .<target>.rendering- followed by one or more digits count, so other
    // hidden siblings stay.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    if (entry.is_directory(error)) leftovers.push_back(entry.path());
  }
  for (const fs::path& leftover : leftovers) {
    fs::remove_all(leftover, error);
    if (!error) removed_.push_back(leftover.string());
  }
}

fs::path OutputFolder::sibling(const std::string& label) const {
  return target_.parent_path() / ("." + target_.filename().string() + "." + label);
}

void OutputFolder::commit() {
  std::error_code error;
  fs::path earlier;
  if (fs::exists(target_, error)) {
    // The first unused .<target>.earlier-N name, N up to 1000, receives the current target.
    for (int attempt = 1; attempt <= 1000 && earlier.empty(); ++attempt)
      if (!fs::exists(sibling("earlier-" + std::to_string(attempt)), error))
        earlier = sibling("earlier-" + std::to_string(attempt));
    fs::rename(target_, earlier, error);
    if (error) fail("cannot move " + target_.string() + " aside: " + error.message());
  }
  fs::rename(staging_, target_, error);
  if (error) {
    const std::string reason = error.message();
    // If the staging folder cannot be moved in, the earlier output is moved back so the target is
    // not left missing; the first failure's reason is kept for the message.
    if (!earlier.empty()) fs::rename(earlier, target_, error);
    fail("cannot move the render into " + target_.string() + ": " + reason);
  }
  // Marked committed before the earlier output is removed, so the destructor leaves the moved
  // staging path alone; failing to remove the earlier folder is ignored.
  committed_ = true;
  if (!earlier.empty()) fs::remove_all(earlier, error);
}

}  // namespace nalto::modhost
