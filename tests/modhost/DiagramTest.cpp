// The pictures' parts that the browser tests cannot see: a diagram's window, the times written
// in its header and hints, the MIDI lane's rows, and the rack picture's boxes and wires. How the
// pictures lay out in a browser is tested in tests/guide/test_diagrams.py.
#include <gtest/gtest.h>

#include <regex>

#include "DiagramSketches.h"
#include "PatchFile.h"
#include "RackPatch.h"
#include "RackPicture.h"
#include "Rendered.h"
#include "StreamSketch.h"
#include "TimeAxis.h"
#include "TimingDiagram.h"

namespace nalto::modhost {
namespace {

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

TEST(Diagram, ASketchOfAWindowLeavesOutTheSamplesAroundIt) {
  StreamSketch sketch(100, 200, 10);
  for (int64_t clock = 0; clock < 300; ++clock)
    sketch.add(clock, clock >= 100 && clock < 200 ? 0.5f : 9.0f);
  EXPECT_TRUE(sketch.constant());
  EXPECT_EQ(sketch.firstValue(), 0.5f);
  EXPECT_EQ(sketch.highest(), 0.5);
  for (const StreamSketch::Column& column : sketch.columns()) EXPECT_EQ(column.high, 0.5);
}

TEST(Diagram, TimesAreWrittenAsPeopleReadThemAndAsTheCommandLineTakesThem) {
  struct Case {
    int64_t samples;
    std::string duration;
    std::string patchTime;
  };
  const Case cases[] = {
      {0, "0 samples (0 ms)", "0s"},
      {1, "1 sample (0.02083 ms)", "1smp"},
      {300, "300 samples (6.25 ms)", "6.25ms"},
      {24000, "24000 samples (500 ms)", "0.5s"},
      {576000, "12 s (576000 samples)", "12s"},
      {172800000, "3600 s (172800000 samples)", "3600s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationText(c.samples, 48000.0), c.duration);
    EXPECT_EQ(patchTimeText(c.samples, 48000.0), c.patchTime);
  }
  EXPECT_EQ(patchTimeText(1, 44100.0), "1smp");
  EXPECT_EQ(patchTimeText(4410, 44100.0), "0.1s");
  EXPECT_EQ(patchTimeText(441, 44100.0), "0.01s");
  EXPECT_EQ(patchTimeText(100, 44100.0), "100smp");
  EXPECT_EQ(patchTimeText(4411, 44100.0), "4411smp");
}

// The timing diagram of a patch, as modhost render draws it.
std::string diagramOf(const std::string& library, const std::string& patchText) {
  const ModuleSummary module = moduleAt(library);
  const Patch patch = parsePatch(nlohmann::json::parse(patchText), module);
  DiagramSketches sketches(patch.shownFrom, patch.shownEnd());
  return timingDiagramSvg(render(module, patch, {&sketches}), sketches);
}

TEST(Diagram, AShortRenderSaysItsLengthInSamplesAndMilliseconds) {
  const std::string svg = diagramOf(NALTO_PACER_LIBRARY, R"({"length": 300})");
  EXPECT_NE(svg.find("blocks of 512, 300 samples (6.25 ms)"), std::string::npos);
  EXPECT_NE(svg.find(">milliseconds<"), std::string::npos);
  EXPECT_NE(svg.find(">6 ms<"), std::string::npos);
}

TEST(Diagram, AMidiLaneHasARowForEachKeyThatSoundsAndNoOther) {
  const std::string svg = diagramOf(NALTO_ARPLINE_LIBRARY, R"({"length": 4800,
      "midi": [{"at": 10, "noteOn": 60}, {"at": 20, "noteOn": 67}, {"at": 30, "noteOn": 84},
               {"at": 4000, "noteOff": 67}]})");
  // Row names stand right-aligned left of the plot: MIDI In's, then MIDI Out's, where Arpline,
  // off, passes the keys on.
  EXPECT_EQ(matches(svg, R"re(text-anchor="end">([A-G]#?-?[0-9])<)re"),
            (std::vector<std::string>{"C6", "G4", "C4", "C6", "G4", "C4"}));
}

TEST(Diagram, ARackPictureDrawsEachInstanceWithItsPinsAndEachWire) {
  const Rack rack = parseRack(nlohmann::json::parse(R"({"length": 100,
      "rack": [{"name": "clock", "module": "Nalto Pacer"},
               {"name": "steps", "module": "Nalto Stepgate"},
               {"name": "arp", "module": "Nalto Arpline"}],
      "wires": [{"from": ["clock", "Pulse Out"], "to": ["steps", "Input"]},
                {"from": ["steps", "Output"], "to": ["arp", "Gate"]}]})"),
                              "");
  const std::string svg = rackPictureSvg(rack);
  EXPECT_EQ(matches(svg, R"re(font-size="16" fill="#222" font-weight="bold">([^<]+)<)re"),
            (std::vector<std::string>{"clock", "steps", "arp"}));
  EXPECT_EQ(matches(svg, R"re(<path d="M[^"]+"[^>]*><title>([^<]+)<)re"),
            (std::vector<std::string>{"clock · Pulse Out → steps · Input",
                                      "steps · Output → arp · Gate"}));
  // Every pin of every module has its name and its port; four ports are wired.
  size_t pins = 0;
  for (const RackInstance& instance : rack.instances) {
    pins += instance.module.pins.size();
    for (const PinSummary& pin : instance.module.pins)
      EXPECT_NE(svg.find(">" + pin.name + "<"), std::string::npos) << pin.name;
  }
  EXPECT_EQ(matches(svg, R"re((<circle))re").size(), pins);
  EXPECT_EQ(matches(svg, R"re(<circle[^>]*fill="(#[0-9a-f]+)")re").size(), 4u);
  // The boxes stand in three columns, one per step along the wires.
  EXPECT_EQ(matches(svg, R"re(<g class="boxed"><rect x="([0-9.]+)")re").size(), 3u);
  const auto lefts = matches(svg, R"re(<g class="boxed"><rect x="([0-9.]+)")re");
  EXPECT_LT(std::stod(lefts[0]), std::stod(lefts[1]));
  EXPECT_LT(std::stod(lefts[1]), std::stod(lefts[2]));
}

}  // namespace
}  // namespace nalto::modhost
