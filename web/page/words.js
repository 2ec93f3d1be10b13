// The modules as a musician knows them: each module's short name and what it is, each pin's name
// in musical words with its unit, and one accent colour per instance of the rack, shared by its
// panel, its cables and its lanes. The design's own pin names stay beside them as secondary text.

// Dark enough behind light text, bright enough on the page's dark ground (AA contrast or better).
export const kAccents = ['#f2a33a', '#4fc3f7', '#f06ba8', '#8bd17c', '#b39ddb', '#ffd54f'];

/** @param {number} instance */
export function accent(instance) {
  return kAccents[instance % kAccents.length];
}

const kModules = {
  'Nalto Pacer': { short: 'Pacer', what: 'Tempo clock' },
  'Nalto Stepgate': { short: 'Stepgate', what: 'Step sequencer' },
  'Nalto Arpline': { short: 'Arpline', what: 'Arpeggiator' },
  'Nalto Clock Divider': { short: 'Clock Divider', what: "The module authors' example" },
};

// By module, then by the design's pin name; a list and an input of one name (Stepgate's "Reset")
// are told apart by `list:` and `in:`.
const kPins = {
  'Nalto Pacer': {
    'list:Pulse Divide': { name: 'Pulses per beat' },
    'Pulse Out': { name: 'Pulse' },
    'Bar Start': { name: 'Bar' },
    'Tempo Out': { name: 'Tempo', unit: 'bpm ÷ 10' },
    'Transport Run': { name: 'Run' },
  },
  'Nalto Stepgate': {
    'Input': { name: 'Clock' },
    'list:Reset': { name: 'Steps' },
    'in:Reset': { name: 'Reset gate', unit: 'V' },
    'Output': { name: 'Gate out' },
    'Pin vc': { name: 'Step CV' },
  },
  'Nalto Arpline': {
    'MIDI In': { name: 'Keys' },
    'Gate': { name: 'Gate', unit: 'V' },
    'list:On/Off': { name: 'Arpeggio' },
    'list:Mode': { name: 'Order' },
    'MIDI Out': { name: 'Notes' },
    'Pulse Out': { name: 'Step pulse' },
  },
  'Nalto Clock Divider': {
    'Clock': { name: 'Clock' },
    'list:Divide': { name: 'Divide by' },
    'Out': { name: 'Out' },
  },
};

/** The module's short name and what it is. */
export function moduleWords(module) {
  return kModules[module] ?? { short: module.replace(/^Nalto /, ''), what: '' };
}

/**
 * A pin's musical name and unit; an unknown pin keeps its design name.
 * @returns {{name: string, unit?: string}}
 */
export function pinWords(module, pin) {
  const pins = kPins[module] ?? {};
  const kind = pin.choices ? 'list:' : pin.input ? 'in:' : 'out:';
  const words = pins[kind + pin.name] ?? pins[pin.name];
  if (words) return words;
  if (/^\d+$/.test(pin.name)) return { name: `Step ${pin.name}`, unit: 'V' };
  return { name: pin.name, unit: pin.type === 'stream' && pin.input ? 'V' : undefined };
}
