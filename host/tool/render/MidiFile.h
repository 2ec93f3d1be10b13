// The Standard MIDI File a render writes: what the modules sent on their MIDI outputs, a track
// each, with delta times from the messages' sample clocks. Every write is checked: a failure
// throws, naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Recording.h"

namespace nalto::modhost {

// A format-0 Standard MIDI File: the messages sent on `pin`, their delta times from their sample
// clocks at the given tempo and pulses per quarter note. Answers the number of messages written;
// system messages and messages without a status byte are left out.
// Notes still sounding at the end of the render end there, so that the file plays cleanly.
int32_t writeMidiFile(const Recording& recording, int32_t pin, double tempo, int32_t ppq,
                      const std::string& path);
// The messages in clock order, followed at `endClock` by a note end (a note-on of velocity 0) for
// each note-on not yet ended on its channel and key.
std::vector<std::pair<int64_t, int32_t>> withNotesEnded(
    std::vector<std::pair<int64_t, int32_t>> messages, int64_t endClock);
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

// What the module sent on one MIDI output, named after the pin, its sounding notes ended at the
// end of the render.
MidiTrack midiTrack(const Recording& recording, int32_t pin);
// Every MIDI output of a rack that sent anything, one track each named "instance · pin".
std::vector<MidiTrack> rackMidiTracks(const Recordings& recordings);
// Answers the number of messages written.
int32_t writeMidiFile(const std::vector<MidiTrack>& tracks, double sampleRate, double tempo,
                      int32_t ppq, const std::string& path);

// What a render writes into midi-out.mid: a single module's MIDI output (its "MIDI Out", else its
// first), sent to or not; a rack's MIDI outputs that sent anything (see rackMidiTracks).
std::vector<MidiTrack> renderMidiTracks(const Recordings& recordings);

}  // namespace nalto::modhost
