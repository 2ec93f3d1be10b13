// The signals scroll as lanes, named and coloured as in the timing diagram: outputs in blue, the
// notes a MIDI output sounds as bars at their keys with their names, and grey shading where the
// host lets an instance idle. Each lane keeps the lowest and highest value of every column of the
// last seconds, drawn at the screen's own pixel ratio and drawn again at its new width when the
// window changes; the time axis marks bars and beats while the song runs, and a pointer over a
// lane shows its value there.
import { noteName } from './keyboard.js';

const kOutputColour = '#1f5fa8';
const kIdleColour = '#8a8a8a';
const kAxisColour = '#999';
const kLabelWidth = 170;
const kLaneHeight = 34;
const kAxisHeight = 16;
const kSeconds = 6;

export class Lanes {
  // `lanes`: the engine's lanes ({label, instance, kind}); `analysers`: one per lane; `song()`
  // answers the song's place now ({position, tempo, running}).
  constructor(canvas, lanes, analysers, sampleRate, song) {
    this.canvas = canvas;
    this.lanes = lanes.slice(0, analysers.length);
    this.analysers = analysers;
    this.sampleRate = sampleRate;
    this.song = song;
    this.rows = this.lanes.filter((lane) => lane.kind !== 'idle');
    this.scratch = new Float32Array(analysers[0]?.fftSize ?? 0);
    this.pending = 0;
    this.lastTime = null;
    this.pointer = null;
    canvas.onpointermove = (event) => {
      this.pointer = { x: event.offsetX, y: event.offsetY };
      this.draw();
    };
    canvas.onpointerleave = () => {
      this.pointer = null;
      this.draw();
    };
    this.resize();
  }

  // The canvas as wide as it shows, in device pixels; what was seen is kept, stretched to fit or
  // narrowed with each new column holding every old one it covers, so no pulse is lost.
  resize() {
    const ratio = window.devicePixelRatio || 1;
    const width = this.canvas.clientWidth || 900;
    const height = this.rows.length * kLaneHeight + kAxisHeight + 4;
    this.ratio = ratio;
    this.width = width;
    this.canvas.style.height = `${height}px`;
    this.canvas.width = Math.round(width * ratio);
    this.canvas.height = Math.round(height * ratio);
    const columns = Math.max(1, Math.round((width - kLabelWidth) * ratio));
    const old = this.history;
    this.history = this.lanes.map((_, l) => {
      const low = new Float32Array(columns), high = new Float32Array(columns);
      if (old) {
        const was = old[l].low.length;
        for (let c = 0; c < columns; c++) {
          const from = Math.floor((c * was) / columns);
          const to = Math.floor(((c + 1) * was) / columns);
          [low[c], high[c]] = extremes(old[l].low, old[l].high, from, to);
        }
      } else {
        high.fill(this.lanes[l].kind === 'notes' ? -1 : 0);
      }
      return { low, high };
    });
    this.columns = columns;
    this.samplesPerColumn = (kSeconds * this.sampleRate) / columns;
    this.draw();
  }

  // Takes the samples that arrived since the last frame and draws.
  update(now) {
    if (this.lastTime === null) this.lastTime = now;
    const fresh = Math.min(this.scratch.length, Math.round((now - this.lastTime) * this.sampleRate));
    this.lastTime += fresh / this.sampleRate;
    this.pending += fresh;
    const columns = Math.floor(this.pending / this.samplesPerColumn);
    if (columns === 0) return;
    this.pending -= columns * this.samplesPerColumn;
    this.lanes.forEach((lane, l) => this.take(l, fresh, columns));
    this.draw();
  }

  take(l, fresh, columns) {
    this.analysers[l].getFloatTimeDomainData(this.scratch);
    const { low, high } = this.history[l];
    const shift = Math.min(columns, this.columns);
    low.copyWithin(0, shift);
    high.copyWithin(0, shift);
    const start = this.scratch.length - fresh;
    for (let c = 0; c < shift; c++) {
      const from = start + Math.floor((c * fresh) / shift);
      const to = start + Math.floor(((c + 1) * fresh) / shift);
      [low[this.columns - shift + c], high[this.columns - shift + c]] =
        extremes(this.scratch, this.scratch, from, to);
    }
  }

  // The newest value of the lane labelled `label` (its highest in the last column), or null.
  latest(label) {
    const l = this.lanes.findIndex((lane) => lane.label === label);
    return l < 0 ? null : this.history[l].high[this.columns - 1];
  }

  // What the rack plays now, lit in the page: the note Arpline sounds on the keyboard, the step
  // Stepgate plays among its sliders, and Pacer's pulse beside its name.
  light(keys, controls) {
    let sounding = -1;
    for (const lane of this.lanes)
      if (lane.kind === 'notes') sounding = Math.max(sounding, this.latest(lane.label));
    for (const key of keys.container.querySelectorAll('.key'))
      key.classList.toggle('playing', Number(key.dataset.key) === sounding);
    controls.boxes.forEach((box, i) => {
      const label = this.lanes.find((lane) => lane.instance === i)?.label ?? '';
      const prefix = label.includes('·') ? label.slice(0, label.lastIndexOf('·') + 2) : '';
      const pulse = this.latest(`${prefix}Pulse Out`);
      box.querySelector('legend').classList.toggle('pulse', pulse !== null && pulse >= 0.5);
      const staircase = this.latest(`${prefix}Pin vc`);
      const step = staircase === null ? null : String(Math.round(staircase * 10));
      for (const slider of box.querySelectorAll('label.step'))
        slider.classList.toggle('playing', slider.querySelector('input').dataset.pin === step);
    });
  }

