// The sound: one AudioWorkletNode runs the engine on the audio thread. Its first output goes to
// the speakers; its second carries the lanes, one channel each, to an analyser per lane.
class PlaygroundAudio {
  // `setup`: the patch text the audio thread plays; `laneCount`: the lanes it writes.
  static async start(wasmModule, setup, laneCount) {
    const context = new AudioContext({ latencyHint: 'interactive' });
    await context.audioWorklet.addModule(workletUrl());
    const lanes = Math.max(1, Math.min(laneCount, 32));
    const node = new AudioWorkletNode(context, 'nalto-playground', {
      numberOfInputs: 0,
      numberOfOutputs: 2,
      outputChannelCount: [1, lanes],
      processorOptions: { module: wasmModule, setup, lanes },
    });
    const audio = new PlaygroundAudio(context, node, lanes);
    await new Promise((resolve) => {
      node.port.onmessage = (event) => {
        if (event.data.ready) resolve();
        if (event.data.stats) audio.statsWaiting?.(event.data.stats);
      };
    });
    return audio;
  }

  constructor(context, node, lanes) {
    this.context = context;
    this.node = node;
    node.connect(context.destination, 0);
    const splitter = context.createChannelSplitter(lanes);
    node.connect(splitter, 1);
    this.analysers = [];
    for (let l = 0; l < lanes; l++) {
      const analyser = context.createAnalyser();
      analyser.fftSize = 32768;  // the last 0.68 s at 48 kHz
      splitter.connect(analyser, l);
      this.analysers.push(analyser);
    }
  }

  send(message) {
    this.node.port.postMessage(message);
  }

  // What the audio thread counted: quanta played, quanta skipped, allocations while playing, and
  // frames since its first quantum.
  stats() {
    return new Promise((resolve) => {
      this.statsWaiting = resolve;
      this.send({ type: 'stats' });
    });
  }

  async close() {
    this.node.disconnect();
    await this.context.close();
  }
}

// The worklet's script as a data: URL, which a page opened from disk may load (a blob: URL it
// may not).
function workletUrl() {
  return 'data:text/javascript;base64,' + document.getElementById('worklet-source').textContent;
}
