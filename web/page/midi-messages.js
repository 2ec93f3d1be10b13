// MIDI messages as the page and its audio thread pass them: packed into one number (status,
// data1 << 8, data2 << 16), unpacked into Web MIDI's bytes.
export const kMidiNoteOff = 0x80;
export const kMidiNoteOn = 0x90;
export const kMidiSongPosition = 0xf2;
export const kMidiClock = 0xf8;
export const kMidiStart = 0xfa;
export const kMidiContinue = 0xfb;
export const kMidiStop = 0xfc;

// Web MIDI's bytes for a packed message: as many as its status says.
export function midiBytes(packed) {
  const status = packed & 0xff;
  const bytes = [status, (packed >> 8) & 0x7f, (packed >> 16) & 0x7f];
  if (status === kMidiSongPosition || status < 0xc0 || (status & 0xf0) === 0xe0) return bytes;
  if (status === 0xf1 || status === 0xf3 || status < 0xe0) return bytes.slice(0, 2);
  return bytes.slice(0, 1);
}
