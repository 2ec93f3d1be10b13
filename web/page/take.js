// A take as a patch: the setup the rack started from, with every change the musician made during
// the take at the sample where the rack played it (keys as MIDI, lists, step voltages, the tempo,
// the transport, jumps), as long as the take, in blocks of the live rack's quantum. A change the
// musician made to a control ends the patch's own later changes of it, as it did while playing.
const kTakeKindNames = [null, 'midi', 'list', 'input', 'tempo', 'transport', 'bar'];

// A patch time (samples, or a text such as "1.5s" or "250ms") in samples at `rate`.
function patchClock(time, rate) {
  if (typeof time === 'number') return time;
  const [, amount, unit] = /^([0-9.]+)\s*(ms|s)?$/.exec(String(time).trim()) ?? [];
  if (amount === undefined) return Infinity;
  return unit === 's' ? Math.round(Number(amount) * rate)
    : unit === 'ms' ? Math.round(Number(amount) * rate / 1000)
    : Number(amount);
}

// `value`: a patch's single value or its [[time, value], ...]; answers its changes before `at`
// (the value from the start for a single one), then [at, changed].
function changedAt(value, at, changed, rate) {
  const before = Array.isArray(value)
    ? value.filter(([time]) => patchClock(time, rate) < at)
    : value === undefined ? [] : [[0, value]];
  return [...before, [at, changed]];
}

export function takePatch(take, rack, rate, quantum) {
  const patch = JSON.parse(take.setup);
  const single = !Array.isArray(patch.rack);
  const module = (i) => (single ? patch : patch.rack[i]);
  const pin = (i, index) => rack.instances[i].pins[index];
  const host = (patch.host ??= {});
  for (let e = 0; e < take.events.length; e += 5) {
    const [at, kind, a, b, c] = take.events.subarray(e, e + 5);
    switch (kTakeKindNames[kind]) {
      case 'midi':
        (module(a).midi ??= []).push({ at, bytes: [b & 0xff, (b >> 8) & 0x7f, (b >> 16) & 0x7f] });
        break;
      case 'list': {
        const lists = (module(a).lists ??= {});
        const label = pin(a, b).choices.find((choice) => choice.value === c).label;
        lists[pin(a, b).name] = changedAt(lists[pin(a, b).name], at, label, rate);
        break;
      }
      case 'input': {
        const streams = (module(a).streams ??= {});
        const name = pin(a, b).name;
        const was = streams[name] ?? rack.instances[a].constants[b];
        streams[name] = { steps: changedAt(was?.steps ?? was, at, c, rate) };
        break;
      }
      case 'tempo': host.tempo = changedAt(host.tempo, at, a, rate); break;
      case 'transport': host.transport = changedAt(host.transport, at, a === 1, rate); break;
      case 'bar': host.songPosition = changedAt(host.songPosition, at, 4 * (a - 1), rate); break;
    }
  }
  // The patch's own MIDI and the musician's in one order of time; what lies past the take's end
  // would never sound in it (and modhost refuses it).
  const before = (time) => patchClock(time, rate) < take.end;
  for (const m of single ? [patch] : patch.rack) {
    for (const events of ['midi', 'statuses']) {
      if (!m[events]) continue;
      m[events] = m[events].filter((event) => before(event.at))
        .sort((x, y) => patchClock(x.at, rate) - patchClock(y.at, rate));
      if (m[events].length === 0) delete m[events];
    }
    for (const [name, value] of Object.entries(m.lists ?? {}))
      if (Array.isArray(value)) m.lists[name] = value.filter(([time]) => before(time));
  }
  for (const [name, value] of Object.entries(host))
    if (Array.isArray(value)) host[name] = value.filter(([time]) => before(time));
  if (Object.keys(host).length === 0) delete patch.host;
  patch.sampleRate = rate;
  patch.blockSize = quantum;
  patch.length = take.end;
  delete patch.calls;
  return patch;
}
