// The sound of a render, played through the project's modules and read back from audio.wav: a
// note or click sounds from the sample of its event on (the voice's and the click's attack start
// there, and a sine starts at 0, so the first sample that is not 0 is the next), silence where
// nothing plays, the same bytes however the host splits its blocks, and bad "listen" entries
// refused with the file and the entry named.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "AudioFiles.h"
#include "ListenedStreams.h"
#include "LiveSound.h"
#include "MidiText.h"
#include "PatchFile.h"
#include "RackPatch.h"
#include "RackRenderer.h"
#include "Rendered.h"
#include "TakeEnd.h"

namespace nalto::modhost {
namespace {

using nlohmann::json;

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Heard {
  Recording recording;
  KeptSamples samples;
  std::vector<int16_t> frames;  // interleaved left, right
  std::string wav;
  std::string ogg;

  int32_t loudness(int64_t frame) const {
    const size_t at = 2 * static_cast<size_t>(frame);
    return std::max(std::abs(frames[at]), std::abs(frames[at + 1]));
  }
  // The first frame from `from` on that is not silent; -1 when all are.
  int64_t firstSound(int64_t from, int64_t to) const {
    for (int64_t frame = from; frame < to; ++frame)
      if (loudness(frame) != 0) return frame;
    return -1;
  }
  int32_t peak(int64_t from, int64_t to) const {
    int32_t peak = 0;
    for (int64_t frame = from; frame < to; ++frame) peak = std::max(peak, loudness(frame));
    return peak;
  }
  std::vector<int64_t> noteOns() const {
    std::vector<int64_t> clocks;
    for (const SentByModule& sent : recording.sent)
      if (sent.midi && isNoteOn(unpackMidi(sent.value))) clocks.push_back(sent.clock);
    return clocks;
  }
  std::vector<int64_t> risingEdges(int32_t pin) const {
    std::vector<int64_t> edges;
    float last = 0.0f;
    const std::vector<float>& stream = samples.streams.at(pin);
    for (size_t i = 0; i < stream.size(); ++i) {
      if (!(last > 0.0f) && stream[i] > 0.0f) edges.push_back(static_cast<int64_t>(i));
      last = stream[i];
    }
    return edges;
  }
};

// Renders the patch (its "listen" included) through the library as modhost render does, and
// reads its audio.wav back.
Heard hear(const std::string& library, const json& patch) {
  const ModuleSummary module = moduleAt(library);
  const Patch settings = parsePatch(patch, module);
  ListenedStreams listened(parseListen(patch, rackOfOne(module, settings)));
  Heard heard;
  heard.recording = render(module, settings, {&heard.samples, &listened});
  const std::vector<SoundEvent> events = listened.events({&heard.recording});
  const std::string wav = testing::TempDir() + "/heard.wav";
  const std::string ogg = testing::TempDir() + "/heard.ogg";
  writeAudioFiles({listened.sources(), events, settings.sampleRate, settings.length}, wav, ogg);
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  if (file == nullptr) throw std::runtime_error("audio.wav cannot be read: " + wav);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, static_cast<int>(settings.sampleRate));
  EXPECT_EQ(info.frames, settings.length);
  heard.frames.resize(2 * static_cast<size_t>(info.frames));
  sf_readf_short(file, heard.frames.data(), info.frames);
  sf_close(file);
  heard.wav = fileBytes(wav);
  heard.ogg = fileBytes(ogg);
  return heard;
}

// Arpline, Up, two keys held; the gate rises at 1000 and 9000 and falls at 4000 and 12000.
json arpeggio() {
  return json::parse(R"({"length": 16000, "blockSize": 256,
      "lists": {"On/Off": "On", "Mode": "Up"},
      "streams": {"Gate": {"edges": {"at": [1000, 4000, 9000, 12000]}}},
      "midi": [{"at": 10, "noteOn": 60, "velocity": 127}, {"at": 20, "noteOn": 64, "velocity": 40}],
      "listen": [{"notes": "MIDI Out"}]})");
}

