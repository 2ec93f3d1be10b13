// The audio thread: the engine plays one quantum per call. Output 0 is the sound (left, right),
// output 1 the lanes the page draws, output 2 each source's level (its loudest sample of the
// quantum). Nothing here allocates once playing: the views into the engine's memory
// are made when the rack starts, and the engine's memory no longer grows from then on. Only
// while a MIDI port takes the rack's messages does a quantum that has some post them.
import NaltoEngine from 'nalto-engine';
import { engineApi } from './engine.js';
import { MidiClock } from './midi-clock.js';

const kQuantum = 128;
const kTakeEvents = 65536;  // a take's room for the musician's changes, made up front
const kTakeKinds = { midi: 1, list: 2, input: 3, tempo: 4, transport: 5, bar: 6 };
const kMidiRoom = 1024;  // the engine's room for one quantum's MIDI out
const kClockRoom = 64;   // the song's clock messages in one quantum, at the most
const kMostAhead = 8 * kQuantum;  // as far ahead as the engine takes a key

class PlaygroundProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.engine = null;
    this.quanta = 0;
    this.skipped = 0;
    this.nextFrame = -1;
    this.playing = options.processorOptions.playing;  // or waiting for the page's start
    // A take: each change the musician made, at the sample where it took effect (the next
    // quantum's first), as [clock, kind, a, b, c]; nothing is allocated while recording.
    this.take = new Float64Array(5 * kTakeEvents);
    this.takeLength = 0;
    this.recording = false;
    // While a MIDI port takes the rack's messages: each quantum's, and the song's clock if asked.
    this.passingMidi = false;
    this.clock = null;
    this.outgoing = new Int32Array(2 * (2 * kMidiRoom + 2 * kClockRoom));
    this.firstMidi = null;  // the rack's first block's, until the first quantum passes them on
    this.firstSong = null;
    this.port.onmessage = (event) => this.receive(event.data);
    const { module, setup, lanes, sources } = options.processorOptions;
    NaltoEngine({
      instantiateWasm(imports, receive) {
        const instance = new WebAssembly.Instance(module, imports);
        receive(instance, module);
        return instance.exports;
      },
    }).then((m) => {
      // The page waits for one answer: ready, or why the setup cannot be played.
      const engine = engineApi(m);
      engine.load(setup);
      engine.start(sampleRate);
      const sound = engine.sound(2 * kQuantum);
      this.sound = [sound.subarray(0, kQuantum), sound.subarray(kQuantum)];
      const all = engine.lanes(lanes * kQuantum);
      this.lanes = Array.from({ length: lanes }, (_, l) =>
        all.subarray(l * kQuantum, (l + 1) * kQuantum));
      this.levels = engine.levels(sources);
      this.midiOut = engine.midiOut(kMidiRoom);
      this.song = engine.song();
      // The rack's first block, played before the first quantum heard: its MIDI and the song's
      // time at its start go out with that quantum, a block ahead of it.
      this.firstMidi = this.midiOut.slice(0, 2 * engine.midiOutCount());
      this.firstSong = this.song.slice();
      this.engine = engine;
      this.port.postMessage({ ready: true });
    }).catch((error) => this.port.postMessage({ failed: error.message ?? String(error) }));
  }

  // The change lands at the start of the next quantum (a key from a MIDI keyboard `ahead`
  // samples into it, or later): the live rack played its first block before the first quantum
  // the page hears.
  note(kind, a, b = 0, c = 0, ahead = 0) {
    if (!this.recording || this.takeLength >= kTakeEvents) return;
    const at = 5 * this.takeLength++;
    this.take[at] = kQuantum * (this.quanta + 1) + ahead;
    this.take[at + 1] = kTakeKinds[kind];
    this.take[at + 2] = a;
    this.take[at + 3] = b;
    this.take[at + 4] = c;
  }

  receive(message) {
    const engine = this.engine;
    if (!engine) return;
    switch (message.type) {
      case 'midi': this.note('midi', message.instance, message.message, 0, this.ahead(message.frame)); break;
      case 'list': case 'input': this.note(message.type, message.instance, message.pin, message.value); break;
      case 'tempo': this.note('tempo', message.bpm); break;
      case 'transport': this.note('transport', message.running ? 1 : 0); break;
      case 'bar': this.note('bar', message.bar); break;
    }
    switch (message.type) {
      case 'record': this.recording = true; this.takeLength = 0; break;
      case 'take':
        this.recording = false;
        this.port.postMessage({ take: this.take.slice(0, 5 * this.takeLength),
          end: kQuantum * (this.quanta + 1), full: this.takeLength >= kTakeEvents });
        break;
      case 'start': this.playing = true; break;
      case 'midi-out':
        // The clock starts afresh for another output (which the page stopped the old one on).
        this.passingMidi = message.on;
        if (!message.on || !message.clock) this.clock = null;
        else if (!this.clock || message.fresh) this.clock = new MidiClock(2 * (kMidiRoom + kClockRoom));
        break;
      case 'transport': engine.transport(message.running); break;
      case 'tempo': engine.tempo(message.bpm); break;
      case 'bar': engine.bar(message.bar); break;
      case 'midi': engine.midi(message.instance, message.message, this.ahead(message.frame)); break;
      case 'list': engine.changeList(message.instance, message.pin, message.value); break;
      case 'input': engine.changeInput(message.instance, message.pin, message.value); break;
      case 'source': engine.source(message.index, message.gain, message.muted); break;
      case 'stats':
        this.port.postMessage({
          stats: {
            quanta: this.quanta,
            skipped: this.skipped,
            allocations: engine.allocations(),
            frames: currentFrame - this.firstFrame,
            first: this.firstFrame,
          },
        });
        break;
    }
  }

  // Samples from the next quantum's first to the context's `frame`, where a key from a MIDI
  // keyboard is due: 0 for one already due (or with no frame), at most kMostAhead.
  ahead(frame) {
    if (frame === undefined || this.nextFrame < 0) return 0;
    return Math.min(kMostAhead, Math.max(0, Math.round(frame - this.nextFrame)));
  }

  process(inputs, outputs) {
    if (!this.engine || !this.playing) return true;
    // A quantum the audio thread never asked for would show as a gap in its frames.
    if (this.nextFrame < 0) this.firstFrame = currentFrame;
    else if (currentFrame !== this.nextFrame) this.skipped++;
    this.nextFrame = currentFrame + kQuantum;
    this.engine.play();
    this.quanta++;
    outputs[0][0].set(this.sound[0]);
    outputs[0][1].set(this.sound[1]);
    const lanes = outputs[1];
    for (let l = 0; l < lanes.length; l++) lanes[l].set(this.lanes[l]);
    const levels = outputs[2];
    for (let s = 0; s < levels.length; s++) levels[s].fill(this.levels[s]);
    if (this.passingMidi) this.passMidi();
    this.firstMidi = null;
    return true;
  }

  // What the rack's MIDI outputs sent this quantum, and the song's clock, to the page, which
  // hands them to a MIDI port at the time this quantum is heard; the first quantum also passes
  // on the rack's first block, at samples -128 to -1. A quantum without any sends nothing.
  passMidi() {
    let count = 0;
    if (this.firstMidi) {
      const first = this.firstMidi;
      count = this.passQuantum(first, first.length / 2, this.firstSong, -kQuantum, 0);
    }
    count = this.passQuantum(this.midiOut, this.engine.midiOutCount(), this.song, 0, count);
    if (count > 0)
      this.port.postMessage({ midi: this.outgoing.slice(0, 2 * count), frame: currentFrame });
  }

  // One block's messages and clock into `outgoing` after the `count` there, at `offset` samples
  // from the quantum's first; answers the count now.
  passQuantum(midi, messages, song, offset, count) {
    let n = count;
    for (let i = 0; i < messages; i++, n++) {
      this.outgoing[2 * n] = midi[2 * i] + offset;
      this.outgoing[2 * n + 1] = midi[2 * i + 1];
    }
    if (this.clock) n = this.clock.tell(song, kQuantum, sampleRate, this.outgoing, n, offset);
    return n;
  }
}

registerProcessor('nalto-playground', PlaygroundProcessor);
