// The signals scroll as lanes, named and coloured as in the timing diagram: outputs in blue, the
// notes a MIDI output sounds as bars at their keys, and grey shading where the host lets an
// instance idle. Each lane keeps the lowest and highest value of every column of the last seconds.
const kOutputColour = '#1f5fa8';
const kIdleColour = '#8a8a8a';
const kLabelWidth = 190;
const kLaneHeight = 34;
const kSeconds = 6;

class Lanes {
  // `lanes`: the engine's lanes ({label, instance, kind}); `analysers`: one per lane.
  constructor(canvas, lanes, analysers, sampleRate) {
    this.canvas = canvas;
    this.lanes = lanes.slice(0, analysers.length);
    this.analysers = analysers;
    this.rows = this.lanes.filter((lane) => lane.kind !== 'idle');
    canvas.width = canvas.clientWidth || 900;
    canvas.height = this.rows.length * kLaneHeight + 8;
    this.columns = canvas.width - kLabelWidth;
    this.samplesPerColumn = (kSeconds * sampleRate) / this.columns;
    this.history = this.lanes.map(() => ({ low: new Float32Array(this.columns), high: new Float32Array(this.columns) }));
    this.scratch = new Float32Array(analysers[0]?.fftSize ?? 0);
    this.pending = 0;
    this.lastTime = null;
  }

  // Takes the samples that arrived since the last frame and draws.
  update(now, sampleRate) {
    if (this.lastTime === null) this.lastTime = now;
    const fresh = Math.min(this.scratch.length, Math.round((now - this.lastTime) * sampleRate));
    this.lastTime += fresh / sampleRate;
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
      let lo = Infinity, hi = -Infinity;
      for (let i = from; i < Math.max(to, from + 1); i++) {
        lo = Math.min(lo, this.scratch[i]);
        hi = Math.max(hi, this.scratch[i]);
      }
      low[this.columns - shift + c] = lo;
      high[this.columns - shift + c] = hi;
    }
  }

  draw() {
    const g = this.canvas.getContext('2d');
    g.clearRect(0, 0, this.canvas.width, this.canvas.height);
    g.font = 'bold 12px sans-serif';
    this.rows.forEach((lane, row) => {
      const top = row * kLaneHeight + 4;
      const l = this.lanes.indexOf(lane);
      this.shadeIdle(g, lane.instance, top);
      g.fillStyle = kOutputColour;
      g.fillText(lane.label, 4, top + kLaneHeight / 2 + 4);
      lane.kind === 'notes' ? this.drawNotes(g, l, top) : this.drawStream(g, l, top);
    });
  }

  shadeIdle(g, instance, top) {
    const idle = this.lanes.findIndex((lane) => lane.kind === 'idle' && lane.instance === instance);
    if (idle < 0) return;
    g.fillStyle = kIdleColour;
    g.globalAlpha = 0.25;
    const { high } = this.history[idle];
    for (let c = 0; c < this.columns; c++)
      if (high[c] >= 0.5) g.fillRect(kLabelWidth + c, top, 1, kLaneHeight - 4);
    g.globalAlpha = 1;
  }

  drawStream(g, l, top) {
    const { low, high } = this.history[l];
    let lowest = 0, highest = 1;
    for (let c = 0; c < this.columns; c++) {
      lowest = Math.min(lowest, low[c]);
      highest = Math.max(highest, high[c]);
    }
    const y = (v) => top + (kLaneHeight - 6) * (1 - (v - lowest) / (highest - lowest));
    g.fillStyle = kOutputColour;
    for (let c = 0; c < this.columns; c++)
      g.fillRect(kLabelWidth + c, y(high[c]), 1, Math.max(1, y(low[c]) - y(high[c])));
  }

  drawNotes(g, l, top) {
    const { high } = this.history[l];
    g.fillStyle = kOutputColour;
    for (let c = 0; c < this.columns; c++)
      if (high[c] >= 0) g.fillRect(kLabelWidth + c, top + (kLaneHeight - 6) * (1 - (high[c] - 36) / 60), 1, 3);
  }
}