  draw() {
    const g = this.canvas.getContext('2d');
    g.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    g.clearRect(0, 0, this.width, this.canvas.height / this.ratio);
    g.font = 'bold 12px sans-serif';
    this.rows.forEach((lane, row) => {
      const top = row * kLaneHeight + 4;
      const l = this.lanes.indexOf(lane);
      this.shadeIdle(g, lane.instance, top);
      g.fillStyle = kOutputColour;
      g.fillText(lane.label, 4, top + kLaneHeight / 2 + 4);
      lane.kind === 'notes' ? this.drawNotes(g, l, top) : this.drawStream(g, l, top);
    });
    this.drawAxis(g, this.rows.length * kLaneHeight + 4);
    this.drawPointer(g);
  }

  x(column) {
    return kLabelWidth + column / this.ratio;
  }

  shadeIdle(g, instance, top) {
    const idle = this.lanes.findIndex((lane) => lane.kind === 'idle' && lane.instance === instance);
    if (idle < 0) return;
    g.fillStyle = kIdleColour;
    g.globalAlpha = 0.25;
    const { high } = this.history[idle];
    for (let c = 0; c < this.columns; c++)
      if (high[c] >= 0.5) g.fillRect(this.x(c), top, 1 / this.ratio, kLaneHeight - 4);
    g.globalAlpha = 1;
  }

  range(l) {
    const { low, high } = this.history[l];
    let lowest = 0, highest = 1;
    for (let c = 0; c < this.columns; c++) {
      lowest = Math.min(lowest, low[c]);
      highest = Math.max(highest, high[c]);
    }
    return [lowest, highest];
  }

  drawStream(g, l, top) {
    const { low, high } = this.history[l];
    const [lowest, highest] = this.range(l);
    const y = (v) => top + (kLaneHeight - 6) * (1 - (v - lowest) / (highest - lowest));
    g.fillStyle = kOutputColour;
    for (let c = 0; c < this.columns; c++)
      g.fillRect(this.x(c), y(high[c]), 1 / this.ratio, Math.max(1, y(low[c]) - y(high[c])));
  }

  // Each note as a bar at its key, its name where it starts.
  drawNotes(g, l, top) {
    const { high } = this.history[l];
    const y = (key) => top + (kLaneHeight - 6) * (1 - (key - 36) / 60);
    g.fillStyle = kOutputColour;
    g.font = '10px sans-serif';
    for (let c = 0; c < this.columns; c++) {
      if (high[c] < 0) continue;
      g.fillRect(this.x(c), y(high[c]), 1 / this.ratio, 3);
      if (c > 0 && high[c - 1] !== high[c] && this.x(c) < this.width - 20)
        g.fillText(noteName(high[c]), this.x(c) + 1, y(high[c]) - 1);
    }
    g.font = 'bold 12px sans-serif';
  }

  // Bars (numbered) and beats while the song runs; seconds while it stands.
  drawAxis(g, top) {
    const right = this.x(this.columns);
    const pixelsPerSecond = (right - kLabelWidth) / kSeconds;
    g.fillStyle = kAxisColour;
    g.font = '10px sans-serif';
    g.fillRect(kLabelWidth, top, right - kLabelWidth, 1);
    const song = this.song();
    if (song.running && song.tempo > 0) {
      const secondsPerBeat = 60 / song.tempo;
      // Back to the song's first beat: before it there is no bar to number.
      for (let beat = Math.floor(song.position); beat >= 0; beat--) {
        const x = right - (song.position - beat) * secondsPerBeat * pixelsPerSecond;
        if (x < kLabelWidth) break;
        const bar = beat % 4 === 0;
        g.fillRect(x, top, 1, bar ? 8 : 4);
        if (bar) g.fillText(`bar ${beat / 4 + 1}`, x + 2, top + 13);
      }
    } else {
      for (let s = 0; s <= kSeconds; s++) {
        const x = right - s * pixelsPerSecond;
        g.fillRect(x, top, 1, 4);
        g.fillText(s === 0 ? 'now' : `−${s} s`, Math.min(x + 2, right - 24), top + 13);
      }
    }
    g.font = 'bold 12px sans-serif';
  }

  // The value of the lane under the pointer, at the column under it.
  drawPointer(g) {
    const readout = document.getElementById('lane-value');
    if (!this.pointer || this.pointer.x < kLabelWidth) {
      if (readout) readout.textContent = '';
      return;
    }
    const row = Math.floor((this.pointer.y - 4) / kLaneHeight);
    const lane = this.rows[row];
    const column = Math.min(this.columns - 1, Math.round((this.pointer.x - kLabelWidth) * this.ratio));
    if (!lane || column < 0) return;
    const l = this.lanes.indexOf(lane);
    const value = this.history[l].high[column];
    const ago = ((this.columns - 1 - column) * this.samplesPerColumn) / this.sampleRate;
    const text = lane.kind === 'notes'
      ? (value >= 0 ? noteName(value) : 'no note')
      : `${value.toFixed(2)}`;
    g.fillStyle = kAxisColour;
    g.fillRect(this.pointer.x, 0, 1, this.rows.length * kLaneHeight + 4);
    if (readout) readout.textContent = `${lane.label}: ${text}, ${ago.toFixed(2)} s ago`;
  }
}

// The lowest of `lows` and the highest of `highs` from `from` up to `to`, at least the one at `from`.
function extremes(lows, highs, from, to) {
  let lo = Infinity, hi = -Infinity;
  for (let i = from; i < Math.max(to, from + 1); i++) {
    lo = Math.min(lo, lows[i]);
    hi = Math.max(hi, highs[i]);
  }
  return [lo, hi];
}
