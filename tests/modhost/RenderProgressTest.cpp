// The progress line of a long render, with a clock the test moves: nothing off a terminal or in
// the first two seconds, then samples done, speed against real time and time left, redrawn in
// place and erased at the end.
#include <gtest/gtest.h>

#include <sstream>

#include "RenderProgress.h"

namespace nalto::modhost {
namespace {

struct ProgressFixture : testing::Test {
  std::ostringstream out;
  double now = 100.0;
};

TEST_F(ProgressFixture, ShowsNothingOffATerminal) {
  RenderProgress quiet(out, false, 480000, 48000.0, [this] { return now; });
  now += 5.0;
  quiet.update(96000);
  quiet.finish();
  EXPECT_EQ(out.str(), "");
}

TEST_F(ProgressFixture, ShowsALineOnceARenderHasTakenTwoSecondsAndErasesIt) {
  RenderProgress shown(out, true, 480000, 48000.0, [this] { return now; });
  now += 1.5;
  shown.update(48000);
  EXPECT_EQ(out.str(), "");  // a short render shows nothing
  now += 0.5;
  shown.update(96000);  // 2 s of audio in 2 s: real time, 8 s left
  const std::string line = "rendering: 96000 of 480000 samples (20 %), 1.0x real time, 8 s left";
  EXPECT_EQ(out.str(), "\r" + line);
  now += 0.1;
  shown.update(100000);
  EXPECT_EQ(out.str(), "\r" + line);  // redrawn a few times a second, not at every block
  now = 140.0;
  shown.update(192000);
  const std::string later =
      "rendering: 192000 of 480000 samples (40 %), 0.1x real time, "
      "1 min 00 s left";
  EXPECT_EQ(out.str(), "\r" + line + "\r" + later);
  out.str("");
  shown.finish();
  EXPECT_EQ(out.str(), "\r" + std::string(later.size(), ' ') + "\r");
}

}  // namespace
}  // namespace nalto::modhost
