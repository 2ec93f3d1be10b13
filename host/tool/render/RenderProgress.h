// A progress line for a long render, on a terminal only: samples done, the speed against real
// time and the time left, shown once a render has taken about two seconds and redrawn in place a
// few times a second; erased when the render ends.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace nalto::modhost {

class RenderProgress {
 public:
  // `now` answers seconds of wall-clock time; `terminal` false shows nothing.
  RenderProgress(std::ostream& out, bool terminal, int64_t length, double sampleRate,
                 std::function<double()> now);
  ~RenderProgress() { finish(); }
  RenderProgress(const RenderProgress&) = delete;
  RenderProgress& operator=(const RenderProgress&) = delete;
  void update(int64_t samplesDone);
  void finish();  // erases the line, if one was shown

  // The line for `samplesDone` after `seconds` of work.
  std::string line(int64_t samplesDone, double seconds) const;

  static bool onTerminal();  // whether standard error is a terminal
  static double steadySeconds();

 private:
  std::ostream& out_;
  bool terminal_;
  int64_t length_;
  double sampleRate_;
  std::function<double()> now_;
  double started_;
  double lastShown_ = -1.0;
  size_t shownWidth_ = 0;
};

}  // namespace nalto::modhost
