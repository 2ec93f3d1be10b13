// Writes the playground as one HTML file: usage:
//   node assemble.mjs <page folder> <engine .js> <engine .wasm> <examples folder> <output .html>
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
const [pageDir, engineJs, engineWasm, examplesDir, output] = process.argv.slice(2);
writeFileSync(output, readFileSync(join(pageDir, 'playground.html')));
