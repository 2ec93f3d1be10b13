// The engine's C interface as JavaScript calls, for the page, its audio thread and node alike.
// `m` is an instantiated engine module.
export function engineApi(m) {
  const failure = () => new Error(m.UTF8ToString(m._nalto_text()));
  const withText = (text, call) => {
    const size = m.lengthBytesUTF8(text) + 1;
    const pointer = m._malloc(size);
    m.stringToUTF8(text, pointer, size);
    try {
      return call(pointer);
    } finally {
      m._free(pointer);
    }
  };
  const text = (pointer) => {
    if (!pointer) throw failure();
    return m.UTF8ToString(pointer);
  };
  const ok = (code) => {
    if (code !== 0) throw failure();
  };
  const floats = (pointer, count) => new Float32Array(m.HEAPF32.buffer, pointer, count);
  return {
    modules: () => JSON.parse(text(m._nalto_modules())),
    load: (patch) => ok(withText(patch, (p) => m._nalto_load(p))),
    describe: () => JSON.parse(text(m._nalto_describe())),
    render: () => text(m._nalto_render()),
    exportPatch: (sampleRate, seconds) => text(m._nalto_export(sampleRate, seconds)),
    // The setup's sound as modhost's audio.wav holds it: 16-bit stereo frames, interleaved.
    take: (sampleRate, seconds) => {
      ok(m._nalto_take(sampleRate, seconds));
      const frames = m._nalto_take_frames();
      return new Int16Array(m.HEAP16.buffer, m._nalto_take_samples(), 2 * frames).slice();
    },
    setup: () => text(m._nalto_setup()),
    midiFile: () => {
      const pointer = m._nalto_midi_file();
      if (!pointer) throw failure();
      return new Uint8Array(m.HEAPU8.buffer, pointer, m._nalto_midi_file_size()).slice();
    },
    setList: (instance, pin, value) => m._nalto_list(instance, pin, value),
    setInput: (instance, pin, value) => m._nalto_input(instance, pin, value),
    start: (sampleRate) => ok(m._nalto_start(sampleRate)),
    // The audio thread's calls: they allocate nothing.
    play: () => m._nalto_play(),
    sound: (quantum) => floats(m._nalto_sound(), quantum),
    lanes: (count) => floats(m._nalto_lanes(), count),
    // Each listened source's loudest sample in the latest quantum, as heard.
    levels: (count) => floats(m._nalto_levels(), count),
    // What the rack's MIDI outputs sent in the latest quantum: `room` pairs of (sample within the
    // quantum, packed message), the first midiOutCount() of them filled; and the song at the
    // quantum's start: [position in beats, tempo, running (1) or not (0)].
    midiOut: (room) => new Int32Array(m.HEAP32.buffer, m._nalto_midi_out(), 2 * room),
    midiOutCount: () => m._nalto_midi_out_count(),
    song: () => new Float64Array(m.HEAPF64.buffer, m._nalto_song(), 3),
    quanta: () => m._nalto_quanta(),
    allocations: () => m._nalto_allocations(),
    transport: (running) => m._nalto_transport(running ? 1 : 0),
    tempo: (bpm) => m._nalto_tempo(bpm),
    bar: (bar) => m._nalto_bar(bar),
    // A MIDI message `ahead` samples into the next quantum (or later), 0 at its start.
    midi: (instance, message, ahead = 0) => m._nalto_midi(instance, message, ahead),
    source: (index, gain, muted) => m._nalto_source(index, gain, muted ? 1 : 0),
    changeList: (instance, pin, value) => m._nalto_change_list(instance, pin, value),
    changeInput: (instance, pin, value) => m._nalto_change_input(instance, pin, value),
  };
}
