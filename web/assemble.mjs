// Writes the playground as one HTML file that needs nothing else: the scripts, the style, the
// engine's WebAssembly and the examples inlined.
//   node assemble.mjs <page folder> <engine .js> <engine .wasm> <examples folder> <output .html>
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const [pageDir, engineJs, engineWasm, examplesDir, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const pageFile = (name) => read(join(pageDir, name));
// Text inside a <script> element must not close it early.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1');
const base64 = (text) => Buffer.from(text).toString('base64');

const glue = read(engineJs);
const worklet = [glue, ...['engine.js', 'midi-messages.js', 'midi-clock.js', 'worklet.js'].map(pageFile)].join('\n');
const scripts = [glue, ...['engine.js', 'racks.js', 'keyboard.js', 'controls.js', 'follow.js', 'lanes.js',
  'audio.js', 'wav.js', 'take.js', 'midi-messages.js', 'midi-out.js', 'midi-ports.js', 'setup.js',
  'link.js', 'setup-store.js', 'history.js', 'drop.js', 'saves.js',
  'main.js'].map(pageFile)].join('\n');
const examples = {};
for (const name of readdirSync(examplesDir).filter((n) => n.endsWith('.json')).sort())
  examples[basename(name, '.json')] = read(join(examplesDir, name));

const parts = {
  STYLE: pageFile('style.css'),
  WASM: readFileSync(engineWasm).toString('base64'),
  WORKLET: base64(worklet),
  EXAMPLES: inScript(JSON.stringify(examples)),
  SCRIPTS: inScript(scripts),
};
writeFileSync(output, pageFile('playground.html').replace(/\/\*(STYLE|WASM|WORKLET|EXAMPLES|SCRIPTS)\*\//g,
  (_, part) => parts[part]));
