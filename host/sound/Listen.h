// What a render lets the listener hear: each entry of a patch's "listen" list names one output
// and how it sounds.
//   {"notes": "MIDI Out"}                                  a MIDI output, played by a small
//                                                          polyphonic voice
//   {"click": "Pulse Out", "accent": "Bar Start"}          a click on each rising edge, accented
//                                                          while the accent output is high
//   {"pitch": "Output", "gate": "Output", "scale": "tenth-per-semitone", "base": 60}
//                                                          a tone following a stream output,
//                                                          sounding while the gate is high
// Every entry may add "pan" (-1 left to 1 right) and "level" (0 to 1). In a rack a pin is named
// as a wire end names it: ["clock", "Pulse Out"]; for one module by its name or index.
// Without "listen", a render hears every MIDI output as notes and every stream output whose name
// holds "Pulse" as clicks at level 0.3, accented by the same module's "Bar Start" where it has one.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Rack.h"

namespace nalto::modhost {

enum class ListenKind { notes, click, pitch };

// How a stream value becomes a note number: 0.1 per semitone, or 1.0 per octave, from `base`
// (the MIDI note number heard at 0.0).
enum class PitchScale { tenthPerSemitone, voltPerOctave };

struct ListenSource {
  ListenKind kind;
  RackPin pin;
  std::optional<RackPin> accent;  // a click's accent
  std::optional<RackPin> gate;    // a pitch's gate; without one the tone sounds throughout
  PitchScale scale = PitchScale::tenthPerSemitone;
  double base = 60.0;
  double pan = 0.0;
  double level = 1.0;

  // The MIDI note number heard for a stream value.
  double noteOf(float value) const;
};

// The "listen" entries of a patch, checked against the rack; sources without a pan of their own
// are spread a little from left to right in the list's order. Throws PatchError naming the entry
// ("listen[1].accent: ...").
std::vector<ListenSource> parseListen(const nlohmann::json& root, const Rack& rack);
// What is heard without "listen" (see above).
std::vector<ListenSource> defaultListen(const Rack& rack);

}  // namespace nalto::modhost
