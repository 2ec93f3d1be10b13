// The playground: a rack from the examples or the presets, its controls, play and stop, the keys,
// the sources' volumes, the lanes, and the export of the setup as a patch.
const kQuantumFrames = 128;
const page = (id) => document.getElementById(id);

const playground = {
  engine: null,  // the main thread's: reads, renders and exports patches
  wasmModule: null,
  rack: null,
  audio: null,
  lanes: null,
  running: false,
  tempo: 120,
  withoutSound: '',  // why this browser cannot play, shown whatever rack is loaded

  async init() {
    if (typeof AudioWorkletNode === 'undefined' || !window.isSecureContext) {
      this.withoutSound = 'This browser cannot play the modules: it offers no AudioWorklet here. ' +
        'Open the page in a current desktop Chromium or Firefox, from disk or over https.';
    }
    const bytes = Uint8Array.from(atob(page('engine-wasm').textContent), (c) => c.charCodeAt(0));
    this.wasmModule = await WebAssembly.compile(bytes);
    const wasmModule = this.wasmModule;
    this.engine = engineApi(await NaltoEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
        return {};
      },
    }));
    this.listModules();
    this.offerRacks();
    page('play').onclick = () => this.setRunning(!this.running);
    page('tempo').onchange = () => this.setTempo(Number(page('tempo').value));
    page('jump').onclick = () => this.jumpToBar(Number(page('bar').value));
    page('export').onclick = () => this.download();
    page('save-sound').onclick = () => this.saveSound();
    page('rack-file').onchange = async () => this.load(await page('rack-file').files[0].text());
    page('rack-choice').onchange = () => this.load(this.choices[page('rack-choice').value]);
    buildKeyboard(page('keyboard'), (message) => this.keyMessage(message));
    listenToMidi((message) => this.keyMessage(message), page('midi-status'));
    await this.load(this.choices[page('rack-choice').value]);
    document.body.dataset.ready = 'yes';
  },

  listModules() {
    page('modules').textContent = this.engine.modules()
      .map((m) => (m.example ? `${m.name} (the module authors' example)` : m.name)).join(' · ');
  },

  offerRacks() {
    const examples = JSON.parse(page('examples').textContent);
    this.choices = { ...kPresets, ...examples };
    for (const name of Object.keys(this.choices)) page('rack-choice').append(new Option(name, name));
    page('rack-choice').value = 'Pacer → Stepgate → Arpline';
  },

  say(text) {
    page('message').textContent = text;
  },

  async load(patchText) {
    try {
      this.engine.load(patchText);
    } catch (error) {
      this.say(`This patch cannot be played: ${error.message}`);
      return;
    }
    this.say(this.withoutSound);
    this.rack = this.engine.describe();
    // The page starts stopped; the setup it exports plays with the transport running.
    this.running = false;
    this.engine.transport(true);
    this.tempo = this.rack.tempo;
    page('tempo').value = this.tempo;
    page('title').textContent = this.rack.title;
    buildModuleControls(page('controls'), this.rack, (kind, instance, pin, value) =>
      this.change(kind, instance, pin, value));
    buildSourceControls(page('sources'), this.rack.sources, (index, gain, muted) =>
      this.audio?.send({ type: 'source', index, gain, muted }));
    this.keysInstance = this.rack.instances.findIndex((instance) =>
      instance.pins.some((pin) => pin.input && pin.type === 'MIDI'));
    try {
      await this.restartAudio();
    } catch (error) {
      this.say(`The audio thread cannot play this patch: ${error.message}`);
    }
  },

  // The audio thread plays the setup as it now stands, from its start.
  async restartAudio() {
    await this.audio?.close();
    this.audio = null;
    if (this.withoutSound) return;
    this.audio = await PlaygroundAudio.start(this.wasmModule, this.engine.setup(), this.rack.lanes.length);
    this.audio.send({ type: 'transport', running: this.running });
    this.audio.send({ type: 'tempo', bpm: this.tempo });
    this.lanes = new Lanes(page('lanes'), this.rack.lanes, this.audio.analysers, this.audio.context.sampleRate);
    page('play').textContent = this.running ? 'Stop' : 'Play';
    const frame = () => {
      if (!this.audio) return;
      this.lanes.update(this.audio.context.currentTime, this.audio.context.sampleRate);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  },

  change(kind, instance, pin, value) {
    if (kind === 'list') this.engine.setList(instance, pin, value);
    else this.engine.setInput(instance, pin, value);
    this.audio?.send({ type: kind, instance, pin, value });
  },

  setRunning(running) {
    this.running = running;
    this.audio?.context.resume();
    this.audio?.send({ type: 'transport', running });
    page('play').textContent = running ? 'Stop' : 'Play';
  },

  setTempo(bpm) {
    this.tempo = bpm;
    this.engine.tempo(bpm);
    this.audio?.send({ type: 'tempo', bpm });
  },

  jumpToBar(bar) {
    this.engine.bar(bar);
    this.audio?.send({ type: 'bar', bar });
  },

  // A key from the screen, the computer keyboard or Web MIDI, for the rack's first MIDI input.
  keyMessage(message) {
    if (this.keysInstance >= 0) this.audio?.send({ type: 'midi', instance: this.keysInstance, message });
  },

  // The live audio's rate, or the patches' usual one where the browser plays none.
  sampleRate() {
    return this.audio?.context.sampleRate ?? 48000;
  },

  exported() {
    return this.engine.exportPatch(this.sampleRate(), Number(page('seconds').value));
  },

  download() {
    saveFile('data:application/json;charset=utf-8,' + encodeURIComponent(this.exported()),
      'playground-patch.json');
  },

  // The exported setup, played for its length by the audio thread's own code, faster than real
  // time: what is heard and the lanes, from where the live page starts to be heard.
  rendered() {
    const rate = this.sampleRate();
    const frames = Math.round(Number(page('seconds').value) * rate) - kQuantumFrames;
    return PlaygroundAudio.render(this.wasmModule, this.exported(), this.rack.lanes.length,
      frames, rate);
  },

  async saveSound() {
    page('save-sound').disabled = true;
    try {
      // The exported setup's sound, as modhost render writes it into audio.wav.
      const rate = this.sampleRate();
      const take = this.engine.take(rate, Number(page('seconds').value));
      const url = URL.createObjectURL(wavFile(take, rate));
      saveFile(url, 'playground-sound.wav');
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (error) {
      this.say(`The sound could not be rendered: ${error.message}`);
    } finally {
      page('save-sound').disabled = false;
    }
  },
};

function saveFile(url, name) {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
}

playground.init().catch((error) => playground.say(`The playground failed to start: ${error.message}`));
