// The song's clock as MIDI, for a drum machine or a sequencer that follows the page: 24 clocks a
// beat while the song runs; start when it runs from its start, else the song position (in
// sixteenths) and continue; stop when it stands; and stop, position, continue after a jump. Told
// on the audio thread, once a quantum, the song's time at the quantum's first sample; writes
// (sample within the quantum, packed message) pairs and allocates nothing.
import { kMidiClock, kMidiContinue, kMidiSongPosition, kMidiStart, kMidiStop } from './midi-messages.js';

const kClocksPerBeat = 24;
const kLatestSongPosition = 16383;  // the 14 bits a song position has

// The song position message for `beats`: sixteenths from the song's start, within 14 bits.
function songPositionMessage(beats) {
  const sixteenths = Math.min(kLatestSongPosition, Math.max(0, Math.floor(4 * beats) || 0));
  return kMidiSongPosition | ((sixteenths & 0x7f) << 8) | ((sixteenths >> 7) << 16);
}

export class MidiClock {
  constructor(room) {
    this.room = room;  // pairs `out` holds
    this.running = false;
    this.expected = null;  // where the song would stand at the next quantum, had nothing changed
    this.nextClock = 0;    // the next clock to send, counted from the song's start
  }

  // `song`: [position in beats, tempo, running (1)] at the quantum's first sample; `count`:
  // the pairs already in `out`. Answers the pairs in it now.
  tell(song, frames, rate, out, count) {
    const position = song[0];
    const running = song[2] === 1;
    const first = this.expected === null;
    const jumped = !first && Math.abs(position - this.expected) > 1e-6;
    const beatsPerFrame = running && song[1] > 0 ? song[1] / (60 * rate) : 0;
    let n = count;
    if (this.running && (!running || jumped)) n = this.put(out, n, 0, kMidiStop);
    if (running && (!this.running || jumped)) {
      // The song's start may lie in the quantum before, which the page plays unheard.
      if (position <= frames * beatsPerFrame + 1e-9) {
        this.nextClock = 0;
        n = this.put(out, n, 0, kMidiStart);
      } else {
        n = this.put(out, n, 0, songPositionMessage(position));
        n = this.put(out, n, 0, kMidiContinue);
        this.nextClock = Math.ceil(position * kClocksPerBeat - 1e-9);
      }
    } else if (!running && (first || jumped)) {
      n = this.put(out, n, 0, songPositionMessage(position));
    }
    if (beatsPerFrame > 0) {
      for (;;) {
        const offset = Math.max(0, Math.floor(
          (this.nextClock / kClocksPerBeat - position) / beatsPerFrame + 1e-9));
        if (offset >= frames) break;
        n = this.put(out, n, offset, kMidiClock);
        this.nextClock++;
      }
    }
    this.expected = position + frames * beatsPerFrame;
    this.running = running;
    return n;
  }

  put(out, n, offset, message) {
    if (n >= this.room) return n;
    out[2 * n] = offset;
    out[2 * n + 1] = message;
    return n + 1;
  }
}
