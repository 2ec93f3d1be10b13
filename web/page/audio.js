// The sound: one AudioWorkletNode runs the engine on the audio thread. Its first output goes
// through the main volume, silent until the musician starts the sound, to the speakers and to a
// meter; its second carries the lanes, one channel each, to an analyser per lane. The rack waits
// at its first sample until started, so that a patch's timed changes play from the start.
export class PlaygroundAudio {
  // `setup`: the patch text the audio thread plays; `laneCount`: the lanes it writes.
  static async start(wasmModule, setup, laneCount, sourceCount) {
    const context = new AudioContext({ latencyHint: 'interactive' });
    const lanes = laneChannels(laneCount);
    const sources = Math.max(1, sourceCount);
    const node = await playgroundNode(context, wasmModule, setup, lanes, false, sources);
    const audio = new PlaygroundAudio(context, node, lanes, sourceCount);
    node.port.onmessage = (event) => {
      if (event.data.stats) audio.statsWaiting?.(event.data.stats);
      if (event.data.take) audio.takeWaiting?.(event.data);
      if (event.data.midi) audio.onMidi?.(event.data);
    };
    audio.setup = setup;
    return audio;
  }

  // The setup played by the same audio-thread code in an OfflineAudioContext, as fast as it
  // goes: `frames` samples at `sampleRate`, from where the live page starts to be heard (the
  // rack's second quantum). Answers what is heard, [left, right], and each lane's samples.
  static async render(wasmModule, setup, laneCount, frames, sampleRate) {  // levels unheard
    const lanes = laneChannels(laneCount);
    const context = new OfflineAudioContext({ numberOfChannels: 2 + lanes, length: frames, sampleRate });
    const node = await playgroundNode(context, wasmModule, setup, lanes, true, 1);
    // Channels 0 and 1 what is heard, then one channel per lane, untouched on their way.
    const merger = context.createChannelMerger(2 + lanes);
    const sound = context.createChannelSplitter(2);
    const splitter = context.createChannelSplitter(lanes);
    node.connect(sound, 0);
    sound.connect(merger, 0, 0);
    sound.connect(merger, 1, 1);
    node.connect(splitter, 1);
    for (let l = 0; l < lanes; l++) splitter.connect(merger, l, 2 + l);
    context.destination.channelInterpretation = 'discrete';
    merger.connect(context.destination);
    const buffer = await context.startRendering();
    return {
      sound: [buffer.getChannelData(0), buffer.getChannelData(1)],
      lanes: Array.from({ length: lanes }, (_, l) => buffer.getChannelData(2 + l)),
    };
  }

  constructor(context, node, lanes, sources) {
    this.context = context;
    this.node = node;
    this.setup = '';  // the patch text the audio thread plays
    /** @type {((data: {midi: Int32Array, frame: number}) => void) | null} */
    this.onMidi = null;
    /** @type {((stats: object) => void) | null} */
    this.statsWaiting = null;
    /** @type {((take: {take: Float64Array, end: number, full: boolean}) => void) | null} */
    this.takeWaiting = null;
    this.volume = context.createGain();
    this.volume.gain.value = 0;
    this.meter = context.createAnalyser();
    this.meter.fftSize = 32768;
    this.voice = context.createGain();  // the page's own voice, silenced while a synth plays
    // Later by the MIDI look-ahead while a MIDI output is chosen, to sound with the synth.
    this.voiceDelay = context.createDelay(1);
    this.voiceDelay.delayTime.value = 0;
    node.connect(this.volume, 0);
    this.volume.connect(this.voiceDelay);
    this.voiceDelay.connect(this.voice);
    this.voice.connect(context.destination);
    this.voice.connect(this.meter);
    this.startedAt = null;  // the context's time when the rack started playing
    const splitter = context.createChannelSplitter(lanes);
    node.connect(splitter, 1);
    this.analysers = [];
    for (let l = 0; l < lanes; l++) {
      const analyser = context.createAnalyser();
      analyser.fftSize = 32768;  // the last 0.68 s at 48 kHz
      splitter.connect(analyser, l);
      this.analysers.push(analyser);
    }
    // A level meter per source: each quantum's loudest sample that source added.
    const levels = context.createChannelSplitter(Math.max(1, sources));
    node.connect(levels, 2);
    this.levelAnalysers = Array.from({ length: sources }, (_, s) => {
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      levels.connect(analyser, s);
      return analyser;
    });
    this.levelScratch = new Float32Array(2048);
  }

  // Each source's loudest sample over the last `seconds`.
  levels(seconds) {
    const count = Math.min(this.levelScratch.length, Math.round(seconds * this.context.sampleRate));
    return this.levelAnalysers.map((analyser) => {
      analyser.getFloatTimeDomainData(this.levelScratch);
      let peak = 0;
      for (let i = this.levelScratch.length - count; i < this.levelScratch.length; i++)
        peak = Math.max(peak, this.levelScratch[i]);
      return peak;
    });
  }

  // The rack plays from its start, heard from the next quantum on.
  play() {
    const now = this.context.currentTime;
    this.volume.gain.cancelScheduledValues(now);
    this.volume.gain.setValueAtTime(1, now);
    this.send({ type: 'start' });
    this.startedAt = now;
  }

  // Silent in a few milliseconds, without a click.
  fadeOut() {
    const now = this.context.currentTime;
    this.volume.gain.cancelScheduledValues(now);
    this.volume.gain.setTargetAtTime(0, now, 0.005);
  }

  // Seconds the rack has played, as the patch counts them.
  songSeconds() {
    return this.startedAt === null ? 0 : Math.max(0, this.context.currentTime - this.startedAt);
  }

  send(message) {
    this.node.port.postMessage(message);
  }

  // What the audio thread counted: quanta played, quanta skipped, allocations while playing,
  // frames since its first quantum, and the context's frame of that quantum.
  stats() {
    return new Promise((resolve) => {
      this.statsWaiting = resolve;
      this.send({ type: 'stats' });
    });
  }

  // The take recorded since the rack started: the musician's changes at their samples, and the
  // sample where it ends. Recording stops.
  take() {
    return new Promise((resolve) => {
      this.takeWaiting = resolve;
      this.send({ type: 'take' });
    });
  }

  async close() {
    this.node.disconnect();
    await this.context.close();
  }
}

// A worklet may hand the page 32 channels; the offline render adds what is heard to them.
function laneChannels(laneCount) {
  return Math.max(1, Math.min(laneCount, 31));
}

// The audio thread's node in `context`, its engine ready to play the first quantum.
async function playgroundNode(context, wasmModule, setup, lanes, playing, sources) {
  await context.audioWorklet.addModule(workletUrl());
  const node = new AudioWorkletNode(context, 'nalto-playground', {
    numberOfInputs: 0,
    numberOfOutputs: 3,
    outputChannelCount: [2, lanes, sources],
    processorOptions: { module: wasmModule, setup, lanes, playing, sources },
  });
  await new Promise((resolve, reject) => {
    node.port.onmessage = (event) => {
      if (event.data.ready) resolve();
      if (event.data.failed) reject(new Error(event.data.failed));
    };
  });
  return node;
}

// The worklet's script as a data: URL, which a page opened from disk may load (a blob: URL it
// may not).
function workletUrl() {
  return 'data:text/javascript;base64,' + document.getElementById('worklet-source').textContent;
}
