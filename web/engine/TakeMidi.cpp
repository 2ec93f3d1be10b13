/*
 * Renders the whole rack and packs each MIDI output's messages into Standard MIDI File bytes,
 * using the rack's sample rate, file tempo and PPQ.
 */
#include "TakeMidi.h"

#include <stdexcept>

#include "MidiFile.h"
#include "RackRenderer.h"

namespace nalto::web {

std::vector<uint8_t> midiOutFile(const modhost::Rack& rack) {
  const modhost::RackRecording recording = modhost::renderRack(rack);
  const std::vector<modhost::MidiTrack> tracks = modhost::rackMidiTracks(recording.recordings());
  // With no track at all, this throws instead of writing an empty file.
  if (tracks.empty()) throw std::runtime_error("no MIDI output sent anything");
  return modhost::midiFileBytes(tracks, rack.settings.sampleRate, rack.settings.midiFileTempo,
                                rack.settings.midiFilePpq);
}

}  // namespace nalto::web
