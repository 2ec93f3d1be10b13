// Writes the playground as one HTML file that needs nothing else: the page's scripts, its worklet
// and its patch reader, each bundled by esbuild from its ES modules (page/main.js,
// page/worklet.js, page/patch-worker.js) with the
// engine's emscripten glue, the style, the engine's WebAssembly and the examples inlined.
//   node assemble.mjs <page folder> <engine .js> <engine .wasm> <examples folder> <output .html>
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { build } from 'esbuild';

const [pageDir, engineJs, engineWasm, examplesDir, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const pageFile = (name) => read(join(pageDir, name));
// Text inside a <script> element must not close it early.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1');
const base64 = (text) => Buffer.from(text).toString('base64');

// The engine's glue is emscripten's CommonJS module, imported as 'nalto-engine'; its branch for
// node, which needs node's own modules, never runs in a browser and is left out of the bundle.
const engineGlue = {
  name: 'nalto-engine',
  setup(bundler) {
    bundler.onResolve({ filter: /^nalto-engine$/ }, () => ({ path: resolve(engineJs) }));
  },
};

async function bundle(entry) {
  const result = await build({
    entryPoints: [join(pageDir, entry)],
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: ['es2022'],
    external: ['fs', 'path', 'crypto', 'url', 'module', 'worker_threads', 'ws'],
    plugins: [engineGlue],
    write: false,
    logLevel: 'error',
  });
  return result.outputFiles[0].text;
}

const [scripts, worklet, reader] = await Promise.all([bundle('main.js'), bundle('worklet.js'),
  bundle('patch-worker.js')]);
const examples = {};
for (const name of readdirSync(examplesDir).filter((n) => n.endsWith('.json')).sort())
  examples[basename(name, '.json')] = read(join(examplesDir, name));

const parts = {
  STYLE: pageFile('style.css'),
  WASM: readFileSync(engineWasm).toString('base64'),
  WORKLET: base64(worklet),
  READER: base64(reader),
  EXAMPLES: inScript(JSON.stringify(examples)),
  SCRIPTS: inScript(scripts),
};
writeFileSync(output, pageFile('playground.html').replace(/\/\*(STYLE|WASM|WORKLET|READER|EXAMPLES|SCRIPTS)\*\//g,
  (_, part) => parts[part]));
