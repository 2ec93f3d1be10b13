// The cost of one live quantum: the loaded rack played at 48000 samples per second, the
// transport running and a key held on its first MIDI input; the median of ten rounds, in
// microseconds. The benchmarks run it under node, in Chromium and in Firefox.
function benchQuantum(engine, quanta) {
  const rack = engine.describe();
  const keys = rack.instances.findIndex((i) => i.pins.some((p) => p.input && p.type === 'MIDI'));
  engine.start(48000);
  engine.transport(true);
  if (keys >= 0) engine.midi(keys, 0x90 | (64 << 8) | (100 << 16));
  for (let q = 0; q < quanta; q++) engine.play();  // warming up
  const rounds = [];
  for (let round = 0; round < 10; round++) {
    const started = performance.now();
    for (let q = 0; q < quanta; q++) engine.play();
    rounds.push(((performance.now() - started) * 1000) / quanta);
  }
  rounds.sort((a, b) => a - b);
  return rounds[5];
}
