// What the page keeps of what was played and set, as files the musician saves: a take (every
// key and change from the rack's start) as a patch, a WAV file and a MIDI file, and the setup
// exported as a patch or as its sound.
import { PlaygroundAudio } from './audio.js';
import { page, saveBlob, saveFile } from './dom.js';
import { takePatch } from './take.js';
import { sixteenBits, wavFile } from './wav.js';

const kQuantumFrames = 128;

/**
 * A take as the audio thread answered it, with the setup and the rack it played.
 * @typedef {{setup: string, events: Float64Array, end: number, rate: number, rack: any}} Take
 */

/**
 * What the saves ask of the page: its main-thread engine and compiled WebAssembly, the page's
 * message, the live audio's rate (or null where none plays), the rack's lanes, and the setup put
 * back in the engine after it played a take.
 * @typedef {object} SavesHost
 * @property {ReturnType<typeof import('./engine.js').engineApi>} engine
 * @property {WebAssembly.Module} wasmModule
 * @property {(text: string) => void} say
 * @property {() => string} withoutSound
 * @property {() => number | null} liveRate
 * @property {() => number} laneCount
 * @property {(setup: string) => void} restoreSetup
 */

export class Saves {
  /** @param {SavesHost} host */
  constructor(host) {
    this.host = host;
    /** @type {Take | null} */
    this.take = null;
    page('export').onclick = () => this.download();
    page('save-sound').onclick = () => this.saveSound();
    page('take-patch').onclick = () => this.saveTakePatch();
    page('take-wav').onclick = () => this.saveTakeSound();
    page('take-midi').onclick = () => this.saveTakeMidi();
  }

  showTake(recording) {
    page('record').textContent = recording ? 'End the take' : 'Record a take';
    page('record').setAttribute('aria-pressed', String(recording));
    page('take-state').textContent = recording ? 'Recording…'
      : this.take ? `A take of ${(this.take.end / this.take.rate).toFixed(1)} s.`
        : 'Recording starts the rack from its start and keeps every key and change you make.';
    page('take-saves').hidden = !this.take || recording;
  }

  takeText() {
    const take = /** @type {Take} */ (this.take);
    return JSON.stringify(takePatch(take, take.rack, take.rate, kQuantumFrames), null, 2) + '\n';
  }

  saveTakePatch() {
    saveFile('data:application/json;charset=utf-8,' + encodeURIComponent(this.takeText()),
      'playground-take.json');
  }

  // What was heard: the take played again by the audio thread's own code, from the sample where
  // the page starts to be heard.
  async saveTakeSound() {
    const take = /** @type {Take} */ (this.take);
    try {
      const { sound } = await PlaygroundAudio.render(this.host.wasmModule, this.takeText(),
        take.rack.lanes.length, take.end - kQuantumFrames, take.rate);
      saveBlob(wavFile(sixteenBits(sound), take.rate), 'playground-take.wav');
    } catch (error) {
      this.host.say(`The take could not be rendered: ${error.message}`);
    }
  }

  // What the rack's MIDI outputs (Arpline's "MIDI Out") sent in the take, as modhost writes it.
  saveTakeMidi() {
    const engine = this.host.engine;
    const setup = engine.setup();
    let bytes;
    try {
      engine.load(this.takeText());
      bytes = engine.midiFile();
    } catch (error) {
      this.host.say(`The take has no MIDI to save: ${error.message}`);
      return;
    } finally {
      this.host.restoreSetup(setup);
    }
    saveBlob(new Blob([bytes], { type: 'audio/midi' }), 'playground-take.mid');
  }

  // The live audio's rate, or the patches' usual one where the browser plays none.
  sampleRate() {
    return this.host.liveRate() ?? 48000;
  }

  // The length asked for the export, or null with a message.
  exportSeconds() {
    const field = page('seconds');
    const seconds = field.valueAsNumber;
    if (field.validity.badInput || !Number.isFinite(seconds) || seconds <= 0 || seconds > 600) {
      this.host.say('Export how long? Give a number of seconds above 0 and at most 600.');
      return null;
    }
    this.host.say(this.host.withoutSound());
    return seconds;
  }

  exported(seconds = this.exportSeconds()) {
    return seconds === null ? null : this.host.engine.exportPatch(this.sampleRate(), seconds);
  }

  download() {
    const patch = this.exported();
    if (patch !== null)
      saveFile('data:application/json;charset=utf-8,' + encodeURIComponent(patch),
        'playground-patch.json');
  }

  // The exported setup, played for its length by the audio thread's own code, faster than real
  // time: what is heard and the lanes, from where the live page starts to be heard.
  rendered(seconds) {
    const rate = this.sampleRate();
    const frames = Math.round(seconds * rate) - kQuantumFrames;
    return this.renderSetup(this.exported(seconds), this.host.laneCount(), frames, rate);
  }

  // A setup played by the audio thread's own code, faster than real time: `frames` samples at
  // `rate`, from the rack's second quantum.
  renderSetup(setup, laneCount, frames, rate) {
    return PlaygroundAudio.render(this.host.wasmModule, setup, laneCount, frames, rate);
  }

  async saveSound() {
    const seconds = this.exportSeconds();
    if (seconds === null) return;
    page('save-sound').disabled = true;
    try {
      // The exported setup's sound, as modhost render writes it into audio.wav.
      const rate = this.sampleRate();
      const take = this.host.engine.take(rate, seconds);
      saveBlob(wavFile(take, rate), 'playground-sound.wav');
    } catch (error) {
      this.host.say(`The sound could not be rendered: ${error.message}`);
    } finally {
      page('save-sound').disabled = false;
    }
  }
}
