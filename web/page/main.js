// The playground: a rack from the presets, the examples or a file, the sound's start and stop,
// the song's transport, the keys, the module controls following the patch's timed changes, the
// sources' volumes, the lanes and the take. The page's other parts each get what they need of it
// through a narrow host (setup.js's SetupHost, saves.js's SavesHost, history.js's HistoryHost).
import NaltoEngine from 'nalto-engine';
import { PlaygroundAudio } from './audio.js';
import { buildSourceControls } from './controls.js';
import { page } from './dom.js';
import { acceptDroppedPatches } from './drop.js';
import { engineApi } from './engine.js';
import { Follower } from './follow.js';
import { ControlHistory } from './history.js';
import { kFirstKey, kScreenKeys, Keys, noteMessage } from './keyboard.js';
import { Lanes } from './lanes.js';
import { MidiPorts } from './midi-ports.js';
import { buildPanels, drawCables, lightPanels } from './panels.js';
import { PatchReader } from './patch-reader.js';
import { kPresets } from './racks.js';
import { Saves } from './saves.js';
import { moveControl } from './setup.js';
import { SetupKeeper } from './setup-store.js';

const kStopFadeMs = 250;  // after a Stop, the old rack fades out this long before it goes

class Playground {
  constructor() {
    this.engine = null;  // the main thread's: reads, renders and exports patches
    this.wasmModule = null;
    this.rack = null;
    this.audio = null;      // the rack on the audio thread, waiting at its start or playing
    this.arming = Promise.resolve();  // the audio being made ready; messages wait for it
    this.lanes = null;
    this.sounding = false;  // the musician has started the sound
    this.recording = false;
    this.withoutSound = '';  // why this browser cannot play, shown whatever rack is loaded
    this.taken = {};  // controls the musician took over from the patch: tempo, transport, position
  }

