// A render's output folder, filled in a fresh folder beside it and moved into place only when
// every file is complete: a failed render leaves the earlier output (or nothing), never a mix,
// and files of an earlier render that this one does not write do not stay behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nalto::modhost {

class OutputFolder {
 public:
  // The files a render may write; an existing target holding anything else is refused, so that
  // a mistyped folder is never replaced.
  static const std::vector<std::string>& renderFiles();

  // Throws std::runtime_error when the target is no folder, holds other files, or no fresh
  // folder can be made beside it.
  explicit OutputFolder(const std::filesystem::path& target);
  ~OutputFolder();  // removes the fresh folder unless it was moved into place
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  std::string file(const std::string& name) const { return (staging_ / name).string(); }
  // Work folders of earlier renders into the same target that never finished (the program was
  // killed), removed before this one began.
  const std::vector<std::string>& removedLeftovers() const { return removed_; }
  const std::filesystem::path& target() const { return target_; }
  // Moves the finished folder into the target's place, replacing an earlier render.
  void commit();

 private:
  std::filesystem::path sibling(const std::string& label) const;
  void removeLeftovers();

  std::filesystem::path target_;
  std::filesystem::path staging_;
  bool committed_ = false;
  std::vector<std::string> removed_;
};

}  // namespace nalto::modhost
