// What the page's scripts use that the DOM's own types do not declare: the engine's emscripten
// glue, and the audio thread's globals.

declare module 'nalto-engine' {
  /** Instantiates the engine's WebAssembly; resolves to the emscripten module. */
  const NaltoEngine: (options?: object) => Promise<any>;
  export default NaltoEngine;
}

declare class AudioWorkletProcessor {
  readonly port: MessagePort;
  constructor(options?: any);
}
declare function registerProcessor(name: string, processor: typeof AudioWorkletProcessor): void;
declare const sampleRate: number;
declare const currentFrame: number;