// Arpline switched off passes its keys on as they come, velocities and all: a loud note from
// 1000 to 4000 and a soft one from 9000, the first's 80 ms release over well before.
TEST(Audio, NoteSoundsFromItsOwnSampleAsLoudAsItsVelocity) {
  const Heard heard = hear(NALTO_ARPLINE_LIBRARY, json::parse(R"({"length": 16000,
      "lists": {"On/Off": "Off"}, "listen": [{"notes": "MIDI Out"}],
      "midi": [{"at": 1000, "noteOn": 60, "velocity": 127}, {"at": 4000, "noteOff": 60},
               {"at": 9000, "noteOn": 64, "velocity": 40}]})"));
  const std::vector<int64_t> notes = heard.noteOns();
  ASSERT_EQ(notes.size(), 2u);
  for (int64_t note : notes) {
    const int64_t sound = heard.firstSound(note, note + 100);
    EXPECT_GE(sound, note);
    EXPECT_LE(sound, note + 2) << "note-on at " << note;
  }
  EXPECT_EQ(heard.firstSound(0, notes[0]), -1) << "sound before the first note";
  const int64_t released = 4000 + 48 * 80 + 10;  // the first note's end and release
  EXPECT_EQ(heard.firstSound(released, notes[1]), -1) << "sound between the notes";
  // Velocity 40 against 127: about a third as loud.
  const double ratio = static_cast<double>(heard.peak(notes[1], notes[1] + 2000)) /
                       heard.peak(notes[0], notes[0] + 2000);
  EXPECT_NEAR(ratio, 40.0 / 127.0, 0.05);
  EXPECT_EQ(heard.peak(0, 16000), 29195) << "the peak is normalised to -1 dBFS";
}

TEST(Audio, ClicksAtEachRisingEdgeAccentedOnTheBar) {
  // 120 bpm, four pulses a beat: a pulse every 6000 samples, the bar's first at 0 and 96000.
  const Heard heard = hear(NALTO_PACER_LIBRARY, json::parse(R"({"length": 110000,
      "host": {"tempo": 120}, "listen": [{"click": "Pulse Out", "accent": "Bar Start"}]})"));
  const std::vector<int64_t> edges = heard.risingEdges(0);
  ASSERT_EQ(edges.size(), 19u);
  const int64_t clickLength = 48 * 31 + 2;
  for (size_t i = 0; i < edges.size(); ++i) {
    const int64_t sound = heard.firstSound(edges[i], edges[i] + 100);
    EXPECT_GE(sound, edges[i]);
    EXPECT_LE(sound, edges[i] + 2) << "edge at " << edges[i];
    const int64_t next = i + 1 < edges.size() ? edges[i + 1] : 110000;
    EXPECT_EQ(heard.firstSound(edges[i] + clickLength, next), -1) << "after " << edges[i];
    const bool accented = edges[i] % 96000 == 0;
    const int32_t peak = heard.peak(edges[i], edges[i] + clickLength);
    EXPECT_EQ(peak == 29195, accented) << "click at " << edges[i] << ", peak " << peak;
  }
}

TEST(Audio, ToneTakesItsStreamsPitchWhileItsGateIsHigh) {
  // Step k is 0.1 k on "Output" while the input pulse is high (3000 of every 6000 samples):
  // note 48 + k, tenths per semitone; the 50 ms release ends before the next pulse.
  const Heard heard = hear(NALTO_STEPGATE_LIBRARY, json::parse(R"({"length": 24000,
      "streams": {"Input": {"pulses": {"period": 6000, "duty": 0.5}},
                  "1": 0.1, "2": 0.2, "3": 0.3, "4": 0.4},
      "listen": [{"pitch": "Output", "gate": "Output", "base": 48}]})"));
  for (int64_t step = 1; step <= 4; ++step) {
    const int64_t from = (step - 1) * 6000;
    EXPECT_EQ(heard.firstSound(from + 3000 + 48 * 50 + 10, from + 6000), -1) << "step " << step;
    // A sine with its octave crosses zero twice a period; count on the left channel.
    int32_t crossings = 0;
    for (int64_t frame = from + 500; frame < from + 2500; ++frame)
      crossings += (heard.frames[2 * frame] < 0) != (heard.frames[2 * frame + 2] < 0);
    const double expected = 440.0 * std::pow(2.0, (48.0 + step - 69.0) / 12.0);
    EXPECT_NEAR(crossings / 2.0 / (2000.0 / 48000.0), expected, expected * 0.05) << step;
  }
}

TEST(Audio, NothingToHearIsWrittenAsSilence) {
  json patch = arpeggio();
  patch.erase("midi");  // no keys held: no notes
  const Heard heard = hear(NALTO_ARPLINE_LIBRARY, patch);
  EXPECT_EQ(heard.firstSound(0, 16000), -1);
}

