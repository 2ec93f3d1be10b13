// A WAV file of 16-bit stereo frames (left and right interleaved), for the sound the page saves.
export function wavFile(frames, sampleRate) {
  const channels = 2;
  const bytes = new DataView(new ArrayBuffer(44 + 2 * frames.length));
  const text = (at, value) => [...value].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  bytes.setUint32(4, 36 + 2 * frames.length, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  bytes.setUint32(16, 16, true);  // the format's size
  bytes.setUint16(20, 1, true);  // integer samples
  bytes.setUint16(22, channels, true);
  bytes.setUint32(24, sampleRate, true);
  bytes.setUint32(28, 2 * channels * sampleRate, true);  // bytes a second
  bytes.setUint16(32, 2 * channels, true);  // bytes a frame
  bytes.setUint16(34, 16, true);  // bits a sample
  text(36, 'data');
  bytes.setUint32(40, 2 * frames.length, true);
  frames.forEach((sample, i) => bytes.setInt16(44 + 2 * i, sample, true));
  return new Blob([bytes.buffer], { type: 'audio/wav' });
}

// Left and right channels of samples from -1 to 1 as 16-bit stereo frames; samples past full
// scale are held at it.
/** @param {Float32Array[]} channels left, right */
export function sixteenBits([left, right]) {
  const frames = new Int16Array(2 * left.length);
  for (let i = 0; i < left.length; i++) {
    frames[2 * i] = Math.round(32767 * Math.max(-1, Math.min(1, left[i])));
    frames[2 * i + 1] = Math.round(32767 * Math.max(-1, Math.min(1, right[i])));
  }
  return frames;
}
