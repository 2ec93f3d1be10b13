// A WAV file of one channel of 16-bit samples, for the sound the page saves. Samples past full
// scale are held at it.
function wavFile(samples, sampleRate) {
  const bytes = new DataView(new ArrayBuffer(44 + 2 * samples.length));
  const text = (at, value) => [...value].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  bytes.setUint32(4, 36 + 2 * samples.length, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  bytes.setUint32(16, 16, true);  // the format's size
  bytes.setUint16(20, 1, true);  // integer samples
  bytes.setUint16(22, 1, true);  // one channel
  bytes.setUint32(24, sampleRate, true);
  bytes.setUint32(28, 2 * sampleRate, true);  // bytes a second
  bytes.setUint16(32, 2, true);  // bytes a frame
  bytes.setUint16(34, 16, true);  // bits a sample
  text(36, 'data');
  bytes.setUint32(40, 2 * samples.length, true);
  samples.forEach((sample, i) =>
    bytes.setInt16(44 + 2 * i, Math.round(32767 * Math.max(-1, Math.min(1, sample))), true));
  return new Blob([bytes.buffer], { type: 'audio/wav' });
}
