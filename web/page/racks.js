// The racks the page offers besides the examples: the modules wired in three ways.
const kPresetSteps = [1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0];

function presetRack(title, instances, wires) {
  return JSON.stringify({
    title,
    sampleRate: 48000,
    length: '8s',
    blockSize: 128,
    host: { tempo: 120, transport: true, songPosition: 0 },
    rack: instances,
    wires: wires.map(([from, to]) => ({ from, to })),
  }, null, 2);
}

const kClock = { name: 'clock', module: 'Nalto Pacer', lists: { 'Pulse Divide': '4' } };
const kSteps = {
  name: 'steps',
  module: 'Nalto Stepgate',
  lists: { Reset: '16' },
  streams: Object.fromEntries(kPresetSteps.map((v, i) => [String(i + 1), v])),
};
const kArp = { name: 'arp', module: 'Nalto Arpline', lists: { 'On/Off': 'On', Mode: 'Up' } };

export const kPresets = {
  'Pacer → Stepgate': presetRack('Pacer → Stepgate', [kClock, kSteps],
    [[['clock', 'Pulse Out'], ['steps', 'Input']]]),
  'Pacer → Arpline': presetRack('Pacer → Arpline', [kClock, kArp],
    [[['clock', 'Pulse Out'], ['arp', 'Gate']]]),
  'Pacer → Stepgate → Arpline': presetRack('Pacer → Stepgate → Arpline', [kClock, kSteps, kArp],
    [[['clock', 'Pulse Out'], ['steps', 'Input']], [['steps', 'Output'], ['arp', 'Gate']]]),
};
