// Nalto Pacer through the renderer: every block is full length, and the host's tempo, transport
// and song position are read for buffer index 0 of each block.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Renderer.h"

namespace nalto::modhost {
namespace {

using nlohmann::json;

Recording renderPacer(const std::string& timing, const std::string& tempoChangeAt) {
  std::string error;
  const auto module = readModuleSummary(NALTO_PACER_LIBRARY, error);
  if (!module) throw std::runtime_error(error);
  const Patch patch =
      parsePatch(json::parse(R"({"sampleRate": 48000, "length": "2s", )" + timing +
                             R"(, "host": {"tempo": [[0, 120], [)" + tempoChangeAt + R"(, 90]],
      "transport": [[0, true]], "songPosition": [[0, 0]]}})"),
                 *module);
  return render(*module, patch);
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
void expectNoStaleSamples(const Recording& recording) {
  for (const auto& [pin, samples] : recording.streams)
    EXPECT_EQ(changes(samples), statusesSent(recording, pin)) << recording.pin(pin).name;
}

TEST(HostBlocks, ATempoChangeInsideABlockLeavesNoStaleSamples) {
  for (const char* timing :
       {R"("blockSize": 1024)", R"("blockSize": 64)", R"("blockSize": 1024, "calls": [100, 7])"}) {
    SCOPED_TRACE(timing);
    const Recording recording = renderPacer(timing, R"("1.01s")");
    expectNoStaleSamples(recording);
  }
}

TEST(HostBlocks, ATempoChangeTakesEffectAtTheNextBlockStart) {
  const Recording recording = renderPacer(R"("blockSize": 1024)", R"("1.01s")");
  ASSERT_EQ(recording.hostSpans.size(), 2u);
  EXPECT_EQ(recording.hostSpans[1].askedClock, 48480);
  EXPECT_EQ(recording.hostSpans[1].clock, 49152);                           // 48 blocks of 1024
  const std::set<int64_t> tempoChanges = changes(recording.streams.at(2));  // "Tempo Out"
  ASSERT_EQ(tempoChanges.size(), 1u);
  EXPECT_GE(*tempoChanges.begin(), 49152);
}

TEST(HostBlocks, OutputsDoNotDependOnBlockOrCallSizes) {
  // A change on a block start shared by every size: the host reports the same time everywhere.
  const Recording reference = renderPacer(R"("blockSize": 1024)", "49152");
  for (const char* timing : {R"("blockSize": 64)", R"("blockSize": 512, "calls": [1, 300])",
                             R"("blockSize": 1024, "calls": {"random": {"max": 900}})"}) {
    const Recording other = renderPacer(timing, "49152");
    for (const auto& [pin, samples] : reference.streams)
      EXPECT_EQ(other.streams.at(pin), samples) << timing << ", " << reference.pin(pin).name;
  }
}

TEST(HostBlocks, BlockSizesDifferOnlyFromWhereTheHostReportsAChange) {
  // Asked at 48480: blocks of 64 report it from 48512, blocks of 1024 from 49152.
  const Recording small = renderPacer(R"("blockSize": 64)", R"("1.01s")");
  const Recording large = renderPacer(R"("blockSize": 1024)", R"("1.01s")");
  for (const auto& [pin, samples] : large.streams) {
    const std::vector<float>& other = small.streams.at(pin);
    const auto differ = std::mismatch(samples.begin(), samples.end(), other.begin()).first;
    EXPECT_GE(differ - samples.begin(), 48512) << large.pin(pin).name;
  }
}

}  // namespace
}  // namespace nalto::modhost
