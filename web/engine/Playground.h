// The playground's engine: a patch (a rack, or a single module as a rack of one) read by the rack
// engine's own reader, rendered whole as modhost render writes its outputs, or played live
// quantum by quantum by the same rack host, with what the page sees and what it hears: the
// patch's "listen" through the same sound as modhost's audio.wav.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Listen.h"
#include "LiveSound.h"
#include "ModuleFinder.h"
#include "NoteLane.h"
#include "PatchTimeline.h"
#include "QuantumMidi.h"
#include "Rack.h"
#include "RackRenderer.h"

namespace nalto::web {

constexpr int32_t kQuantum = 128;             // the audio thread's block, and the live rack's
constexpr int32_t kMostAhead = 8 * kQuantum;  // how far ahead a MIDI message may be sent
// Live sound cannot be scaled to its peak as a take is: it plays at half the mix's scale, which
// leaves room for a chord of several notes.
constexpr float kLiveGain = 0.5f;

// One lane of the page's scrolling view: a stream output, the key a MIDI output sounds (-1 for
// none), or whether an instance idles (1) or runs (0).
struct Lane {
  enum class Kind { Stream, Notes, Idle };
  Kind kind;
  int32_t instance;
  int32_t pin;  // the pin for Stream and Notes
  std::string label;
};

// Takes where the rack host keeps each block's stream pins; they stay there for the whole play.
class BlockPins : public modhost::StreamSink {
 public:
  void write(int64_t, int32_t, const std::map<int32_t, const float*>& pins) override {
    pins_ = &pins;
  }
  const std::map<int32_t, const float*>* pins() const { return pins_; }

 private:
  const std::map<int32_t, const float*>* pins_ = nullptr;
};

class Playground {
 public:
  // Finds the modules a patch names: those linked into the page, or files for a native program.
  explicit Playground(const modhost::ModuleFinder& modules);
  ~Playground();

  // Reads a patch; throws std::runtime_error naming what is wrong, and keeps the patch it had.
  void load(const std::string& patchText);
  // The rack as the page shows it: instances, pins with choices and values, wires, lanes, sources.
  std::string describe() const;
  // The whole patch as modhost render writes outputs.csv (or output-changes.csv when the patch
  // asks for changes only), played block by block by the live host.
  std::string renderOutputs() const;
  // The current setup as a patch: lists, constant inputs and the transport as they stand now,
  // played live at `sampleRate` for `seconds`.
  std::string exportPatch(double sampleRate, double seconds) const;

  // The current setup's sound for `seconds` at `sampleRate` as exportPatch would write it, made
  // by the same live host and sound as live play, from the rack's first sample on, its end
  // faded and its peak at -1 dBFS as modhost's audio.wav: 16-bit stereo frames, left and right
  // interleaved, as many as take() says.
  void makeTake(double sampleRate, double seconds);
  const int16_t* take() const { return take_.data(); }
  int64_t takeFrames() const { return static_cast<int64_t>(take_.size() / 2); }

  // Live play, in quanta of kQuantum samples at `sampleRate`.
  void startLive(double sampleRate);
  void playQuantum();
  const float* sound() const { return sound_.data(); }  // left, then right, kQuantum each
  // Each listened source's loudest sample in the latest quantum, as heard, in describe()'s order.
  const float* levels() const { return levels_.data(); }
  const float* lanes() const { return laneSamples_.data(); }  // lane after lane, kQuantum each
  int64_t liveAllocations() const;  // made while playing quanta, since startLive
  int64_t quanta() const { return quanta_; }
  // What the rack's MIDI outputs sent in the latest quantum, and the song's time at its start.
  const QuantumMidi& quantumMidi() const { return quantumMidi_; }

  // The host's time, for live play from the next quantum on and for exportPatch.
  void setTransport(bool running);
  void setTempo(double tempo);
  void jumpToBar(int32_t bar);  // bars of four quarter notes, from 1

  // The setup: what exportPatch, renderOutputs and startLive take. Allocates.
  void setList(int32_t instance, int32_t pin, int16_t value);
  void setInput(int32_t instance, int32_t pin, float value);
  std::string setup() const { return patch_.dump(); }
  modhost::Rack setupRack() const { return readSetup(patch_); }

  // Live play from the next quantum on; none of these allocates.
  void changeList(int32_t instance, int32_t pin, int16_t value);
  void changeInput(int32_t instance, int32_t pin, float value);
  // A MIDI message `ahead` samples into the quantum to come (or further, up to kMostAhead).
  void sendMidi(int32_t instance, int32_t message, int32_t ahead);
  // A source's volume over its level in the patch (1 as the patch says), or muted.
  void setSource(int32_t source, float gain, bool muted);

 private:
  nlohmann::json& instanceJson(nlohmann::json& patch, int32_t instance) const;
  void buildLanesAndSources();
  void fillLanes();
  modhost::Rack readSetup(const nlohmann::json& patch) const;
  nlohmann::json exported(double sampleRate, double seconds) const;

  const modhost::ModuleFinder& modules_;
  nlohmann::json patch_;
  bool single_ = false;  // a single module's patch, kept in its own form
  modhost::Rack rack_;   // as loaded: for the page's description
  std::unique_ptr<modhost::Rack> liveRack_;
  BlockPins blockPins_;
  std::unique_ptr<modhost::RackPlayer> player_;
  std::vector<Lane> lanes_;
  std::vector<NoteLane> noteLanes_;
  QuantumMidi quantumMidi_;
  std::vector<modhost::ListenSource> sources_;
  std::vector<float> volumes_;  // per source; 0 when muted
  std::unique_ptr<modhost::LiveSound> liveSound_;
  modhost::Recordings liveRecordings_;
  std::vector<float> laneSamples_;
  std::vector<float> sound_;
  std::vector<float> levels_;
  std::vector<int16_t> take_;
  double tempo_ = 120.0;
  bool running_ = false;
  double songPosition_ = 0.0;  // where the setup starts
  double jumpTo_ = -1.0;       // a jump the live host has yet to make
  PatchTimeline timeline_;     // the patch's changes of the host's time, and what the musician took
  int64_t quanta_ = 0;
  int64_t allocationsBefore_ = 0;
};

}  // namespace nalto::web
