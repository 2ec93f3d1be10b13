// Undo and redo of the module controls' changes: Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y (⌘ on a Mac),
// each change put back as the musician would move its control. A slider's moves in one go (each
// within a second of the last) are one change. While a text or number field is typed into, the
// keys are the field's own. Choosing another rack starts a new history.
import { typingInto } from './keyboard.js';

const kOneMoveMs = 1000;

/**
 * What the history asks of the page: the rack now loaded (a new one starts a new history), the
 * value a control untouched by the musician stands at, and a control moved as the musician moves it.
 * @typedef {object} HistoryHost
 * @property {() => object | null} rack
 * @property {(kind: string, instance: number, pin: number) => number} shown
 * @property {(key: string, value: number) => void} move
 */

export class ControlHistory {
  /** @param {HistoryHost} host */
  constructor(host) {
    this.host = host;
    this.rack = null;
    this.moving = false;  // the history itself moves a control
    window.addEventListener('keydown', (event) => this.key(event));
  }

  // A change the musician makes, as `change(kind, instance, pin, value)` hears it.
  record(kind, instance, pin, value) {
    if (this.moving) return;
    this.ownRack();
    const key = `${instance}:${pin}`;
    const last = this.done.at(-1);
    const now = performance.now();
    if (kind === 'input' && last?.key === key && this.undone.length === 0 && now - last.at < kOneMoveMs) {
      last.after = value;
      last.at = now;
    } else {
      const before = this.values.get(key) ?? this.host.shown(kind, instance, pin);
      this.done.push({ key, before, after: value, at: now });
    }
    this.values.set(key, value);
    this.undone = [];
  }

  undo() {
    this.ownRack();
    const change = this.done.pop();
    if (!change) return;
    this.move(change.key, change.before);
    this.undone.push(change);
  }

  redo() {
    this.ownRack();
    const change = this.undone.pop();
    if (!change) return;
    this.move(change.key, change.after);
    change.at = -Infinity;  // a redone change is whole: the next move starts another
    this.done.push(change);
  }

  move(key, value) {
    this.moving = true;
    try {
      this.host.move(key, value);
    } finally {
      this.moving = false;
    }
    this.values.set(key, value);
  }

  // A setup put back is where the history starts: its controls' values are what an undo returns to.
  startHere() {
    this.ownRack();
    this.done = [];
    this.undone = [];
  }

  // The history belongs to the rack it was made on.
  ownRack() {
    if (this.rack === this.host.rack()) return;
    this.rack = this.host.rack();
    this.done = [];
    this.undone = [];
    this.values = new Map();
  }

  key(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || typingInto(event.target)) return;
    const letter = event.key.toLowerCase();
    const redo = (letter === 'z' && event.shiftKey) || (letter === 'y' && !event.shiftKey);
    if (letter !== 'z' && !redo) return;
    event.preventDefault();
    if (redo) this.redo();
    else this.undo();
  }
}
