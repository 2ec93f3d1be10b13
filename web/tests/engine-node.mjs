// The playground's engine under node, as the page's main thread drives it.
//   node --no-experimental-fetch engine-node.mjs <build/web/web> render <patch.json>
//       prints the patch's outputs as modhost render writes them
//   node --no-experimental-fetch engine-node.mjs <build/web/web> live <patch.json> <seconds>
//       plays the patch live for that long; prints quanta played and allocations while playing
//   node --no-experimental-fetch engine-node.mjs <build/web/web> bench <patch.json> <quanta>
//       plays the patch live, a key held, and prints the microseconds one quantum takes
//   node --no-experimental-fetch engine-node.mjs <build/web/web> mutate <examples> <count>
//       loads <count> mutated patches made from the examples' (the same ones every run) and
//       plays each that loads for a moment; fails unless each ends in a message or plays, and
//       the engine still loads a good patch after them all
import { createRequire } from 'node:module';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import vm from 'node:vm';
import { engineApi } from '../page/engine.js';

const [folder, command, patchPath, seconds] = process.argv.slice(2);
const here = new URL('.', import.meta.url).pathname;
// benchQuantum(), as the benchmarks run it in the browsers too.
/* global benchQuantum */
vm.runInThisContext(readFileSync(join(here, '../../bench/playground-quantum.js'), 'utf8'));
const NaltoEngine = createRequire(import.meta.url)(resolve(folder, 'playground.js'));
const engine = engineApi(await NaltoEngine());
if (command === 'mutate') {
  mutatePatches(engine, patchPath, Number(seconds));
  process.exit(0);
}
engine.load(readFileSync(patchPath, 'utf8'));
if (command === 'render') {
  process.stdout.write(engine.render());
} else if (command === 'bench') {
  console.log(`${benchQuantum(engine, Number(seconds)).toFixed(2)} µs per quantum`);
} else {
  const rate = 48000;
  engine.start(rate);
  engine.transport(true);
  const quanta = Math.round((Number(seconds) * rate) / 128);
  for (let i = 0; i < quanta; ++i) engine.play();
  console.log(`quanta ${engine.quanta()} allocations ${engine.allocations()}`);
}

// A patch text changed a little: bytes flipped, dropped, doubled or swapped for JSON's own, a
// value replaced by one of another kind or size, or a piece of another patch spliced in.
function mutated(texts, random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  let text = pick(texts);
  const changes = 1 + Math.floor(random() * 2);
  for (let c = 0; c < changes; c++) {
    const at = Math.floor(random() * text.length);
    const kind = Math.floor(random() * 6);
    if (kind === 0) text = text.slice(0, at) + String.fromCharCode(32 + Math.floor(random() * 95)) + text.slice(at + 1);
    else if (kind === 1) text = text.slice(0, at) + text.slice(at + 1 + Math.floor(random() * 20));
    else if (kind === 2) text = text.slice(0, at) + pick(['{', '}', '[', ']', ',', ':', '"', '-', '0', 'e9']) + text.slice(at);
    else if (kind === 3) text = text.replace(/-?[0-9][0-9.e]*/g, (n) => (random() < 0.2 ? pick(['-1', '0', '1e300', '65537', '"9s"', 'null', '[]', '{}', '2147483648', '0.5']) : n));
    else if (kind === 4) text = text.replace(/"[^"]*"/g, (q) => (random() < 0.1 ? pick(['"Nalto Pacer"', '""', '"Pulse Out"', '"rack"', '1', 'true', '"0s"', '"99999s"', '"MIDI Out"']) : q));
    else {
      const other = pick(texts);
      const from = Math.floor(random() * other.length);
      text = text.slice(0, at) + other.slice(from, from + Math.floor(random() * 200)) + text.slice(at);
    }
  }
  return text;
}

function mutatePatches(engine, folder, count) {
  const texts = readdirSync(folder).filter((f) => f.endsWith('.json')).sort()
    .map((f) => readFileSync(join(folder, f), 'utf8'));
  let seed = 12345;
  const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  let loaded = 0;
  let refused = 0;
  for (let i = 0; i < count; i++) {
    const text = mutated(texts, random);
    try {
      engine.load(text);
    } catch (error) {
      if (!(error instanceof Error) || error instanceof WebAssembly.RuntimeError || !error.message)
        throw new Error(`patch ${i} ended in no message but ${error}:\n${text}`);
      refused++;
      continue;
    }
    loaded++;
    engine.describe();
    engine.start(48000);
    for (let q = 0; q < 64; q++) engine.play();
  }
  engine.load(texts[0]);
  console.log(`${count} mutated patches: ${refused} refused with a message, ${loaded} loaded and played`);
}