  async init() {
    if (typeof AudioWorkletNode === 'undefined' || !window.isSecureContext) {
      this.withoutSound = 'This browser cannot play the modules: it offers no AudioWorklet here. ' +
        'Open the page in a current desktop Chromium or Firefox, from disk or over https.';
    }
    const bytes = Uint8Array.from(atob(page('engine-wasm').textContent), (c) => c.charCodeAt(0));
    this.wasmModule = await WebAssembly.compile(bytes);
    const wasmModule = this.wasmModule;
    this.reader = new PatchReader(wasmModule);
    this.engine = engineApi(await NaltoEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
        return {};
      },
    }));
    this.listModules();
    this.offerRacks();
    page('sound').onclick = () => (this.sounding ? this.stopSound() : this.startSound());
    page('song').onclick = () => this.setRunning(!this.songRunning);
    page('tempo').onchange = () => this.tempoTyped();
    page('jump').onclick = () => this.jumpTyped();
    page('record').onclick = () => (this.recording ? this.endTake() : this.record());
    this.saves = new Saves({
      engine: this.engine,
      wasmModule: this.wasmModule,
      say: (text) => this.say(text),
      withoutSound: () => this.withoutSound,
      liveRate: () => this.audio?.context.sampleRate ?? null,
      laneCount: () => this.rack.lanes.length,
      restoreSetup: (setup) => {
        this.engine.load(setup);
        if (this.taken.tempo) this.engine.tempo(this.tempo);
        if (this.taken.transport) this.engine.transport(this.songRunning);
      },
    });
    page('rack-file').onchange = () => this.openFile(page('rack-file').files[0]);
    acceptDroppedPatches((file) => this.openFile(file));
    page('rack-choice').onchange = () => this.choose(page('rack-choice').value);
    this.keys = new Keys(page('keyboard'), page('hold'), page('octave'),
      (message) => this.keyMessage(message));
    // A MIDI key goes through the keys as a computer key does: Hold latches it, and it is lit.
    this.midi = new MidiPorts(
      (message, frame) => this.keys.midiKey(message) || this.keyMessage(message, frame),
      (text) => this.say(text));
    page('again').onclick = () => this.playAgain();
    window.addEventListener('resize', () => {
      this.lanes?.resize();
      this.drawCables();
    });
    this.chosen = page('rack-choice').value;
    this.history = new ControlHistory({
      rack: () => this.rack,
      shown: (kind, instance, pin) => this.shown(kind, instance, pin),
      move: (key, value) => moveControl(this, key, value),
    });
    this.keeper = new SetupKeeper(this);
    await this.keeper.start();  // the link's setup, the one kept in this browser, or a clean page
    this.showSound();
    requestAnimationFrame(() => this.frame());
    document.body.dataset.ready = 'yes';
  }

  listModules() {
    page('modules').textContent = this.engine.modules()
      .map((m) => (m.example ? `${m.name} (the module authors' example)` : m.name)).join(' · ');
  }

  // The presets first, then the examples by what they show; the module authors' example is
  // named as such.
  offerRacks() {
    const examples = JSON.parse(page('examples').textContent);
    const exampleModules = this.engine.modules().filter((m) => m.example).map((m) => m.name);
    this.choices = { ...kPresets };
    const group = (label) => {
      const element = document.createElement('optgroup');
      element.label = label;
      page('rack-choice').append(element);
      return element;
    };
    const presets = group('Racks to play');
    for (const name of Object.keys(kPresets)) presets.append(new Option(name, name));
    const shown = group('Examples from the guide');
    const authors = group("The module authors' example");
    for (const [file, text] of Object.entries(examples)) {
      const patch = JSON.parse(text);
      const key = file;
      this.choices[key] = text;
      const label = patch.title ? `${file}: ${patch.title}` : file;
      (exampleModules.includes(patch.module) ? authors : shown).append(new Option(label, key));
    }
    this.files = group('Your patch files');
    this.files.hidden = true;
    page('rack-choice').value = 'Pacer → Stepgate → Arpline';
  }

  say(text) {
    page('message').textContent = text;
  }

  async choose(key) {
    const loaded = await this.load(this.choices[key]);
    if (loaded) this.chosen = key;
    page('rack-choice').value = this.chosen;
    return loaded;
  }

  // Read and checked off the page's thread: the page plays on meanwhile, and says which file it
  // reads, then whether it took it.
  async openFile(file) {
    if (!file) return;
    page('rack-file').value = '';
    const what = `The patch file ${file.name}`;
    this.say(`Reading the patch file ${file.name}…`);
    let text;
    try {
      text = await this.reader.read(file);
    } catch (error) {
      this.say(`${what} cannot be played: ${error.message}. The page plays what it played.`);
      this.keeper.refused(what, error.message);
      return;
    }
    if (await this.openPatch(file.name, text)) this.say(`${what} is open.${this.withoutSound ? ' ' : ''}` +
      this.withoutSound);
  }

  // A patch file's text, then in the rack list under its name.
  async openPatch(name, text) {
    const key = `file:${name}`;
    const loaded = await this.load(text, `The patch file ${name}`);
    if (loaded) {
      if (!this.choices[key]) {
        this.files.hidden = false;
        this.files.append(new Option(name, key));
      }
      this.choices[key] = text;
      this.chosen = key;
    }
    page('rack-choice').value = this.chosen;
    return loaded;
  }

  // Answers whether the patch was taken; one that cannot be played leaves the page playing what
  // it played.
  async load(patchText, what = 'This patch') {
    try {
      this.engine.load(patchText);
    } catch (error) {
      this.say(`${what} cannot be played: ${error.message}. The page plays what it played.`);
      return false;
    }
    if (this.recording) await this.endTake();  // the take belongs to the rack it played
    this.say(this.withoutSound);
    this.rack = this.engine.describe();
    this.taken = {};
    this.jumpedBar = null;
    this.tempo = this.rack.tempo;
    page('tempo').value = this.tempo;
    page('bar').value = 1;
    page('title').textContent = this.rack.title;
    this.controls = buildPanels(page('controls'), this.rack, (kind, instance, pin, value) =>
      this.change(kind, instance, pin, value));
    this.drawCables();
    this.meters = buildSourceControls(page('sources'), this.rack.sources, (index, gain, muted) =>
      this.send({ type: 'source', index, gain, muted }));
    this.keysInstance = this.rack.instances.findIndex((instance) =>
      instance.pins.some((pin) => pin.input && pin.type === 'MIDI'));
    page('no-keys').hidden = this.keysInstance >= 0;
    page('keys-box').hidden = this.keysInstance < 0;
    this.follower = new Follower(this.rack, this.controls);
    this.showTaken();
    await this.arm();
    if (this.sounding) {
      this.playArmed();
      this.playKeys(this.keys.sounding());  // the keys still held play on in the new rack
    }
    return true;
  }

  // A rack on the audio thread, waiting at its first sample; the old one fades out and goes.
  arm() {
    const old = this.audio;
    this.audio = null;
    this.midi.attach(null);
    if (old) {
      old.fadeOut();
      setTimeout(() => old.close(), kStopFadeMs);
    }
    this.arming = this.arming.then(async () => {
      if (this.withoutSound) return;
      try {
        this.audio = await PlaygroundAudio.start(this.wasmModule, this.engine.setup(),
          this.rack.lanes.length, this.rack.sources.length);
      } catch (error) {
        this.say(`The audio thread cannot play this patch: ${error.message}`);
        return;
      }
      this.audio.context.onstatechange = () => this.showSound();
      this.midi.attach(this.audio);
      if (this.recording) this.audio.send({ type: 'record' });
      // What the musician took over holds in the new rack too.
      if (this.taken.tempo) this.audio.send({ type: 'tempo', bpm: this.tempo });
      if (this.taken.transport) this.audio.send({ type: 'transport', running: this.songRunning });
      this.follower.restart();
      this.taken.position = false;
      this.lanes = new Lanes(page('lanes'), this.rack.lanes, this.audio.analysers,
        this.audio.context.sampleRate, () => this.follower.song);
    });
    return this.arming;
  }

  // The rack's wires drawn as cables over the panels, once they stand where the layout put them.
  drawCables() {
    if (this.rack) requestAnimationFrame(() => drawCables(page('cables'), this.rack, this.controls));
  }

  // An example that has ended plays again from its start.
  async playAgain() {
    this.keys.releaseAll();
    await this.arm();
    if (!this.sounding) this.startSound();
    else this.playArmed();
  }

  // Whether the rack has played past the patch's length: an example that has ended.
  ended() {
    const length = this.rack?.seconds;
    return Boolean(length) && !Object.hasOwn(kPresets, this.chosen) && this.sounding &&
      this.audio?.startedAt != null && this.songSeconds() >= length;
  }

  // Messages reach the rack in the order sent, once it is ready.
  send(message) {
    this.arming.then(() => this.audio?.send(message));
  }

  // The first gesture that asks for sound starts it: the Start button, a key.
  startSound() {
    if (this.sounding) return;
    this.sounding = true;
    this.arming.then(() => this.audio?.context.resume());
    this.playArmed();
    this.playKeys(this.keys.unheard());  // Hold's keys of a setup put back while silent
  }

  // Keys the page already holds, played into the rack as they were pressed.
  playKeys(keys) {
    if (this.keysInstance < 0) return;
    for (const key of keys)
      this.send({ type: 'midi', instance: this.keysInstance, message: noteMessage(key, 100) });
  }

  playArmed() {
    this.arming.then(() => {
      if (!this.sounding || !this.audio) return;
      this.audio.context.resume();
      this.audio.play();
      this.showSound();
    });
    this.showSound();
  }

  // Silent within a few milliseconds, every key let go; the rack waits at its start again.
  stopSound() {
    if (this.recording) this.endTake();
    this.sounding = false;
    this.keys.releaseAll();
    this.arm();
    this.showSound();
  }

  // Whether the page sounds, and what to do when it does not.
  showSound() {
    const button = page('sound');
    button.textContent = this.sounding ? 'Stop' : 'Start';
    button.setAttribute('aria-pressed', String(this.sounding));
    let state;
    const ended = this.ended();
    page('again').hidden = !ended;
    if (this.withoutSound) state = 'No sound in this browser';
    else if (ended) state = `The example has ended (${this.rack.seconds} s)`;
    else if (!this.sounding) state = 'Silent: press Start, or hold A D G';
    else if (this.audio && this.audio.context.state !== 'running')
      state = 'The browser holds the sound back: press Stop, then Start';
    else state = 'Sounding';
    page('sound-state').textContent = state;
    page('sound-state').className = this.sounding ? 'on' : 'off';
  }

  change(kind, instance, pin, value) {
    this.history.record(kind, instance, pin, value);
    if (kind === 'list') this.engine.setList(instance, pin, value);
    else this.engine.setInput(instance, pin, value);
    this.follower.take(instance, pin);
    this.showTaken();
    this.send({ type: kind, instance, pin, value });
  }

  get songRunning() {
    return this.follower.song.running;
  }

  songSeconds() {
    return this.audio?.songSeconds() ?? 0;
  }

  setRunning(running) {
    this.follower.setRunning(running, this.songSeconds());
    this.taken.transport = true;
    this.engine.transport(running);
    this.send({ type: 'transport', running });
    this.showTaken();
    this.showSong();  // at once, not a frame later
  }

  tempoTyped() {
    const field = page('tempo');
    const bpm = field.valueAsNumber;
    if (field.validity.badInput || !Number.isFinite(bpm) || bpm < 1 || bpm > 999) {
      this.say(`The tempo is a number of beats a minute from 1 to 999: the song stays at ` +
        `${this.shownTempo()} bpm.`);
      field.value = this.shownTempo();
      return;
    }
    this.say(this.withoutSound);
    this.tempo = bpm;
    this.follower.setTempo(bpm, this.songSeconds());
    this.taken.tempo = true;
    this.engine.tempo(bpm);
    this.send({ type: 'tempo', bpm });
    this.showTaken();
  }

  shownTempo() {
    return this.follower.song.tempo;
  }

  jumpTyped() {
    const field = page('bar');
    const bar = field.valueAsNumber;
    if (field.validity.badInput || !Number.isInteger(bar) || bar < 1 || bar > 9999) {
      this.say('A bar is a whole number from 1 to 9999: the song plays on where it was.');
      field.value = 1;
      return;
    }
    this.say(this.withoutSound);
    this.taken.position = true;
    this.jumpedBar = bar;
    this.follower.jump(4 * (bar - 1), this.songSeconds());
    this.engine.bar(bar);
    this.send({ type: 'bar', bar });
    this.showTaken();
  }

  // The controls the musician took over, said once beside the title.
  showTaken() {
    const names = [...this.follower.takenNames()];
    if (this.taken.tempo && this.follower.changes('tempo')) names.push('Tempo');
    if (this.taken.transport && this.follower.changes('transport')) names.push('Song');
    if (this.taken.position && this.follower.changes('songPosition')) names.push('Bar');
    page('taken').textContent = names.length === 0 ? '' :
      `Yours now, no longer the patch's: ${names.join(', ')}.`;
  }

  // A key from the screen, the computer keyboard or Web MIDI, for the rack's first MIDI input; a
  // key pressed while silent starts the sound.
  // `frame`: the audio context's frame a MIDI keyboard's key is due at, if it tells.
  keyMessage(message, frame = undefined) {
    if (this.keysInstance < 0) return;
    const noteOn = (message & 0xf0) === 0x90 && (message >> 16) > 0;
    if (noteOn && !this.sounding) this.startSound();
    if (this.sounding) this.send({ type: 'midi', instance: this.keysInstance, message, frame });
  }

  // Each screen frame: the lanes, the song's place, the controls the patch moves and the lights.
  frame() {
    if (this.audio && this.lanes) {
      if (this.audio.startedAt !== null) {  // a rack waiting at its start writes nothing
        this.lanes.update(this.audio.context.currentTime);
        this.follower.follow(this.songSeconds());
        if (document.activeElement !== page('tempo')) page('tempo').value = this.shownTempo();
      }
      page('song-position').textContent = this.follower.songPlace();
      this.audio.levels(0.1).forEach((level, s) => {
        if (this.meters[s]) this.meters[s].value = level;
      });
      this.lanes.light(this.keys);
      lightPanels(this.rack, this.controls, (instance, pin) => this.lanes.reading(instance, pin),
        this.keys.sounding().length > 0);
      if (this.ended() === page('again').hidden) this.showSound();
      this.describeLanes();
    }
    this.showSong();
    requestAnimationFrame(() => this.frame());
  }

  // The song's button says what a press does; beside it, whether the song runs now.
  showSong() {
    const running = this.songRunning;
    const button = page('song');
    const text = running ? 'Stop song' : 'Play song';
    if (button.textContent !== text) button.textContent = text;
    button.classList.toggle('on', running);
    const state = !running ? 'stands' : this.sounding ? 'runs' : 'runs with the sound';
    if (page('song-state').textContent !== state) page('song-state').textContent = state;
  }

  // The lanes in words for a screen reader, once a second.
  describeLanes() {
    const now = performance.now();
    if (this.describedAt !== undefined && now - this.describedAt < 1000) return;
    this.describedAt = now;
    page('lanes-text').textContent = this.lanes.describe();
  }

  // A take: the rack plays from its start, and every change the musician makes is kept.
  async record() {
    if (this.withoutSound) return;
    this.recording = true;
    this.saves.take = null;
    this.saves.showTake(true);
    if (this.sounding) {
      await this.arm();
      this.playArmed();
      this.playKeys(this.keys.sounding());
    } else {
      await this.arm();
      this.startSound();
    }
  }

  async endTake() {
    const audio = this.audio;
    this.recording = false;
    if (!audio) return;
    const { take, end, full } = await audio.take();
    if (full) this.say('The take kept its first 65,536 changes only: what came after them is not in it.');
    this.saves.take = { setup: audio.setup, events: take, end, rate: audio.context.sampleRate,
      rack: this.rack };
    this.saves.showTake(false);
  }

  sampleRate() {
    return this.saves.sampleRate();
  }

  exported(seconds) {
    return this.saves.exported(seconds);
  }

  // What a control untouched by the musician stood at: the patch's value, and for a list the
  // patch's latest change of it as far as the song has played.
  shown(kind, instance, pin) {
    if (kind === 'input') return this.rack.instances[instance].constants[pin];
    let value = this.rack.instances[instance].pins[pin].value;
    for (const change of this.rack.timeline.lists)
      if (change.instance === instance && change.pin === pin && change.at <= this.follower.song.at)
        value = change.value;
    return value;
  }

  // The setup's host (setup.js's SetupHost and setup-store.js's KeeperHost).
  rackChoice() {
    return this.chosen.startsWith('file:')
      ? { file: this.chosen.slice('file:'.length), patch: this.choices[this.chosen] }
      : { rack: this.chosen };
  }

  controlsTaken() {
    const { lists, sliders } = this.controls;
    return [...this.follower.takenLists].map((key) => {
      const [instance, pin] = key.split(':').map(Number);
      return [instance, pin, Number((lists.get(key) ?? sliders.get(key).querySelector('input')).value)];
    });
  }

  songTaken() {
    const song = {};
    if (this.taken.tempo) song.tempo = this.tempo;
    if (this.taken.transport) song.song = this.songRunning;
    if (this.jumpedBar) song.bar = this.jumpedBar;
    return song;
  }

  // The keys Hold keeps on the screen's keyboard (a computer or MIDI key beyond it is not kept).
  heldKeys() {
    return [...this.keys.held].filter((key) => key >= kFirstKey && key < kFirstKey + kScreenKeys)
      .sort((a, b) => a - b);
  }

  moduleControls() {
    return this.controls;
  }

  sourceCount() {
    return this.rack.sources.length;
  }

  offersRack(name) {
    return Object.hasOwn(this.choices, name);
  }

  checkPatch(text) {
    return this.reader.check(text);
  }

  chooseRack(name) {
    return this.choose(name);
  }

  toggleHeld(key) {
    this.keys.toggleHeld(key);
  }

  latch(key) {
    this.keys.latch(key);
  }

  historyStartsHere() {
    this.history.startHere();
  }

  loaded() {
    return this.rack !== null;
  }

  settled() {
    return this.arming;
  }
}

// The page's one playground, also the handle its tests and the console read.
const playground = new Playground();
Object.defineProperty(window, 'playground', { value: playground });
playground.init().catch((error) => playground.say(`The playground failed to start: ${error.message}`));
