// What a render leaves on disk and in memory: midi-out.mid plays cleanly to its end, and a long
// render keeps no samples, so that its memory does not grow with its length.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "MidiFile.h"
#include "RecordingCsv.h"
#include "Rendered.h"

namespace nalto::modhost {
namespace {

using Bytes = std::vector<uint8_t>;

// The note messages of a format-0 file as (status, key, velocity), in file order; every
// message the writer makes carries its status byte.
std::vector<std::array<int32_t, 3>> notesOf(const Bytes& file) {
  std::vector<std::array<int32_t, 3>> notes;
  for (size_t at = 22; at < file.size();) {
    while (file[at] & 0x80) ++at;  // delta time
    ++at;
    if (file[at] == 0xFF) {
      at += 3 + file[at + 2];  // meta event: type and a one-byte length here
      continue;
    }
    notes.push_back({file[at], file[at + 1], file[at + 2]});
    at += 3;
  }
  return notes;
}

TEST(RenderOutput, MidiFileEndsEveryNoteStillSoundingAtTheEnd) {
  // Keys held and the gate high at the end: Arpline's last note is still sounding.
  const Rendered rendered = renderPatch(NALTO_ARPLINE_LIBRARY, R"({"length": 1000,
      "lists": {"On/Off": "On"}, "streams": {"Gate": {"edges": {"at": [100, 300, 500]}}},
      "midi": [{"at": 10, "noteOn": 60}, {"at": 20, "noteOn": 64}]})");
  const std::string path = testing::TempDir() + "/midi-out.mid";
  writeMidiFile(rendered.recording, rendered.recording.midiOutPin(), 120.0, 480, path);
  std::ifstream file(path, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::map<int32_t, int32_t> sounding;
  int32_t played = 0;
  for (const auto& [status, key, velocity] : notesOf(bytes)) {
    ASSERT_EQ(status, 0x90);
    sounding[key] += velocity > 0 ? 1 : -1;
    played += velocity > 0;
  }
  EXPECT_EQ(played, 2);
  for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "key " << key;
}

TEST(RenderOutput, EndsNotesPerChannelAndKeyAtTheGivenClock) {
  const std::vector<std::pair<int64_t, int32_t>> sent = {
      {5, 0x643C90}, {6, 0x643C91}, {7, 0x3C90}, {8, 0x644090}, {9, 0x644090}};
  const std::vector<std::pair<int64_t, int32_t>> expected = {
      {5, 0x643C90}, {6, 0x643C91}, {7, 0x3C90},  {8, 0x644090},
      {9, 0x644090}, {50, 0x3C91},  {50, 0x4090}, {50, 0x4090}};
  EXPECT_EQ(withNotesEnded(sent, 50), expected);
}

#ifdef __linux__
int64_t peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

TEST(RenderOutput, ALongRenderKeepsNoSamples) {
  // Two minutes of four outputs at 48000 Hz are 88 MiB of samples; nothing may hold them.
  const ModuleSummary pacer = moduleAt(NALTO_PACER_LIBRARY);
  const Patch patch = parsePatch(nlohmann::json::parse(R"({"length": "120s", "blockSize": 512,
      "host": {"tempo": 120, "transport": true}})"),
                                 pacer);
  const int64_t before = peakResidentKilobytes();
  OutputChangesCsv changes(pacer, patch.sampleRate, testing::TempDir() + "/changes.csv");
  const Recording recording = render(pacer, patch, {&changes});
  changes.close();
  EXPECT_LT(peakResidentKilobytes() - before, 32 * 1024);
  EXPECT_EQ(recording.length(), 5760000);
}
#endif

}  // namespace
}  // namespace nalto::modhost
