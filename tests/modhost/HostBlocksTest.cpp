// Nalto Pacer through the renderer: every block is full length, and the host's tempo, transport
// and song position are read for buffer index 0 of each block.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Rendered.h"

namespace nalto::modhost {
namespace {

Rendered renderPacer(const std::string& timing, const std::string& tempoChangeAt) {
  return renderPatch(NALTO_PACER_LIBRARY, R"({"sampleRate": 48000, "length": "2s", )" + timing +
                                              R"(, "host": {"tempo": [[0, 120], [)" +
                                              tempoChangeAt + R"(, 90]],
      "transport": [[0, true]], "songPosition": [[0, 0]]}})");
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::set<int64_t> changes(const std::vector<float>& samples) {
  std::set<int64_t> clocks;
  for (size_t i = 1; i < samples.size(); ++i)
    if (!sameBits(samples[i], samples[i - 1])) clocks.insert(static_cast<int64_t>(i));
  return clocks;
}

std::set<int64_t> statusesSent(const Recording& recording, int32_t pin) {
  std::set<int64_t> clocks;
  for (const SentByModule& sent : recording.sent)
    if (!sent.midi && sent.pin == pin && sent.clock > 0) clocks.insert(sent.clock);
  return clocks;
}

// The module reports every change of an output with a status at its sample; an output that
// changes anywhere else holds stale samples of an earlier block.
void expectNoStaleSamples(const Rendered& rendered) {
  const Recording& recording = rendered.recording;
  for (const auto& [pin, samples] : rendered.samples.streams)
    EXPECT_EQ(changes(samples), statusesSent(recording, pin)) << recording.pin(pin).name;
}

TEST(HostBlocks, ATempoChangeInsideABlockLeavesNoStaleSamples) {
  for (const char* timing :
       {R"("blockSize": 1024)", R"("blockSize": 64)", R"("blockSize": 1024, "calls": [100, 7])"}) {
    SCOPED_TRACE(timing);
    expectNoStaleSamples(renderPacer(timing, R"("1.01s")"));
  }
}

TEST(HostBlocks, ATempoChangeTakesEffectAtTheNextBlockStart) {
  const Rendered rendered = renderPacer(R"("blockSize": 1024)", R"("1.01s")");
  const Recording& recording = rendered.recording;
  ASSERT_EQ(recording.hostSpans.size(), 2u);
  EXPECT_EQ(recording.hostSpans[1].askedClock, 48480);
  EXPECT_EQ(recording.hostSpans[1].clock, 49152);                      // 48 blocks of 1024
  const std::set<int64_t> tempoChanges = changes(rendered.stream(2));  // "Tempo Out"
  ASSERT_EQ(tempoChanges.size(), 1u);
  EXPECT_GE(*tempoChanges.begin(), 49152);
}

TEST(HostBlocks, OutputsDoNotDependOnBlockOrCallSizes) {
  // A change on a block start shared by every size: the host reports the same time everywhere.
  const Rendered reference = renderPacer(R"("blockSize": 1024)", "49152");
  for (const char* timing : {R"("blockSize": 64)", R"("blockSize": 512, "calls": [1, 300])",
                             R"("blockSize": 1024, "calls": {"random": {"max": 900}})"}) {
    const Rendered other = renderPacer(timing, "49152");
    for (const auto& [pin, samples] : reference.samples.streams)
      EXPECT_EQ(other.stream(pin), samples) << timing << ", pin " << pin;
  }
}

TEST(HostBlocks, BlockSizesDifferOnlyFromWhereTheHostReportsAChange) {
  // Asked at 48480: blocks of 64 report it from 48512, blocks of 1024 from 49152.
  const Rendered small = renderPacer(R"("blockSize": 64)", R"("1.01s")");
  const Rendered large = renderPacer(R"("blockSize": 1024)", R"("1.01s")");
  for (const auto& [pin, samples] : large.samples.streams) {
    const std::vector<float>& other = small.stream(pin);
    const auto differ = std::mismatch(samples.begin(), samples.end(), other.begin()).first;
    EXPECT_GE(differ - samples.begin(), 48512) << "pin " << pin;
  }
}

}  // namespace
}  // namespace nalto::modhost
