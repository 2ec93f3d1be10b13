// The rack's MIDI played on a synth: every message the rack's MIDI outputs send (Arpline's "MIDI
// Out"), and the song's clock when the musician asks for it, go to the MIDI output the musician
// chose, each timestamped by the audio clock for when the page's sound of its sample is heard,
// plus the musician's latency offset. The page's own voice can be silenced meanwhile. When the
// rack goes (Stop, another rack) or the output changes, the notes still sounding on it end and a
// running clock stops.
import { kMidiContinue, kMidiNoteOff, kMidiNoteOn, kMidiStart, kMidiStop, midiBytes } from './midi-messages.js';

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
  }

  // The rack now on the audio thread, or null while there is none.
  attach(audio) {
    this.endAll();
    this.audio = audio;
    if (!audio) return;
    audio.onMidi = (data) => this.received(audio, data);
    this.tellAudio();
  }

  choose(output) {
    this.endAll();
    this.output = output;
    this.tellAudio();
  }

  sendClock(on) {
    if (!on) this.endAll();
    this.clock = on;
    this.tellAudio();
  }

  silencePage(muted) {
    this.muted = muted;
    this.tellAudio();
  }

  tellAudio() {
    if (!this.audio) return;
    this.audio.send({ type: 'midi-out', on: this.output !== null, clock: this.clock });
    this.audio.voice.gain.value = this.muted ? 0 : 1;
  }

  // A quantum's messages from the audio thread: (sample within the quantum, packed message)
  // pairs, and the context's frame of the quantum's first sample.
  received(audio, { midi, frame }) {
    if (audio !== this.audio || !this.output) return;
    const heardAt = heardTime(audio.context);
    const order = Array.from({ length: midi.length / 2 }, (_, i) => i)
      .sort((a, b) => midi[2 * a] - midi[2 * b]);
    for (const i of order) {
      const bytes = midiBytes(midi[2 * i + 1]);
      this.follow(bytes);
      this.send(bytes, heardAt(frame + midi[2 * i]) + this.latencyMs);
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

// The performance.now() time at which a frame of `context` is heard: from the context's own
// output timestamp where it has one, else from its current time and its output latency.
function heardTime(context) {
  const rate = context.sampleRate;
  const stamp = context.getOutputTimestamp?.();
  if (stamp?.performanceTime > 0)
    return (frame) => stamp.performanceTime + (frame / rate - stamp.contextTime) * 1000;
  const now = performance.now();
  const ahead = context.outputLatency || context.baseLatency || 0;
  return (frame) => now + (frame / rate - context.currentTime + ahead) * 1000;
}
