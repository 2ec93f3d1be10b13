// The playground's C interface, as the page calls it. One engine per program: the page's main
// thread has one for reading, rendering and exporting patches, the audio thread one for playing.
// Calls that read or render answer 0 or a text; when they answer -1 or null, nalto_text() says
// what went wrong.
#include <emscripten/emscripten.h>

#include <exception>
#include <string>
#include <vector>

#include "LinkedModuleFinder.h"
#include "LinkedModules.h"
#include "Playground.h"
#include "TakeMidi.h"

using nalto::web::Playground;

namespace {

// The engine finds the modules linked into this program.
Playground& engine() {
  static const nalto::web::LinkedModuleFinder modules;
  static Playground playground(modules);
  return playground;
}

std::vector<uint8_t>& midiFile() {
  static std::vector<uint8_t> kept;
  return kept;
}

std::string& text() {
  static std::string kept;
  return kept;
}

// Runs `make` for a text answer; a failure's message is kept as the text instead.
template <class Make>
const char* answer(Make make) {
  try {
    text() = make();
    return text().c_str();
  } catch (const std::exception& failure) {
    text() = failure.what();
    return nullptr;
  }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nalto_text() { return text().c_str(); }

// The linked modules in the registry's order: [{"name": "Nalto Pacer", "example": false}, ...]
EMSCRIPTEN_KEEPALIVE const char* nalto_modules() {
  return answer([] {
    nlohmann::json modules = nlohmann::json::array();
    for (size_t i = 0; i < nalto::web::kLinkedModuleCount; ++i)
      modules.push_back({{"name", nalto::web::kLinkedModules[i].name},
                         {"example", nalto::web::kLinkedModules[i].example}});
    return modules.dump();
  });
}

EMSCRIPTEN_KEEPALIVE int nalto_load(const char* patch) {
  return answer([&] {
           engine().load(patch);
           return std::string();
         }) != nullptr
             ? 0
             : -1;
}

EMSCRIPTEN_KEEPALIVE const char* nalto_describe() {
  return answer([] { return engine().describe(); });
}

EMSCRIPTEN_KEEPALIVE const char* nalto_render() {
  return answer([] { return engine().renderOutputs(); });
}

EMSCRIPTEN_KEEPALIVE const char* nalto_export(double sampleRate, double seconds) {
  return answer([&] { return engine().exportPatch(sampleRate, seconds); });
}

// The setup's sound as modhost's audio.wav holds it for the exported patch: nalto_take_frames()
// 16-bit stereo frames at nalto_take_samples(), or -1 with nalto_text() saying why.
EMSCRIPTEN_KEEPALIVE int nalto_take(double sampleRate, double seconds) {
  return answer([&] {
           engine().makeTake(sampleRate, seconds);
           return std::string();
         }) != nullptr
             ? 0
             : -1;
}
EMSCRIPTEN_KEEPALIVE const int16_t* nalto_take_samples() { return engine().take(); }
EMSCRIPTEN_KEEPALIVE double nalto_take_frames() {
  return static_cast<double>(engine().takeFrames());
}

EMSCRIPTEN_KEEPALIVE int nalto_start(double sampleRate) {
  return answer([&] {
           engine().startLive(sampleRate);
           return std::string();
         }) != nullptr
             ? 0
             : -1;
}

// The audio thread's calls: none of them allocates.
EMSCRIPTEN_KEEPALIVE void nalto_play() { engine().playQuantum(); }
EMSCRIPTEN_KEEPALIVE const float* nalto_sound() { return engine().sound(); }
EMSCRIPTEN_KEEPALIVE const float* nalto_lanes() { return engine().lanes(); }
// Each listened source's loudest sample in the latest quantum, as heard (for level meters), in
// the order of nalto_describe()'s "sources".
EMSCRIPTEN_KEEPALIVE const float* nalto_levels() { return engine().levels(); }
// What the rack's MIDI outputs sent in the latest quantum: nalto_midi_out_count() pairs of (sample
// within the quantum, packed message); and the song at the quantum's start: position in beats,
// tempo, running (1) or not (0).
EMSCRIPTEN_KEEPALIVE const int32_t* nalto_midi_out() { return engine().quantumMidi().messages(); }
EMSCRIPTEN_KEEPALIVE int nalto_midi_out_count() { return engine().quantumMidi().count(); }
EMSCRIPTEN_KEEPALIVE const double* nalto_song() { return engine().quantumMidi().song(); }
EMSCRIPTEN_KEEPALIVE double nalto_quanta() { return static_cast<double>(engine().quanta()); }
EMSCRIPTEN_KEEPALIVE double nalto_allocations() {
  return static_cast<double>(engine().liveAllocations());
}
EMSCRIPTEN_KEEPALIVE void nalto_transport(int running) { engine().setTransport(running != 0); }
EMSCRIPTEN_KEEPALIVE void nalto_tempo(double tempo) { engine().setTempo(tempo); }
EMSCRIPTEN_KEEPALIVE void nalto_bar(int bar) { engine().jumpToBar(bar); }
EMSCRIPTEN_KEEPALIVE void nalto_midi(int instance, int message, int ahead) {
  engine().sendMidi(instance, message, ahead);
}
EMSCRIPTEN_KEEPALIVE void nalto_source(int source, double gain, int muted) {
  engine().setSource(source, static_cast<float>(gain), muted != 0);
}

EMSCRIPTEN_KEEPALIVE void nalto_change_list(int instance, int pin, int value) {
  engine().changeList(instance, pin, static_cast<int16_t>(value));
}
EMSCRIPTEN_KEEPALIVE void nalto_change_input(int instance, int pin, double value) {
  engine().changeInput(instance, pin, static_cast<float>(value));
}

// The setup, on the main thread.
EMSCRIPTEN_KEEPALIVE void nalto_list(int instance, int pin, int value) {
  engine().setList(instance, pin, static_cast<int16_t>(value));
}
EMSCRIPTEN_KEEPALIVE void nalto_input(int instance, int pin, double value) {
  engine().setInput(instance, pin, static_cast<float>(value));
}
EMSCRIPTEN_KEEPALIVE const char* nalto_setup() {
  return answer([] { return engine().setup(); });
}

// The loaded patch's MIDI outputs over its whole length as a Standard MIDI File: its bytes, and
// their count from nalto_midi_file_size(); null when it cannot be made.
EMSCRIPTEN_KEEPALIVE const uint8_t* nalto_midi_file() {
  return answer([] {
           midiFile() = nalto::web::midiOutFile(engine().setupRack());
           return std::string();
         }) != nullptr
             ? midiFile().data()
             : nullptr;
}
EMSCRIPTEN_KEEPALIVE double nalto_midi_file_size() {
  return static_cast<double>(midiFile().size());
}
}
