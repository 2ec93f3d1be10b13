// The patch reader's thread: reads a patch file and asks an engine of its own whether the patch
// can be played, so that no patch, however large or hostile, holds up the page's own thread.
// Each request: { id, module, file? , text?, mostBytes }; each answer: { id, text } for a patch
// the engine takes, or { id, refused } saying why not.
import NaltoEngine from 'nalto-engine';
import { engineApi } from './engine.js';

/** @type {ReturnType<typeof engineApi> | null} */
let engine = null;

async function engineFor(wasmModule) {
  if (!engine) {
    engine = engineApi(await NaltoEngine({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
        return {};
      },
    }));
  }
  return engine;
}

// The patch's text, or an Error saying why it is not read: its size is checked first.
async function patchText(request) {
  if (request.file) {
    const size = request.file.size;
    if (size > request.mostBytes) {
      throw new Error(`it is ${megabytes(size)}, more than the ${megabytes(request.mostBytes)} ` +
        'a patch may be');
    }
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(await request.file.arrayBuffer());
    } catch {
      throw new Error('it is not text (UTF-8)');
    }
  }
  if (request.text.length > request.mostBytes)
    throw new Error(`it is more than the ${megabytes(request.mostBytes)} a patch may be`);
  return request.text;
}

function megabytes(bytes) {
  return `${(bytes / 1e6).toFixed(1)} MB`;
}

self.onmessage = async (event) => {
  const request = event.data;
  try {
    const text = await patchText(request);
    const checker = await engineFor(request.module);
    try {
      checker.load(text);
    } catch (error) {
      if (!(error instanceof Error) || error.constructor !== Error) engine = null;  // broken: a new one next time
      throw error;
    }
    self.postMessage({ id: request.id, text });
  } catch (error) {
    self.postMessage({ id: request.id, refused: error instanceof Error ? error.message : String(error) });
  }
};
