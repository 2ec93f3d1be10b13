// The song's clock as MIDI, for a drum machine or a sequencer that follows the page: 24 clocks a
// beat while the song runs; start when it runs from its start, else the song position (in
// sixteenths) and continue; stop when it stands; and stop, position, continue after a jump. Told
// on the audio thread, once a block, the song's time at the block's first sample; writes (sample,
// packed message) pairs and allocates nothing. Each clock goes at the sample its 1/24 beat falls
// in, each once: a song played from Start to Stop gets exactly 24 clocks a beat it played.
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

  // `song`: [position in beats, tempo, running (1)] at the block's first sample, which is
  // sample `first` of the pairs written; `count`: the pairs already in `out`. Answers the pairs
  // in it now.
  tell(song, frames, rate, out, count, first = 0) {
    const position = song[0];
    const running = song[2] === 1;
    const jumped = this.expected !== null && Math.abs(position - this.expected) > 1e-6;
    const beatsPerFrame = running && song[1] > 0 ? song[1] / (60 * rate) : 0;
    let n = count;
    if (this.running && (!running || jumped)) n = this.put(out, n, first, kMidiStop);
    if (running && (!this.running || jumped)) {
      if (position <= 1e-9) {
        this.nextClock = 0;
        n = this.put(out, n, first, kMidiStart);
      } else {
        n = this.put(out, n, first, songPositionMessage(position));
        n = this.put(out, n, first, kMidiContinue);
        this.nextClock = Math.ceil(position * kClocksPerBeat - 1e-9);
      }
    } else if (!running && (this.expected === null || jumped)) {
      n = this.put(out, n, first, songPositionMessage(position));
    }
    if (beatsPerFrame > 0) {
      for (;;) {
        const offset = Math.max(0, Math.floor(
          (this.nextClock / kClocksPerBeat - position) / beatsPerFrame + 1e-9));
        if (offset >= frames) break;
        n = this.put(out, n, first + offset, kMidiClock);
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
