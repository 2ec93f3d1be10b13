// Arpline's keys: an on-screen keyboard for a mouse, a pen or a finger (a drag slides from key to
// key; with Hold, a touch holds a key until touched again), the computer keyboard (A W S E D F T G
// Y H U J K as on a piano, Z and X an octave down and up); Web MIDI's keys come through
// midi-ports.js. Each hands a packed MIDI message (status, key << 8, velocity << 16) to `send`; a
// key ends with a note-on of velocity 0. A note sounds while anything holds its key.
export const kFirstKey = 60;  // C4, the on-screen keyboard's first key
export const kScreenKeys = 25;
const kComputerKeys = 'awsedftgyhujk';  // C to C an octave up, white and black keys as on a piano
const kLowestOctave = -4;
const kHighestOctave = 4;
const kNoteNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

export function noteMessage(key, velocity) {
  return 0x90 | (key << 8) | (velocity << 16);
}

export function noteName(key) {
  return `${kNoteNames[key % 12]}${Math.floor(key / 12) - 1}`;
}

// Where the musician types text, a letter is the field's, not a key's.
export function typingInto(target) {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA') return true;
  return target instanceof HTMLInputElement &&
    ['text', 'number', 'search', 'email', 'url', 'password', 'tel'].includes(target.type);
}

export class Keys {
  // `container`: where the on-screen keys go; `hold`: the Hold box; `octave`: where the computer
  // keys' range is told.
  constructor(container, hold, octave, send) {
    this.container = container;
    this.holdBox = hold;
    this.octaveText = octave;
    this.send = send;
    this.count = new Map();    // key -> how many things hold it
    this.pointers = new Map(); // pointer id -> the key it holds, or null between keys
    this.computer = new Map(); // computer key -> the key it started
    this.held = new Set();     // keys kept by Hold
    this.waiting = new Set();  // keys kept by Hold, not yet heard
    this.octave = 0;
    this.build();
    hold.addEventListener('change', () => {
      if (!hold.checked) for (const key of [...this.held]) this.toggleHeld(key);
    });
    window.addEventListener('keydown', (event) => this.computerKey(event, true), true);
    window.addEventListener('keyup', (event) => this.computerKey(event, false), true);
    window.addEventListener('blur', () => this.releaseComputerKeys());
    this.tellOctave();
  }

  build() {
    for (let key = kFirstKey; key < kFirstKey + kScreenKeys; key++) {
      // A key takes the focus (Tab) and plays with Enter or Space as with a click.
      const button = document.createElement('div');
      button.className = [1, 3, 6, 8, 10].includes(key % 12) ? 'key black' : 'key white';
      button.dataset.key = String(key);
      button.setAttribute('role', 'button');
      button.setAttribute('aria-pressed', 'false');
      button.setAttribute('aria-label', noteName(key));
      button.tabIndex = 0;
      if (key % 12 === 0) button.textContent = noteName(key);
      button.addEventListener('keydown', (event) => this.focusedKey(event, key, true));
      button.addEventListener('keyup', (event) => this.focusedKey(event, key, false));
      this.container.append(button);
    }
    const c = this.container;
    c.addEventListener('pointerdown', (event) => this.pointerDown(event));
    c.addEventListener('pointermove', (event) => this.pointerMove(event));
    for (const end of ['pointerup', 'pointercancel'])
      c.addEventListener(end, (event) => this.pointerUp(event));
    c.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  focusedKey(event, key, down) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (event.repeat) return;
    if (this.holdBox.checked) {
      if (down) this.toggleHeld(key);
    } else if (down) {
      this.press(key);
    } else {
      this.release(key);
    }
  }

  // A Web MIDI note while Hold is on, latched as a computer key is: a key pressed stays until
  // pressed again. Answers whether it took the message (without Hold, notes pass on untouched,
  // on their own channel).
  midiKey(message) {
    const status = message & 0xf0;
    if (!this.holdBox.checked || (status !== 0x90 && status !== 0x80)) return false;
    if (status === 0x90 && (message >> 16) > 0) this.toggleHeld((message >> 8) & 0x7f);
    return true;
  }

  keyAt(x, y) {
    const element = /** @type {HTMLElement | null | undefined} */ (
      document.elementFromPoint(x, y)?.closest?.('.key'));
    return element && this.container.contains(element) ? Number(element.dataset.key) : null;
  }

