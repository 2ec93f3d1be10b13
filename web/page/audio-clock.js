// When a frame of an audio context is heard, on the performance.now() clock, for the timestamps
// the page gives MIDI messages. The context's own output timestamp, read now and then, says it
// for one frame, but with the jitter of the audio thread's bursts (tens of milliseconds on a busy
// machine): read straight, it would scatter a steady clock. So the readings of the last seconds
// are fitted with a line (least squares, older readings weighing less, its slope held near the
// context's sample rate until the readings span a few seconds), which follows a sound device
// that runs slow or fast and moves a frame's time by far less than a reading's jitter.

const kForgetSeconds = 10;   // a reading weighs e^-1 of a new one after this long
const kSlopeHold = 1;        // how firmly the slope holds to the sample rate at first (s²)
const kReadingEveryMs = 5;   // readings closer together add nothing

export class AudioClock {
  /** @param {BaseAudioContext} context */
  constructor(context) {
    this.context = context;
    this.origin = null;  // [context seconds, performance ms] of the first reading
    this.lastRead = -Infinity;
    // Weighted sums of x (context seconds since the origin) and y (performance ms since the
    // origin, less 1000 x): the line is y = offset + slope x.
    this.w = 0;
    this.x = 0;
    this.y = 0;
    this.xx = 0;
    this.xy = 0;
    this.latestX = 0;
    this.offset = 0;
    this.slope = 0;
  }

  // Seconds of the context's time the readings span.
  span() {
    return this.latestX;
  }

  // Takes a reading of the context's output timestamp (once in a few milliseconds at most).
  read() {
    const now = performance.now();
    if (now - this.lastRead < kReadingEveryMs) return;
    this.lastRead = now;
    if (this.context.state !== 'running') return;  // a context's time stands while suspended
    const [seconds, ms] = outputStamp(/** @type {AudioContext} */ (this.context), now);
    if (this.origin === null) this.origin = [seconds, ms];
    const x = seconds - this.origin[0];
    const y = ms - this.origin[1] - 1000 * x;
    const keep = Math.exp(-Math.max(0, x - this.latestX) / kForgetSeconds);
    this.latestX = Math.max(this.latestX, x);
    this.w = this.w * keep + 1;
    this.x = this.x * keep + x;
    this.y = this.y * keep + y;
    this.xx = this.xx * keep + x * x;
    this.xy = this.xy * keep + x * y;
    const meanX = this.x / this.w;
    const meanY = this.y / this.w;
    this.slope = (this.xy - this.w * meanX * meanY) / (this.xx - this.w * meanX * meanX + kSlopeHold);
    this.offset = meanY - this.slope * meanX;
  }

  // The context's frame heard at `ms` on the performance.now() clock.
  /** @param {number} ms */
  frameAt(ms) {
    if (this.origin === null) this.read();
    const x = (ms - this.origin[1] - this.offset) / (1000 + this.slope);
    return (x + this.origin[0]) * this.context.sampleRate;
  }

  // The performance.now() time at which `frame` of the context is heard.
  /** @param {number} frame */
  heardAt(frame) {
    if (this.origin === null) this.read();
    const x = frame / this.context.sampleRate - this.origin[0];
    return this.origin[1] + 1000 * x + this.offset + this.slope * x;
  }
}

// [context seconds, performance ms] of the same moment of what is heard: the context's output
// timestamp where it has one, else its current time less its output latency, now.
function outputStamp(context, now) {
  const stamp = context.getOutputTimestamp?.();
  if (stamp?.performanceTime > 0) return [stamp.contextTime, stamp.performanceTime];
  const ahead = context.outputLatency || context.baseLatency || 0;
  return [context.currentTime - ahead, now];
}