TEST(Audio, SameBytesAtEveryBlockSizeAndCallSplit) {
  const Heard first = hear(NALTO_ARPLINE_LIBRARY, arpeggio());
  const std::vector<json> plans = {
      {{"blockSize", 256}},
      {{"blockSize", 1}},
      {{"blockSize", 4096}},
      {{"blockSize", 512}, {"calls", {1, 7, 100}}},
      {{"blockSize", 300}, {"calls", {{"random", {{"min", 1}, {"max", 300}, {"seed", 9}}}}}}};
  for (const json& plan : plans) {
    json patch = arpeggio();
    patch.update(plan);
    const Heard again = hear(NALTO_ARPLINE_LIBRARY, patch);
    EXPECT_TRUE(again.wav == first.wav) << plan.dump();
    EXPECT_TRUE(again.ogg == first.ogg) << plan.dump();
  }
  EXPECT_GT(first.ogg.size(), 100u);
}

// Where a live host keeps each block's stream pins.
class BlockPins : public StreamSink {
 public:
  void write(int64_t, int32_t, const std::map<int32_t, const float*>& pins) override {
    pins_ = &pins;
  }
  const std::map<int32_t, const float*>* pins_ = nullptr;
};

// The rack played live, block by block, its sound made block by block as the playground makes
// it: the stereo frames before the take's end, and each source's loudest sample.
struct LiveTake {
  std::vector<float> frames;
  std::vector<float> levels;
};
LiveTake playLive(const Rack& rack, const std::vector<ListenSource>& sources) {
  BlockPins pins;
  RackPlayer player(rack, {&pins});
  Recordings recordings;
  for (size_t i = 0; i < rack.instances.size(); ++i)
    recordings.push_back(&player.recording(static_cast<int32_t>(i)));
  const int32_t block = rack.settings.blockSize;
  LiveSound sound(sources, rack.settings.sampleRate, block);
  sound.mix().measureLevels(true);
  LiveTake take;
  while (player.clock() < rack.settings.length) {
    const int64_t clock = player.clock();
    player.playBlock();
    sound.playBlock(clock, block, *pins.pins_, recordings);
    const auto frames = std::min<int64_t>(block, rack.settings.length - clock);
    take.frames.insert(take.frames.end(), sound.stereo(), sound.stereo() + 2 * frames);
  }
  take.levels = sound.mix().levels();
  return take;
}

TEST(Audio, ATakeEndsFadedToSilenceWhateverStillSounds) {
  const Heard heard = hear(NALTO_STEPGATE_LIBRARY, json::parse(R"({"length": 24000,
      "streams": {"Input": 1, "1": 0.5}, "listen": [{"pitch": "Output", "base": 60}]})"));
  EXPECT_GT(heard.peak(12000, 13000), 20000);
  EXPECT_EQ(heard.loudness(23999), 0);
  // 20 ms at 48000 Hz: 960 frames, falling straight to 0.
  EXPECT_GT(heard.peak(23000 - 960, 23040), 20000);
  EXPECT_LT(heard.peak(23904, 24000), heard.peak(23040, 23136) / 5);
}

TEST(Audio, PlayedBlockByBlockALiveHostHearsTheRendersSound) {
  // What the playground plays: the same mix, fed one block at a time, then the same end.
  json patch = arpeggio();
  patch["blockSize"] = 128;
  const Heard heard = hear(NALTO_ARPLINE_LIBRARY, patch);
  const ModuleSummary module = moduleAt(NALTO_ARPLINE_LIBRARY);
  const Rack rack = rackOfOne(module, parsePatch(patch, module));
  LiveTake take = playLive(rack, parseListen(patch, rack));
  const int64_t length = rack.settings.length;
  fadeTakeEnd(take.frames.data(), static_cast<int32_t>(length), 0, length,
              rack.settings.sampleRate);
  float peak = 0.0f;
  for (float sample : take.frames) peak = std::max(peak, std::fabs(sample));
  const float gain = takeGain(peak);
  ASSERT_EQ(take.frames.size(), heard.frames.size());
  int32_t worst = 0;
  for (size_t i = 0; i < take.frames.size(); ++i)
    worst = std::max(worst,
                     std::abs(static_cast<int32_t>(std::lrintf(take.frames[i] * gain * 32767.0f)) -
                              heard.frames[i]));
  EXPECT_LE(worst, 1);
  EXPECT_GT(heard.peak(0, static_cast<int64_t>(length)), 20000);
}

