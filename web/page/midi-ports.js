// Web MIDI, asked for when the musician clicks "Use a MIDI keyboard" or "Play a synth over MIDI"
// (a refusal can be tried again), never at load. Keys come from the chosen input (every input at
// first) on the chosen channel (any at first) and reach the rack; the rack's MIDI goes to the
// chosen output (none at first) with the latency offset, the song's clock and the page's silence
// as chosen.
import { MidiOut } from './midi-out.js';

const kLatestLatencyMs = 500;
const kKeyMarginMs = 5;  // a key's way from the main thread to the audio thread, at the most
const kKeyLeadMs = 60;   // the longest a key waits so as to keep its time
const midiElement = (/** @type {string} */ id) => /** @type {any} */ (document.getElementById(id));

// A message from Web MIDI's bytes; system messages (0xF0 and up) are not the keys'.
function packedMidi(bytes) {
  if (bytes.length === 0 || bytes[0] >= 0xf0) return null;
  return bytes[0] | ((bytes[1] ?? 0) << 8) | ((bytes[2] ?? 0) << 16);
}

export class MidiPorts {
  // `send`: takes a key's packed message and the context's frame it is due at; `say`: tells
  // the musician of a value refused.
  constructor(send, say) {
    this.send = send;
    this.say = say;
    this.keyLead = 0;  // frames between what is heard and where a key is due
    this.keyLeadOf = null;  // the rack it was measured on
    this.access = null;
    this.out = new MidiOut();
    this.inputChoice = midiElement('midi-in');
    this.channelChoice = midiElement('midi-channel');
    this.outputChoice = midiElement('midi-out');
    this.channelChoice.append(new Option('Any (omni)', '0'));
    for (let channel = 1; channel <= 16; channel++)
      this.channelChoice.append(new Option(String(channel), String(channel)));
    for (const button of [midiElement('midi'), midiElement('midi-synth')])
      button.addEventListener('click', () => this.ask());
    this.outputChoice.onchange = () => this.chooseOutput();
    midiElement('midi-latency').onchange = () => this.latencyTyped();
    const clock = midiElement('midi-clock');
    const mute = midiElement('midi-mute');
    clock.onchange = () => this.out.sendClock(clock.checked);
    mute.onchange = () => this.out.silencePage(mute.checked);
  }

  // The rack now on the audio thread, or null while there is none.
  attach(audio) {
    this.out.attach(audio);
  }

  async ask() {
    const status = midiElement('midi-status');
    if (!navigator.requestMIDIAccess) {
      status.textContent = 'This browser offers no Web MIDI.';
      return;
    }
    status.textContent = 'Asking the browser for MIDI…';
    try {
      this.access = await navigator.requestMIDIAccess();
    } catch (error) {
      status.textContent = `MIDI is not available: ${(error.message || error.name).replace(/\.$/, '')}.`;
      for (const button of [midiElement('midi'), midiElement('midi-synth')])
        button.textContent = 'Try MIDI again';
      return;
    }
    this.access.onstatechange = () => this.showPorts();
    this.showPorts();
    for (const id of ['midi', 'midi-synth']) midiElement(id).hidden = true;
    for (const id of ['midi-in-box', 'midi-out-box']) midiElement(id).hidden = false;
  }

  // The ports as they are now; a choice whose port went falls back to every input, or none.
  showPorts() {
    const inputs = this.access.inputs;
    for (const [id, input] of inputs)
      input.onmidimessage = (event) => this.fromInput(id, event.data, event.timeStamp);
    offerPorts(this.inputChoice, 'Every input', inputs);
    const chosen = this.outputChoice.value;
    offerPorts(this.outputChoice, 'None', this.access.outputs);
    if (chosen !== this.outputChoice.value) this.chooseOutput();
    midiElement('midi-status').textContent = `MIDI: ${inputs.size} input(s) connected.`;
  }

  fromInput(id, bytes, timeStamp) {
    if (this.inputChoice.value !== '' && this.inputChoice.value !== id) return;
    const message = packedMidi(bytes);
    const channel = Number(this.channelChoice.value);
    if (message === null || (channel > 0 && (message & 0x0f) !== channel - 1)) return;
    this.send(message, this.keyFrame(timeStamp));
  }

  // The context's frame at which a key pressed at `at` (performance.now() ms) is due in the
  // rack: the frame heard then, plus the most the audio thread was seen playing ahead of what is
  // heard (up to kKeyLeadMs) and the key's way there. Keys keep their spacing to the sample; one
  // that waited longer (a busy main thread) plays at once.
  keyFrame(at) {
    const audio = this.out.audio;
    if (!audio || !(at > 0) || !this.out.audioClock) return undefined;
    const clock = this.out.audioClock;
    clock.read();
    const rate = audio.context.sampleRate;
    if (this.keyLeadOf !== audio) {
      this.keyLeadOf = audio;
      this.keyLead = 0;
    }
    const ahead = audio.context.currentTime * rate - clock.frameAt(performance.now());
    this.keyLead = Math.min(kKeyLeadMs * rate / 1000,
      Math.max(this.keyLead, ahead + kKeyMarginMs * rate / 1000));
    return clock.frameAt(at) + this.keyLead;
  }

  chooseOutput() {
    const id = this.outputChoice.value;
    this.out.choose(id === '' ? null : this.access.outputs.get(id));
  }

  latencyTyped() {
    const field = midiElement('midi-latency');
    const ms = field.valueAsNumber;
    if (field.validity.badInput || !Number.isFinite(ms) || Math.abs(ms) > kLatestLatencyMs) {
      this.say(`The MIDI latency offset is a number of milliseconds from -${kLatestLatencyMs} ` +
        `to ${kLatestLatencyMs}: it stays at ${this.out.latencyMs} ms.`);
      field.value = this.out.latencyMs;
      return;
    }
    this.say('');
    this.out.latencyMs = ms;
  }
}

// `list` offers `first` (the value '') and each port by name, keeping the choice while its port
// is there.
function offerPorts(list, first, ports) {
  const chosen = list.value;
  list.replaceChildren(new Option(first, ''));
  for (const [id, port] of ports) list.append(new Option(port.name || id, id));
  list.value = ports.has(chosen) ? chosen : '';
}
