// The playground's engine: a patch (a rack, or a single module as a rack of one) read by the
// render engine's own reader, rendered whole as modhost render writes its outputs, or played live
// quantum by quantum by the same rack host, with what the page hears and sees.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ListenSource.h"
#include "PatchTimeline.h"
#include "Rack.h"
#include "RackRenderer.h"

namespace nalto::web {

constexpr int32_t kQuantum = 128;  // the audio thread's block, and the live rack's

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
  Playground();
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

  // Live play, in quanta of kQuantum samples at `sampleRate`.
  void startLive(double sampleRate);
  void playQuantum();
  const float* sound() const { return sound_.data(); }
  const float* lanes() const { return laneSamples_.data(); }  // lane after lane, kQuantum each
  const float* levels() const { return levels_.data(); }  // each source's loudest in the quantum
  int64_t liveAllocations() const;  // made while playing quanta, since startLive
  int64_t quanta() const { return quanta_; }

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
  void sendMidi(int32_t instance, int32_t message);
  void setSource(int32_t source, float gain, bool muted);

 private:
  nlohmann::json& instanceJson(nlohmann::json& patch, int32_t instance) const;
  void buildLanesAndSources(double sampleRate);
  void fillLanes();
  modhost::Rack readSetup(const nlohmann::json& patch) const;

  nlohmann::json patch_;
  bool single_ = false;  // a single module's patch, kept in its own form
  modhost::Rack rack_;   // as loaded: for the page's description
  std::unique_ptr<modhost::Rack> liveRack_;
  BlockPins blockPins_;
  std::unique_ptr<modhost::RackPlayer> player_;
  std::vector<Lane> lanes_;
  std::vector<ListenSource> sources_;
  std::vector<float> laneSamples_;
  std::vector<float> sound_;
  std::vector<float> mixedBefore_;  // the mix before a source adds its quantum
  std::vector<float> levels_;
  double tempo_ = 120.0;
  bool running_ = false;
  double songPosition_ = 0.0;  // where the setup starts
  double jumpTo_ = -1.0;       // a jump the live host has yet to make
  PatchTimeline timeline_;     // the patch's changes of the host's time, and what the musician took
  int64_t quanta_ = 0;
  int64_t allocationsBefore_ = 0;
};

}  // namespace nalto::web
