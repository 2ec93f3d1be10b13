// The signals scroll as lanes, named as in the timing diagram and drawn in the accent colour of
// the module they come from, the notes a MIDI output sounds as bars at their keys with their
// names, and grey shading where the host lets an instance idle. The lanes fill the height they
// are given, each at least kLeastLaneHeight. Each lane keeps the lowest and highest value of every column of the
// last seconds, drawn at the screen's own pixel ratio and drawn again at its new width when the
// window changes; the time axis marks bars and beats while the song runs, and a pointer over a
// lane shows its value there.
import { noteName } from './keyboard.js';
import { accent } from './words.js';

const kIdleColour = '#8a8a8a';
const kAxisColour = '#aab0bb';
const kLabelWidth = 170;  // beside the lanes; on a narrow screen the names stand over them
const kLeastLaneHeight = 18;
const kMostLaneHeight = 56;
const kAxisHeight = 16;
const kTail = 256;     // the newest samples of each lane kept to find them again in the next frame
const kSearch = 2048;  // how far from the clock's count of new samples the samples are looked for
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
    this.scratch = analysers.map((analyser) => new Float32Array(analyser.fftSize));
    this.tails = analysers.map(() => new Float32Array(kTail));  // each lane's newest samples seen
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
    // Where the page's layout gives the lanes the room left (the canvas placed over its box), the
    // lanes share it; elsewhere (one column on a phone) each is of a readable height.
    const fills = getComputedStyle(this.canvas).position === 'absolute';
    const room = fills ? this.canvas.parentElement.clientHeight : 0;
    const laneHeight = Math.floor((room - kAxisHeight - 4) / Math.max(1, this.rows.length));
    this.laneHeight = fills ? Math.max(kLeastLaneHeight, Math.min(kMostLaneHeight, laneHeight)) : 30;
    const height = this.rows.length * this.laneHeight + kAxisHeight + 4;
    this.ratio = ratio;
    this.width = width;
    this.labelWidth = width < 560 ? 0 : kLabelWidth;
    this.canvas.style.height = `${height}px`;
    this.canvas.width = Math.round(width * ratio);
    this.canvas.height = Math.round(height * ratio);
    const columns = Math.max(1, Math.round((width - this.labelWidth) * ratio));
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
    const length = this.scratch[0]?.length ?? 0;
    const estimate = Math.min(length, Math.round((now - this.lastTime) * this.sampleRate));
    this.lastTime = now;
    this.analysers.forEach((analyser, l) => analyser.getFloatTimeDomainData(this.scratch[l]));
    const fresh = this.freshSamples(estimate);
    this.scratch.forEach((samples, l) => this.tails[l].set(samples.subarray(length - kTail)));
    this.pending += fresh;
    const columns = Math.floor(this.pending / this.samplesPerColumn);
    if (columns === 0) return;
    this.pending -= columns * this.samplesPerColumn;
    this.lanes.forEach((lane, l) => this.take(l, fresh, columns));
    this.draw();
  }

  // How many of the analysers' samples are new since the last frame. The audio clock says about
  // how many; the samples themselves say exactly: the newest ones seen last time stand, in every
  // lane, just before the new ones. Firefox hands the analysers' samples over in bursts that
  // keep no step with its clock, so the clock alone would take some samples twice and skip
  // others (broken pulses); the nearest count to the clock's that the samples agree with is
  // taken, and the clock's where none does (the first frame, a gap longer than the analysers).
  freshSamples(estimate) {
    const length = this.scratch[0]?.length ?? 0;
    const fits = (fresh) => this.scratch.every((samples, l) => {
      const tail = this.tails[l];
      const at = length - fresh - kTail;
      for (let i = 0; i < kTail; i++) if (samples[at + i] !== tail[i]) return false;
      return true;
    });
    for (let off = 0; off <= kSearch; off++) {
      for (const fresh of off === 0 ? [estimate] : [estimate - off, estimate + off])
        if (fresh >= 0 && fresh <= length - kTail && fits(fresh)) return fresh;
    }
    return estimate;
  }

  take(l, fresh, columns) {
    const samples = this.scratch[l];
    const { low, high } = this.history[l];
    const shift = Math.min(columns, this.columns);
    low.copyWithin(0, shift);
    high.copyWithin(0, shift);
    const start = samples.length - fresh;
    for (let c = 0; c < shift; c++) {
      const from = start + Math.floor((c * fresh) / shift);
      const to = start + Math.floor(((c + 1) * fresh) / shift);
      [low[this.columns - shift + c], high[this.columns - shift + c]] = extremes(samples, samples, from, to);
    }
  }

  // The newest value of the lane labelled `label` (its highest in the last column), or null.
  latest(label) {
    const l = this.lanes.findIndex((lane) => lane.label === label);
    return l < 0 ? null : this.history[l].high[this.columns - 1];
  }

  // The note Arpline sounds, lit on the keyboard.
  light(keys) {
    let sounding = -1;
    for (const lane of this.lanes)
      if (lane.kind === 'notes') sounding = Math.max(sounding, this.latest(lane.label));
    for (const key of keys.container.querySelectorAll('.key'))
      key.classList.toggle('playing', Number(key.dataset.key) === sounding);
  }

  // An output's newest value and the highest it reached in the lanes' seconds, by its instance
  // and pin name; null for an output without a lane.
  reading(instance, pinName) {
    const l = this.lanes.findIndex((lane) => lane.instance === instance && lane.kind !== 'idle' &&
      (lane.label === pinName || lane.label.endsWith(` · ${pinName}`)));
    if (l < 0) return null;
    const [lowest, highest] = this.range(l);
    return { now: this.history[l].high[this.columns - 1], highest: Math.max(highest, -lowest) };
  }

  // The lanes in words, for a screen reader: what each shows and where it stands now.
  describe() {
    const parts = this.rows.map((lane) => {
      const l = this.lanes.indexOf(lane);
      const now = this.history[l].high[this.columns - 1];
      if (lane.kind === 'notes') return `${lane.label}: ${now >= 0 ? `playing ${noteName(now)}` : 'no note'}`;
      const [lowest, highest] = this.range(l);
      return `${lane.label}: ${now.toFixed(1)} now, from ${lowest.toFixed(1)} to ${highest.toFixed(1)}`;
    });
    return `The last ${kSeconds} seconds of the rack's outputs. ${parts.join('; ')}.`;
  }

  draw() {
    const g = this.canvas.getContext('2d');
    g.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    g.clearRect(0, 0, this.width, this.canvas.height / this.ratio);
    g.font = 'bold 12px sans-serif';
    this.rows.forEach((lane, row) => {
      const top = row * this.laneHeight + 4;
      const l = this.lanes.indexOf(lane);
      this.shadeIdle(g, lane.instance, top);
      if (this.labelWidth === 0) {  // the name over the lane, on a ground of its own
        g.fillStyle = 'rgba(15, 17, 21, 0.8)';
        g.fillRect(2, top + this.laneHeight / 2 - 9, g.measureText(lane.label).width + 4, 16);
      }
      g.fillStyle = accent(lane.instance);
      g.fillText(lane.label, 4, top + this.laneHeight / 2 + 4);
      lane.kind === 'notes' ? this.drawNotes(g, l, top) : this.drawStream(g, l, top);
    });
    this.drawAxis(g, this.rows.length * this.laneHeight + 4);
    this.drawPointer(g);
  }

  x(column) {
    return this.labelWidth + column / this.ratio;
  }

  shadeIdle(g, instance, top) {
    const idle = this.lanes.findIndex((lane) => lane.kind === 'idle' && lane.instance === instance);
    if (idle < 0) return;
    g.fillStyle = kIdleColour;
    g.globalAlpha = 0.25;
    const { high } = this.history[idle];
    for (let c = 0; c < this.columns; c++)
      if (high[c] >= 0.5) g.fillRect(this.x(c), top, 1 / this.ratio, this.laneHeight - 4);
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
    const y = (v) => top + (this.laneHeight - 6) * (1 - (v - lowest) / (highest - lowest));
    g.fillStyle = accent(this.lanes[l].instance);
    for (let c = 0; c < this.columns; c++)
      g.fillRect(this.x(c), y(high[c]), 1 / this.ratio, Math.max(1, y(low[c]) - y(high[c])));
  }

  // Each note as a bar at its key, its name where it starts.
  drawNotes(g, l, top) {
    const { high } = this.history[l];
    const y = (key) => top + (this.laneHeight - 6) * (1 - (key - 36) / 60);
    g.fillStyle = accent(this.lanes[l].instance);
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
    const pixelsPerSecond = (right - this.labelWidth) / kSeconds;
    g.fillStyle = kAxisColour;
    g.font = '10px sans-serif';
    g.fillRect(this.labelWidth, top, right - this.labelWidth, 1);
    const song = this.song();
    if (song.running && song.tempo > 0) {
      const secondsPerBeat = 60 / song.tempo;
      // Back to the song's first beat: before it there is no bar to number.
      for (let beat = Math.floor(song.position); beat >= 0; beat--) {
        const x = right - (song.position - beat) * secondsPerBeat * pixelsPerSecond;
        if (x < this.labelWidth) break;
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
    if (!this.pointer || this.pointer.x < this.labelWidth) {
      if (readout) readout.textContent = '';
      return;
    }
    const row = Math.floor((this.pointer.y - 4) / this.laneHeight);
    const lane = this.rows[row];
    const column = Math.min(this.columns - 1, Math.round((this.pointer.x - this.labelWidth) * this.ratio));
    if (!lane || column < 0) return;
    const l = this.lanes.indexOf(lane);
    const value = this.history[l].high[column];
    const ago = ((this.columns - 1 - column) * this.samplesPerColumn) / this.sampleRate;
    const text = lane.kind === 'notes'
      ? (value >= 0 ? noteName(value) : 'no note')
      : `${value.toFixed(2)}`;
    g.fillStyle = kAxisColour;
    g.fillRect(this.pointer.x, 0, 1, this.rows.length * this.laneHeight + 4);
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
