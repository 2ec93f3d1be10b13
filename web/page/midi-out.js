// The rack's MIDI played on a synth: every message the rack's MIDI outputs send (Arpline's "MIDI
// Out"), and the song's clock when the musician asks for it, go to the MIDI output the musician
// chose, each timestamped by the audio clock for when the page's sound of its sample is heard,
// plus the musician's latency offset. A message is known only once the audio thread played its
// sample, and the page's main thread may be busy for a while before it can hand it on; so while
// an output is chosen the page's own voice is heard `kLookAheadMs` later than the audio thread
// plays it, and each message goes to the port that much ahead of its time: a main thread held up
// for less than that loses nothing, and a message later still goes at once, never dropped. The
// page's own voice can be silenced meanwhile. When the rack goes (Stop, another rack) or the
// output changes, the notes still sounding on it end and a running clock stops.
import { AudioClock } from './audio-clock.js';
import { kMidiContinue, kMidiNoteOff, kMidiNoteOn, kMidiStart, kMidiStop, midiBytes } from './midi-messages.js';

export const kLookAheadMs = 250;
const kSettledSeconds = 0.1;  // the audio clock's readings span this much before it stamps
const kReadEveryMs = 10;

export class MidiOut {
  constructor() {
    this.output = null;
    this.audio = null;
    this.latencyMs = 0;
    this.clock = false;
    this.muted = false;
    this.sounding = new Set();  // channel << 8 | key of each note on at the output
    this.clockRunning = false;
    this.latest = 0;  // the latest timestamp sent: what ends the notes comes after it
    this.audioClock = null;
    this.lookAheadMs = kLookAheadMs;
    this.reading = 0;  // the timer that reads the audio clock while a rack plays
    this.waiting = [];  // the audio thread's messages that came before the clock was settled
  }

  // The rack now on the audio thread, or null while there is none.
  attach(audio) {
    this.endAll();
    clearInterval(this.reading);
    this.waiting = [];
    this.audio = audio;
    if (!audio) return;
    const clock = new AudioClock(audio.context);
    this.audioClock = clock;
    // Read from the start, between the messages too: a line through a few readings only would
    // move the first messages' times by a reading's jitter.
    this.reading = setInterval(() => {
      clock.read();
      if (this.waiting.length > 0) this.received(audio, null);
    }, kReadEveryMs);
    audio.onMidi = (data) => this.received(audio, data);
    this.tellAudio(true);
  }

  choose(output) {
    this.endAll();
    this.waiting = [];
    this.output = output;
    this.tellAudio(true);
  }

  sendClock(on) {
    if (!on) this.endAll();
    this.clock = on;
    this.tellAudio(on);
  }

  silencePage(muted) {
    this.muted = muted;
    this.tellAudio(false);
  }

  // `fresh`: the clock starts anew (a new rack, another output, the clock just asked for).
  tellAudio(fresh) {
    if (!this.audio) return;
    this.audio.send({ type: 'midi-out', on: this.output !== null, clock: this.clock, fresh });
    this.audio.voice.gain.value = this.muted ? 0 : 1;
    this.audio.voiceDelay.delayTime.value = this.output ? this.lookAheadMs / 1000 : 0;
  }

  // A quantum's messages from the audio thread: (sample within the quantum, packed message)
  // pairs, and the context's frame of the quantum's first sample.
  // `data` null: those waiting for the audio clock to settle, if it has.
  received(audio, data) {
    if (audio !== this.audio || !this.output) return;
    this.audioClock.read();
    if (data) this.waiting.push(data);
    if (this.audioClock.span() < kSettledSeconds) return;
    for (const waiting of this.waiting.splice(0)) this.stamp(waiting);
  }

  stamp({ midi, frame }) {
    const order = Array.from({ length: midi.length / 2 }, (_, i) => i)
      .sort((a, b) => midi[2 * a] - midi[2 * b]);
    for (const i of order) {
      const bytes = midiBytes(midi[2 * i + 1]);
      this.follow(bytes);
      const heardAt = this.audioClock.heardAt(frame + midi[2 * i]);
      this.send(bytes, heardAt + this.lookAheadMs + this.latencyMs);
    }
  }

  // What sounds and runs at the output, to end it when the rack goes.
  /** @param {number[]} bytes */
  follow([status, key, velocity]) {
    const kind = status & 0xf0;
    const note = ((status & 0x0f) << 8) | key;
    if (kind === kMidiNoteOn && velocity > 0) this.sounding.add(note);
    else if (kind === kMidiNoteOn || kind === kMidiNoteOff) this.sounding.delete(note);
    else if (status === kMidiStart || status === kMidiContinue) this.clockRunning = true;
    else if (status === kMidiStop) this.clockRunning = false;
  }

  // An output unplugged takes nothing more (Web MIDI would throw).
  send(bytes, timestamp) {
    if (this.output.state === 'disconnected') return;
    this.latest = Math.max(this.latest, timestamp);
    this.output.send(bytes, timestamp);
  }

  // After everything already sent: a note-off for each note still on, and the clock's stop.
  endAll() {
    if (this.output) {
      const at = Math.max(performance.now(), this.latest);
      for (const note of this.sounding) this.send([kMidiNoteOff | (note >> 8), note & 0x7f, 0], at);
      if (this.clockRunning) this.send([kMidiStop], at);
    }
    this.sounding.clear();
    this.clockRunning = false;
  }
}
