// The playground's engine under node, as the page's main thread drives it.
//   node --no-experimental-fetch engine-node.mjs <build/web/web> render <patch.json>
//       prints the patch's outputs as modhost render writes them
//   node --no-experimental-fetch engine-node.mjs <build/web/web> live <patch.json> <seconds>
//       plays the patch live for that long; prints quanta played and allocations while playing
//   node --no-experimental-fetch engine-node.mjs <build/web/web> bench <patch.json> <quanta>
//       plays the patch live, a key held, and prints the microseconds one quantum takes
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import vm from 'node:vm';

const [folder, command, patchPath, seconds] = process.argv.slice(2);
const here = new URL('.', import.meta.url).pathname;
for (const script of ['../page/engine.js', '../../bench/playground-quantum.js'])
  vm.runInThisContext(readFileSync(join(here, script), 'utf8'));
const NaltoEngine = createRequire(import.meta.url)(resolve(folder, 'playground.js'));
const engine = engineApi(await NaltoEngine());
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
