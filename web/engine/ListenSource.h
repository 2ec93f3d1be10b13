// One thing the page lets the musician hear: a MIDI output through a voice, or a pulse output as
// clicks, with its own volume and mute.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "NoteVoice.h"
#include "PulseClicks.h"
#include "Recording.h"

namespace nalto::web {

class ListenSource {
 public:
  // A MIDI output heard through a voice; `lane` is the page's lane that shows its notes.
  ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate, size_t lane);
  // A pulse output heard as clicks, shown in `lane`; `accent` for "Bar Start".
  ListenSource(std::string label, int32_t instance, int32_t pin, double sampleRate, size_t lane,
               bool accent);

  // Adds one block of its sound into `out`: the block's MIDI as `recording` holds it, or the
  // pulse output's samples from `pins` (by the rack's pin key); the block starts at `blockClock`.
  // A voice also writes, sample by sample, the key of its newest sounding note (-1 for none)
  // into `keys`.
  void render(const modhost::Recording& recording, const std::map<int32_t, const float*>& pins,
              int64_t blockClock, float* out, float* keys, int32_t count);

  const std::string& label() const { return label_; }
  bool isVoice() const { return isVoice_; }
  int32_t instance() const { return instance_; }
  int32_t pin() const { return pin_; }
  size_t lane() const { return lane_; }
  float gain = 0.5f;
  bool muted = false;

 private:
  std::string label_;
  bool isVoice_;
  int32_t instance_;
  int32_t pin_;
  size_t lane_;
  NoteVoice voice_;
  PulseClicks clicks_;
};

}  // namespace nalto::web
