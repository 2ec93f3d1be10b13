// The files a render writes: the outputs as CSV (every sample, or only changes), the events in
// and out as CSV, and a Standard MIDI File of what the module sent on its MIDI output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Recording.h"

namespace nalto::modhost {

// Several recordings are the instances of a rack, side by side: their columns and rows carry
// each instance's name, and events.csv also shows where the host let an instance idle.
using Recordings = std::vector<const Recording*>;

void writeOutputsCsv(const Recordings& recordings, const std::string& path);
void writeOutputChangesCsv(const Recordings& recordings, const std::string& path);
void writeEventsCsv(const Recordings& recordings, const std::string& path);

// A Standard MIDI File of messages with their sample clocks, their delta times worked out at the
// given tempo and pulses per quarter note. System messages and messages without a status byte
// are left out; `written` counts the rest.
std::vector<uint8_t> midiFileBytes(const std::vector<std::pair<int64_t, int32_t>>& messages,
                                   double sampleRate, double tempo, int32_t ppq,
                                   const std::string& trackName, int32_t* written = nullptr);

struct MidiTrack {
  std::string name;
  std::vector<std::pair<int64_t, int32_t>> messages;  // (sample clock, packed message)
};
// One track: format 0, as above; more: format 1, the tempo in the first track.
std::vector<uint8_t> midiFileBytes(const std::vector<MidiTrack>& tracks, double sampleRate,
                                   double tempo, int32_t ppq, int32_t* written = nullptr);

// Every MIDI output of a rack that sent anything, one track each named after the instance and
// the pin. Answers the tracks; writes no file when there are none.
std::vector<MidiTrack> rackMidiTracks(const Recordings& recordings);
// What the module sent on one MIDI output, named after the pin.
MidiTrack midiTrack(const Recording& recording, int32_t pin);
// Answers the number of messages written.
int32_t writeMidiFile(const std::vector<MidiTrack>& tracks, double sampleRate, double tempo,
                      int32_t ppq, const std::string& path);

}  // namespace nalto::modhost
