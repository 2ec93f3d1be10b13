// Patches from outside the page (a file chosen or dropped, a link's, the one kept in this
// browser) read and checked on a thread of their own (patch-worker.js), by an engine of their
// own: the page plays on and its controls answer while a large or hostile patch is read, and the
// page's engine only ever loads a patch that was found playable.

// The most bytes a patch file may hold; a larger one is refused before its text is read.
export const kMostPatchBytes = 8000000;
// A reader that takes longer than this is stopped, and the patch refused.
const kLongestReadMs = 30000;

export class PatchReader {
  /** @param {WebAssembly.Module} wasmModule the page's engine, compiled */
  constructor(wasmModule) {
    this.wasmModule = wasmModule;
    this.worker = null;
    this.next = 1;
    /** @type {Map<number, {resolve: (text: string) => void, reject: (error: Error) => void}>} */
    this.waiting = new Map();
  }

  /**
   * A patch file's text, once the engine found it playable; throws an Error saying why not.
   * @param {File} file
   * @returns {Promise<string>}
   */
  read(file) {
    if (file.size > kMostPatchBytes) {  // refused at once, its text never read
      return Promise.reject(new Error(`it is ${megabytes(file.size)}, more than the ` +
        `${megabytes(kMostPatchBytes)} a patch may be`));
    }
    return this.ask({ file });
  }

  /**
   * Resolves when the engine finds a patch's text playable; throws an Error saying why not.
   * @param {string} text
   * @returns {Promise<void>}
   */
  async check(text) {
    await this.ask({ text });
  }

  ask(what) {
    const id = this.next++;
    const worker = this.readerThread();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.stop(new Error(`reading it took longer than ${kLongestReadMs / 1000} s`));
      }, kLongestReadMs);
      this.waiting.set(id, {
        resolve: (text) => { clearTimeout(timer); resolve(text); },
        reject: (error) => { clearTimeout(timer); reject(error); },
      });
      worker.postMessage({ id, module: this.wasmModule, mostBytes: kMostPatchBytes, ...what });
    });
  }

  readerThread() {
    if (this.worker) return this.worker;
    this.worker = new Worker(workerUrl());
    this.worker.onmessage = (event) => {
      const { id, text, refused } = event.data;
      const waiting = this.waiting.get(id);
      this.waiting.delete(id);
      if (!waiting) return;
      if (refused === undefined) waiting.resolve(text);
      else waiting.reject(new Error(refused));
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.stop(new Error(`the reader failed (${event.message || 'no reason given'})`));
    };
    return this.worker;
  }

  // Ends the reader's thread: every patch it was reading is refused with `error`; the next read
  // starts a new one.
  stop(error) {
    this.worker?.terminate();
    this.worker = null;
    for (const waiting of this.waiting.values()) waiting.reject(error);
    this.waiting.clear();
  }
}

function megabytes(bytes) {
  return `${(bytes / 1e6).toFixed(1)} MB`;
}

// The reader's script as a data: URL, which a page opened from disk may start.
function workerUrl() {
  return 'data:text/javascript;base64,' + document.getElementById('patch-reader-source').textContent;
}