TEST(Audio, WithoutListenAChordsArpeggioSoundsAboveItsClock) {
  // Pacer's sixteenths clock Arpline, a chord held; nothing says what to hear.
  const Rack rack = parseRack(json::parse(R"({"length": "2s", "blockSize": 128,
      "host": {"tempo": 120, "transport": true},
      "rack": [{"name": "clock", "module": "Nalto Pacer"},
               {"name": "arp", "module": "Nalto Arpline", "lists": {"On/Off": "On"},
                "midi": [{"at": 0, "noteOn": 60}, {"at": 0, "noteOn": 64},
                         {"at": 0, "noteOn": 67}]}],
      "wires": [{"from": ["clock", "Pulse Out"], "to": ["arp", "Gate"]}]})"),
                              "");
  const std::vector<ListenSource> sources = defaultListen(rack);
  const LiveTake take = playLive(rack, sources);
  float notes = 0.0f;
  float loudestClick = 0.0f;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].kind == ListenKind::notes) notes = std::max(notes, take.levels[i]);
    if (sources[i].kind == ListenKind::click) loudestClick = std::max(loudestClick, take.levels[i]);
  }
  EXPECT_GT(loudestClick, 0.0f);
  EXPECT_GT(notes, 2.0f * loudestClick);
}

TEST(Audio, RefusesBadListenEntriesNamingFileAndEntry) {
  const std::string rackHead = R"({"rack": [{"name": "clock", "module": ")" +
                               std::string(NALTO_PACER_LIBRARY) + R"("}], "listen": )";
  struct Case {
    std::string patch;
    std::string said;
  };
  const std::vector<Case> cases = {
      {rackHead + R"([{"click": ["drum", "Pulse Out"]}]})",
       "listen[0].click[0]: the rack has no instance \"drum\""},
      {rackHead + R"([{"click": ["clock", "Pulse Outt"]}]})",
       "listen[0].click[1]: Nalto Pacer has no output \"Pulse Outt\""},
      {rackHead + R"([{"click": "Pulse Out"}]})",
       "listen[0].click: a rack's pin is [instance, pin], not a text"},
      {R"({"listen": [{"notes": "MIDI Out"}, {"click": "MIDI Out"}]})",
       "listen[1].click: \"MIDI Out\" is a MIDI pin; a click follows a stream output"},
      {R"({"listen": [{"notes": "Pulse Out"}]})",
       "listen[0].notes: \"Pulse Out\" is a stream pin; notes come from a MIDI output"},
      {R"({"listen": [{"click": "Gate"}]})",
       "listen[0].click: \"Gate\" is an input; only outputs are heard"},
      {R"({"listen": [{"pitch": "Pulse Out", "base": 128}]})",
       "listen[0].base: 128 is outside 0 to 127"},
      {R"({"listen": [{"pitch": "Pulse Out", "scale": "semitones"}]})",
       "listen[0].scale: \"semitones\" is neither \"tenth-per-semitone\" nor \"volt-per-octave\""},
      {R"({"listen": [{"pitch": "Pulse Out", "gate": "MIDI Out"}]})",
       "listen[0].gate: \"MIDI Out\" is a MIDI pin; a gate follows a stream output"},
      {R"({"listen": [{"click": "Pulse Out", "pitch": "Pulse Out"}]})",
       "listen[0]: names one output as \"notes\", \"click\" or \"pitch\""},
      {R"({"listen": [{"click": "Pulse Out", "pan": 2}]})", "listen[0].pan: 2 is outside -1 to 1"},
      {R"({"listen": [{"click": "Pulse Out", "gate": "Pulse Out"}]})",
       "listen[0]: unknown key \"gate\" (known here: click, accent, pan, level)"},
      {R"({"listen": {"click": "Pulse Out"}})", "listen: must be a list, not an object"},
  };
  const std::string path = testing::TempDir() + "/listen.json";
  for (const Case& c : cases) {
    std::ofstream(path) << c.patch;
    const bool rack = json::parse(c.patch).contains("rack");
    try {
      loadPatch(path, rack ? "" : NALTO_ARPLINE_LIBRARY);
      ADD_FAILURE() << "accepted: " << c.patch;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), path + ": " + c.said);
    }
  }
}

}  // namespace
}  // namespace nalto::modhost
