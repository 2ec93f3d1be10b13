// The page a timing diagram is drawn on: its geometry, its text sizes and colours, the window of
// the render it shows, and the parts that every lane shares (its label at the left, its frame).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "Interruption.h"

namespace nalto::modhost {

// The plot's width in pixel columns; a stream's sketch keeps one column each.
constexpr int32_t kDiagramColumns = 930;

constexpr double kPageWidth = 1200.0;
constexpr double kMargin = 20.0;
constexpr double kPlotLeft = 240.0;
constexpr double kPlotRight = kPlotLeft + kDiagramColumns;
constexpr double kLaneGap = 14.0;

// Text sizes. The user guide shows the page about 900 px wide, so kSmallText there is about 9 px.
constexpr double kTitleText = 22.0;
constexpr double kSubtitleText = 14.0;
constexpr double kSectionText = 17.0;
constexpr double kHeaderText = 14.0;
constexpr double kLaneNameText = 15.0;
constexpr double kLabelText = 13.0;
constexpr double kSmallText = 12.0;

constexpr const char* kInputColour = "#4d7a2a";
constexpr const char* kOutputColour = "#1f5fa8";
constexpr const char* kIdleColour = "#8a8a8a";

// The stretch [from, to) of the render that the page shows, over the plot's width.
class TimeWindow {
 public:
  TimeWindow(int64_t from, int64_t to) : from_(from), to_(to > from ? to : from + 1) {}
  int64_t from() const { return from_; }
  int64_t to() const { return to_; }
  int64_t length() const { return to_ - from_; }
  bool shows(int64_t clock) const { return clock >= from_ && clock < to_; }
  bool overlaps(int64_t from, int64_t to) const { return to > from_ && from < to_; }
  // The pixel column of a clock, held to the plot's edges for clocks outside the window.
  double x(int64_t clock) const;

 private:
  int64_t from_;
  int64_t to_;
};

class DiagramPage {
 public:
  explicit DiagramPage(TimeWindow window, bool summary = false)
      : window_(window), summary_(summary) {}

  const TimeWindow& window() const { return window_; }
  double x(int64_t clock) const { return window_.x(clock); }
  // Too much happens in the window to draw it mark by mark: lanes show each column's range and
  // marks are gathered.
  bool summary() const { return summary_; }
  // Every element drawn passes here, so a diagram of many marks stops soon after Ctrl-C or
  // SIGTERM (see Interruption.h).
  std::ostringstream& svg() {
    stopIfInterrupted();
    return body_;
  }
  std::string body() const { return body_.str(); }

  // A text at (x, y) of its baseline; `more` holds further attributes.
  void text(double x, double y, double size, const char* fill, const std::string& content,
            const std::string& more = "");
  // A lane's name and what it is, in the column left of the plot, shortened to leave
  // `reserved` pixels free before the plot (for the lane's scale).
  void laneLabel(const std::string& name, const std::string& detail, double top, double height,
                 const char* colour, double reserved = 6.0);
  void laneFrame(double top, double height);

  double y = 0.0;  // where the next lane starts

 private:
  TimeWindow window_;
  bool summary_;
  std::ostringstream body_;
};

}  // namespace nalto::modhost