  pointerDown(event) {
    const key = this.keyAt(event.clientX, event.clientY);
    if (key === null || event.button !== 0) return;
    event.preventDefault();
    if (this.holdBox.checked) {
      this.toggleHeld(key);
      return;
    }
    this.container.setPointerCapture?.(event.pointerId);
    this.pointers.set(event.pointerId, key);
    this.press(key);
  }

  // A drag slides from key to key.
  pointerMove(event) {
    if (!this.pointers.has(event.pointerId)) return;
    const was = this.pointers.get(event.pointerId);
    const key = this.keyAt(event.clientX, event.clientY);
    if (key === was) return;
    this.pointers.set(event.pointerId, key);
    if (key !== null) this.press(key);
    if (was !== null) this.release(was);
  }

  pointerUp(event) {
    if (!this.pointers.has(event.pointerId)) return;
    const key = this.pointers.get(event.pointerId);
    this.pointers.delete(event.pointerId);
    if (key !== null) this.release(key);
  }

  toggleHeld(key) {
    if (this.held.delete(key)) {
      this.release(key);
    } else {
      this.held.add(key);
      this.press(key);
    }
  }

  // A key Hold keeps, put back while the page is silent: lit now, heard once the sound starts.
  latch(key) {
    this.held.add(key);
    this.count.set(key, (this.count.get(key) ?? 0) + 1);
    this.light(key, true);
    this.waiting.add(key);
  }

  // The latched keys still waiting to be heard, once.
  unheard() {
    const keys = [...this.waiting];
    this.waiting.clear();
    return keys;
  }

  computerKey(event, down) {
    if (event.ctrlKey || event.metaKey || event.altKey || typingInto(event.target)) return;
    const letter = event.key.toLowerCase();
    const at = kComputerKeys.indexOf(letter);
    if (at < 0 && letter !== 'z' && letter !== 'x') return;
    // No list, button or slider takes a piano key: a list would jump to a choice.
    event.preventDefault();
    if (event.repeat) return;
    if (at < 0) {
      if (down) this.shiftOctave(letter === 'z' ? -1 : 1);
    } else if (down && this.holdBox.checked) {
      this.toggleHeld(kFirstKey + 12 * this.octave + at);  // Hold latches a computer key too
    } else if (down && !this.computer.has(letter)) {
      const key = kFirstKey + 12 * this.octave + at;
      this.computer.set(letter, key);
      this.press(key);
    } else if (!down && this.computer.has(letter)) {
      this.release(this.computer.get(letter));
      this.computer.delete(letter);
    }
  }

  shiftOctave(by) {
    this.octave = Math.max(kLowestOctave, Math.min(kHighestOctave, this.octave + by));
    this.tellOctave();
  }

  tellOctave() {
    const first = kFirstKey + 12 * this.octave;
    this.octaveText.textContent = `${noteName(first)} to ${noteName(first + 12)}`;
  }

  releaseComputerKeys() {
    for (const key of this.computer.values()) this.release(key);
    this.computer.clear();
  }

  press(key) {
    const count = (this.count.get(key) ?? 0) + 1;
    this.count.set(key, count);
    if (count === 1) {
      this.light(key, true);
      this.send(noteMessage(key, 100));
    }
  }

  release(key) {
    const count = (this.count.get(key) ?? 0) - 1;
    if (count > 0) {
      this.count.set(key, count);
      return;
    }
    this.count.delete(key);
    this.waiting.delete(key);
    this.light(key, false);
    this.send(noteMessage(key, 0));
  }

  light(key, on) {
    const element = this.container.querySelector(`[data-key="${key}"]`);
    element?.classList.toggle('held', on);
    element?.setAttribute('aria-pressed', String(on));
  }

  // The keys that sound now, lowest first.
  sounding() {
    return [...this.count.keys()].sort((a, b) => a - b);
  }

  // Everything let go: Hold, the pointers and the computer keys.
  releaseAll() {
    for (const key of this.count.keys()) {
      this.light(key, false);
      this.send(noteMessage(key, 0));
    }
    this.count.clear();
    this.waiting.clear();
    this.pointers.clear();
    this.computer.clear();
    this.held.clear();
  }
}
