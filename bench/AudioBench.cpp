// What a render's sound costs: the three-module rack of examples/rack-all-three.json, as
// RackBench plays it (60 s at 48000 samples per second in blocks of 64), rendered with its
// outputs' changes written to CSV, alone, with its sound listened to and written as audio.wav
// (what every render does), and with the compressed copy too (audio.ogg, on request).
#include <cstdio>
#include <fstream>
#include <string>

#include "AudioFiles.h"
#include "Benchmarks.h"
#include "ListenedStreams.h"
#include "PatchFile.h"
#include "RackPatch.h"
#include "RackRenderer.h"
#include "RecordingCsv.h"

namespace nalto::bench {

namespace {

// 60 s at 48000 samples per second is 2,880,000 samples. It replaces the patch's own length and is
// the samples per iteration given to the report, so the printed cost per sample is the iteration's
// median time divided by it.
constexpr int64_t kSamples = 60 * 48000;

// The rack together with the listen sources parsed from the same patch, so the sources belong to
// this very rack.
struct ListenedRack {
  modhost::Rack rack;
  std::vector<modhost::ListenSource> sources;
};

// Parsed once, on the first call, and shared by all three benchmarks, so reading and parsing the
// JSON never fall inside a timed iteration; block size 64 matches RackBench.
const ListenedRack& minuteRack() {
  static const ListenedRack listened = [] {
    std::ifstream file(NALTO_EXAMPLES_DIR "/rack-all-three.json");
    nlohmann::json patch = nlohmann::json::parse(file);
    patch["length"] = kSamples;
    patch["blockSize"] = 64;
    ListenedRack made{modhost::parseRack(patch, NALTO_EXAMPLES_DIR), {}};
    // parseListen takes the built rack, so it runs only after parseRack has filled made.rack.
    made.sources = modhost::parseListen(patch, made.rack);
    return made;
  }();
  return listened;
}

// For example "audio.wav" becomes P_tmpdir + "/nalto-bench-audio.wav"; every iteration writes over
// the same files.
std::string scratch(const char* name) { return std::string(P_tmpdir) + "/nalto-bench-" + name; }

enum class Sound { none, wav, wavAndOgg };

// Each iteration makes a new CSV writer and listener, so no state carries from one iteration to
// the next, and making them is part of the timed cost.
void render(benchmark::State& state, Sound sound) {
  const bool withSound = sound != Sound::none;
  const ListenedRack& listened = minuteRack();
  const modhost::Rack& rack = listened.rack;
  for (auto _ : state) {
    modhost::OutputChangesCsv changes(modhost::outputColumns(rack), rack.settings.sampleRate,
                                      scratch("output-changes.csv"));
    modhost::ListenedStreams streams(listened.sources);
    std::vector<modhost::StreamSink*> sinks = {&changes};
    // The listener is the only extra sink; without it the render only feeds the CSV.
    if (withSound) sinks.push_back(&streams);
    const modhost::RackRecording played = modhost::renderRack(rack, {}, sinks);
    // Closed before the early continue, so the plain variant's time also includes finishing the
    // CSV.
    changes.close();
    if (!withSound) continue;
    const std::vector<modhost::SoundEvent> events = streams.events(played.recordings());
    // The ogg path is given only for wavAndOgg; the wav-only variant passes an empty string.
    modhost::writeAudioFiles({streams.sources(), events, rack.settings.sampleRate, kSamples},
                             scratch("audio.wav"),
                             sound == Sound::wavAndOgg ? scratch("audio.ogg") : "");
  }
}

}  // namespace

void registerAudio(SpeedReport& report) {
  const std::string plain = "render/rackAllThree60s/changesCsv";
  const std::string sound = "render/rackAllThree60s/changesCsvAndSound";
  const std::string ogg = "render/rackAllThree60s/changesCsvAndSoundAndOgg";
  benchmark::RegisterBenchmark(plain.c_str(), render, Sound::none)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(sound.c_str(), render, Sound::wav)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(ogg.c_str(), render, Sound::wavAndOgg)
      ->Unit(benchmark::kMillisecond);
  // Per-sample measures with no limit kernel: they show in the cost table without a ratio, and
  // writeRatios writes no limit line for them.
  for (const std::string& name : {plain, sound, ogg}) report.addMeasure({name, kSamples, ""});
  // The medians per iteration are compared: 100 ms plain and 120 ms with sound give 1.2, which is
  // met. The ogg variant has no goal.
  report.addGoal({"three-module rack, 60 s, CSV changes: with sound / without", sound, plain, 1.25,
                  "sound adds at most 25%"});
}

}  // namespace nalto::bench
