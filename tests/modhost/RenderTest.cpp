/*
 * Renders the clean test module through renderPatch and checks what the recording shows: every
 * output sample against its input, MIDI sent at the exact sample it was due, and the same results
 * whatever call sizes the host uses.
 */
#include <gtest/gtest.h>

#include <string>

#include "Rendered.h"

namespace nalto::modhost {
namespace {

using nlohmann::json;

const std::string kCleanModule = std::string(NALTO_TEST_MODULE_DIR) + "/Nalto Test Clean.sem";

// The clean test module: "Out" is "In" scaled by "Gain" (Half 0.5), each rise of "In" through
// 0.5 sends a note stamped with its sample, and "MIDI In" passes through at the event's clock.
Rendered renderClean(const std::string& calls) {
  // Pulses of period 400 starting at 100 rise at 100, 500, 900, 1300 and 1700, and each rise
  // should send one note; the key pressed at 1000 should come back out at 1000.
  return renderPatch(kCleanModule, R"({"sampleRate": 48000, "length": 2000,
      "blockSize": 512, "calls": )" + calls +
                                       R"(, "lists": {"Gain": "Half"},
      "streams": {"In": {"pulses": {"period": 400, "duty": 0.5, "start": 100}}},
      "midi": [{"at": 1000, "noteOn": 67, "velocity": 90}]})");
}

std::vector<std::pair<int64_t, int32_t>> midiSent(const Recording& recording) {
  std::vector<std::pair<int64_t, int32_t>> midi;
  for (const SentByModule& sent : recording.sent)
    if (sent.midi) midi.emplace_back(sent.clock, sent.value);
  return midi;
}

TEST(Render, RecordsInputsAndWhatTheModuleWroteSampleBySample) {
  const Rendered rendered = renderClean("[512]");
  const std::vector<float>& in = rendered.stream(0);
  const std::vector<float>& out = rendered.stream(3);
  ASSERT_EQ(out.size(), 2000u);
  // The first pulse rises at sample 100, so 99 is still low and 100 is high.
  EXPECT_EQ(in[99], 0.0f);
  EXPECT_EQ(in[100], 1.0f);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.5f * in[i]) << "sample " << i;
}

TEST(Render, DeliversEventsAtTheirSampleAndRecordsWhatWasSentWithItsClock) {
  const Recording recording = renderClean("[512]").recording;
  // The entry at 1000 is the patch's own note (key 67, velocity 90) passed through; the others are
  // the notes sent at each rise.
  const std::vector<std::pair<int64_t, int32_t>> expected = {{100, 0x644090},  {500, 0x644090},
                                                             {900, 0x644090},  {1000, 0x5A4390},
                                                             {1300, 0x644090}, {1700, 0x644090}};
  EXPECT_EQ(midiSent(recording), expected);
  ASSERT_EQ(recording.lists.size(), 1u);
  // The patch sets one list, "Gain", so exactly one list entry is recorded.
  EXPECT_EQ(recording.lists[0].value, 1);
}

TEST(Render, CallSizesDoNotChangeWhatAModuleWithoutBlockEffectsProduces) {
  const Rendered fixed = renderClean("[512]");
  // Fixed sizes that split blocks unevenly, and seeded random sizes from 1 to 700, must both match
  // the 512-sample render exactly.
  for (const char* sizes : {"[1, 7, 300]", R"({"random": {"min": 1, "max": 700, "seed": 5}})"}) {
    const Rendered other = renderClean(sizes);
    EXPECT_EQ(other.stream(3), fixed.stream(3)) << sizes;
    EXPECT_EQ(midiSent(other.recording), midiSent(fixed.recording)) << sizes;
  }
}

}  // namespace
}  // namespace nalto::modhost
