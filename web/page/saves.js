// What the page keeps of what was played and set, as files the musician saves: a take (every
// key and change from the rack's start) as a patch, a WAV file and a MIDI file, and the setup
// exported as a patch or as its sound. Methods of the playground (main.js).
const playgroundSaves = {
  // A take: the rack plays from its start, and every change the musician makes is kept.
  async record() {
    if (this.withoutSound) return;
    this.recording = true;
    this.take = null;
    this.showTake();
    if (this.sounding) {
      await this.arm();
      this.playArmed();
      this.playKeys(this.keys.sounding());
    } else {
      await this.arm();
      this.startSound();
    }
  },

  async endTake() {
    const audio = this.audio;
    this.recording = false;
    if (!audio) return;
    const { take, end, full } = await audio.take();
    if (full) this.say('The take kept its first 65,536 changes only: what came after them is not in it.');
    this.take = { setup: audio.setup, events: take, end, rate: audio.context.sampleRate,
      rack: this.rack };
    this.showTake();
  },

  showTake() {
    page('record').textContent = this.recording ? 'End the take' : 'Record a take';
    page('record').setAttribute('aria-pressed', String(this.recording));
    page('take-state').textContent = this.recording ? 'Recording…'
      : this.take ? `A take of ${(this.take.end / this.take.rate).toFixed(1)} s.`
        : 'Recording starts the rack from its start and keeps every key and change you make.';
    page('take-saves').hidden = !this.take || this.recording;
  },

  takeText() {
    return JSON.stringify(takePatch(this.take, this.take.rack, this.take.rate, kQuantumFrames),
      null, 2) + '\n';
  },

  saveTakePatch() {
    saveFile('data:application/json;charset=utf-8,' + encodeURIComponent(this.takeText()),
      'playground-take.json');
  },

  // What was heard: the take played again by the audio thread's own code, from the sample where
  // the page starts to be heard.
  async saveTakeSound() {
    try {
      const { sound } = await PlaygroundAudio.render(this.wasmModule, this.takeText(),
        this.take.rack.lanes.length, this.take.end - kQuantumFrames, this.take.rate);
      saveBlob(wavFile(sixteenBits(sound), this.take.rate), 'playground-take.wav');
    } catch (error) {
      this.say(`The take could not be rendered: ${error.message}`);
    }
  },

  // What the rack's MIDI outputs (Arpline's "MIDI Out") sent in the take, as modhost writes it.
  saveTakeMidi() {
    const setup = this.engine.setup();
    let bytes;
    try {
      this.engine.load(this.takeText());
      bytes = this.engine.midiFile();
    } catch (error) {
      this.say(`The take has no MIDI to save: ${error.message}`);
      return;
    } finally {
      this.engine.load(setup);
      if (this.taken.tempo) this.engine.tempo(this.tempo);
      if (this.taken.transport) this.engine.transport(this.songRunning);
    }
    saveBlob(new Blob([bytes], { type: 'audio/midi' }), 'playground-take.mid');
  },

  // The live audio's rate, or the patches' usual one where the browser plays none.
  sampleRate() {
    return this.audio?.context.sampleRate ?? 48000;
  },

  // The length asked for the export, or null with a message.
  exportSeconds() {
    const field = page('seconds');
    const seconds = field.valueAsNumber;
    if (field.validity.badInput || !Number.isFinite(seconds) || seconds <= 0 || seconds > 600) {
      this.say('Export how long? Give a number of seconds above 0 and at most 600.');
      return null;
    }
    this.say(this.withoutSound);
    return seconds;
  },

  exported(seconds = this.exportSeconds()) {
    return seconds === null ? null : this.engine.exportPatch(this.sampleRate(), seconds);
  },

  download() {
    const patch = this.exported();
    if (patch !== null)
      saveFile('data:application/json;charset=utf-8,' + encodeURIComponent(patch),
        'playground-patch.json');
  },

  // The exported setup, played for its length by the audio thread's own code, faster than real
  // time: what is heard and the lanes, from where the live page starts to be heard.
  rendered(seconds) {
    const rate = this.sampleRate();
    const frames = Math.round(seconds * rate) - kQuantumFrames;
    return PlaygroundAudio.render(this.wasmModule, this.exported(seconds), this.rack.lanes.length,
      frames, rate);
  },

  async saveSound() {
    const seconds = this.exportSeconds();
    if (seconds === null) return;
    page('save-sound').disabled = true;
    try {
      // The exported setup's sound, as modhost render writes it into audio.wav.
      const rate = this.sampleRate();
      const take = this.engine.take(rate, seconds);
      saveBlob(wavFile(take, rate), 'playground-sound.wav');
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

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  saveFile(url, name);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
