// A panel per instance of the rack, as a musician knows a module: its name and accent colour, its
// lists as switches (two choices), knobs with their choices written around them (up to eight) or
// a row of numbered buttons (more), its constant stream inputs as faders in volts (Stepgate's
// steps, with a light on the step that plays), and a jack with a light for every other pin, the
// rack's wires drawn between the jacks as cables. Every control is a native input: a list is a
// group of radio buttons, a fader a range input. `change(kind, instance, pin, value)` hears every
// change. Answers the lists (each group answering `value`, `options` and `selectedOptions` as a
// list box does) and the faders by "instance:pin", and each instance's panel.
import { accent, moduleWords, pinWords } from './words.js';

const kKnobMost = 8;  // more choices than this stand in a row of buttons

export function buildPanels(container, rack, change) {
  container.textContent = '';
  const controls = { lists: new Map(), sliders: new Map(), boxes: [], jacks: new Map() };
  rack.instances.forEach((instance, i) => {
    const panel = document.createElement('section');
    panel.className = 'panel';
    panel.style.setProperty('--accent', accent(i));
    panel.dataset.instance = String(i);
    const words = moduleWords(instance.module);
    const heading = document.createElement('h3');
    heading.id = `panel-${i}`;
    heading.innerHTML = '<span class="module"></span> <span class="what"></span>';
    heading.firstElementChild.textContent = words.short;
    heading.lastElementChild.textContent = instance.name ? `${instance.name} · ${words.what}` : words.what;
    panel.setAttribute('aria-labelledby', heading.id);
    panel.append(heading);
    const face = document.createElement('div');
    face.className = 'face';
    const faders = document.createElement('div');
    faders.className = 'sliders';
    const jacks = document.createElement('div');
    jacks.className = 'jacks';
    for (const pin of instance.pins) {
      const key = `${i}:${pin.index}`;
      if (pin.choices) {
        const list = listControl(instance.module, pin, key, (value) => change('list', i, pin.index, value));
        controls.lists.set(key, list);
        face.append(list);
        continue;
      }
      const constant = instance.constants[pin.index];
      if (pin.input && pin.type === 'stream' && constant !== undefined) {
        const fader = slider(instance.module, pin, constant, (value) => change('input', i, pin.index, value));
        controls.sliders.set(key, fader);
        faders.append(fader);
        continue;
      }
      const jack = jackFor(instance.module, pin, key);
      controls.jacks.set(key, jack);
      jacks.append(jack);
    }
    if (faders.childElementCount) face.append(faders);
    panel.append(face, jacks);
    controls.boxes.push(panel);
    container.append(panel);
  });
  return controls;
}

// A list's choices as radio buttons in a group named by the list's musical name and its choice
// now ("Steps 16"); the group answers as a list box does, so the page's other parts move it alike.
function listControl(module, pin, key, onChange) {
  const words = pinWords(module, pin);
  const group = /** @type {any} */ (document.createElement('fieldset'));
  const count = pin.choices.length;
  group.className = `list ${count <= 2 ? 'switch' : count <= kKnobMost ? 'knob' : 'row'}`;
  group.dataset.pin = pin.name;
  const legend = document.createElement('legend');
  legend.innerHTML = '<span class="name"></span> <b class="now"></b>';
  legend.firstElementChild.textContent = words.name;
  group.append(legend);
  const dial = count > 2 && count <= kKnobMost ? knobPicture() : null;
  if (dial) group.append(dial);
  const labels = pin.choices.map((choice, c) => {
    const label = document.createElement('label');
    label.dataset.choice = choice.label;
    const radio = document.createElement('input');
    Object.assign(radio, { type: 'radio', name: `list-${key}`, value: String(choice.value) });
    const text = document.createElement('span');
    text.textContent = choice.label;
    label.append(radio, text);
    if (dial) {
      // Around the knob from 7 o'clock to 5 o'clock, as a rotary switch's positions.
      const angle = ((-135 + (270 * c) / Math.max(1, count - 1)) * Math.PI) / 180;
      label.style.left = `${50 + 40 * Math.sin(angle)}%`;
      label.style.top = `${58 - 34 * Math.cos(angle)}%`;
    }
    group.append(label);
    return label;
  });
  const secondary = document.createElement('small');
  secondary.className = 'pin-name';
  secondary.textContent = pin.name;
  group.append(secondary);
  const radios = labels.map((label) => label.querySelector('input'));
  const show = () => {
    const at = radios.findIndex((radio) => radio.checked);
    labels.forEach((label, c) => label.classList.toggle('checked', c === at));
    legend.lastElementChild.textContent = at < 0 ? '' : pin.choices[at].label;
    if (dial) dial.style.setProperty('--turn', `${-135 + (270 * at) / Math.max(1, count - 1)}deg`);
  };
  const options = pin.choices.map((choice) => ({ value: String(choice.value), text: choice.label }));
  Object.defineProperties(group, {
    value: {
      get: () => radios.find((radio) => radio.checked)?.value ?? '',
      set: (value) => {
        for (const radio of radios) radio.checked = radio.value === String(value);
        show();
      },
    },
    options: { get: () => options },
    selectedOptions: { get: () => options.filter((option) => option.value === group.value) },
  });
  group.value = String(pin.value);
  // A choice clicked or moved to with the arrow keys, or a change dispatched on the group.
  group.addEventListener('change', () => {
    show();
    onChange(Number(group.value));
  });
  // The knob itself turns to the next choice, and back to the first after the last.
  dial?.addEventListener('click', () => {
    const at = radios.findIndex((radio) => radio.checked);
    const next = radios[(at + 1) % radios.length];
    next.checked = true;
    next.focus();
    next.dispatchEvent(new Event('change', { bubbles: true }));
  });
  return group;
}

function knobPicture() {
  const dial = document.createElement('span');
  dial.className = 'dial';
  dial.setAttribute('aria-hidden', 'true');
  dial.innerHTML = '<svg viewBox="-20 -20 40 40"><circle r="15" class="cap"/><circle r="12" class="top"/>' +
    '<line y1="-4" y2="-12" class="pointer"/></svg>';
  return dial;
}

// A stream input's fader: from 0 V to 4 V, wider where its value lies outside; a light above it.
function slider(module, pin, value, onChange) {
  const words = pinWords(module, pin);
  const step = /^\d+$/.test(pin.name);
  const label = document.createElement('label');
  label.className = step ? 'step' : 'step level';
  const led = document.createElement('span');
  led.className = 'led';
  // A step's number stands above it in the row of Steps' choices.
  const name = document.createElement('span');
  name.className = step ? 'name screen-reader' : 'name';
  name.textContent = step ? pin.name : words.name;
  const input = document.createElement('input');
  const min = Math.min(0, Math.floor(value));
  const max = Math.max(4, Math.ceil(value));
  Object.assign(input, { type: 'range', min, max, step: 0.1, value });
  input.dataset.pin = pin.name;
  input.setAttribute('aria-label', `${words.name}, ${min} V to ${max} V`);
  input.title = step ? `${words.name} (${pin.name}): ${min} V to ${max} V`
    : `${words.name} (${pin.name}): ${min} V to ${max} V`;
  const shown = document.createElement('output');
  // A step's value without its unit, which the row of steps says once.
  const show = () => {
    const volts = Number(input.value).toFixed(1);
    shown.textContent = step ? volts : `${volts} V`;
    input.setAttribute('aria-valuetext', `${volts} V`);
  };
  show();
  input.addEventListener('input', () => {
    show();
    onChange(Number(input.value));
  });
  label.append(led, name, input, shown);
  if (!step) {
    const secondary = document.createElement('small');
    secondary.className = 'pin-name';
    secondary.textContent = `${pin.name} (input)`;
    label.append(secondary);
  }
  return label;
}

// A jack: a socket with a light showing the pin's value, its musical name, the design's name.
function jackFor(module, pin, key) {
  const words = pinWords(module, pin);
  const jack = document.createElement('span');
  jack.className = `jack ${pin.input ? 'in' : 'out'}`;
  jack.dataset.jack = key;
  jack.title = `${pin.input ? 'Input' : 'Output'} ${words.name}${words.unit ? ` (${words.unit})` : ''}: ` +
    `the design's ${pin.name}`;
  jack.innerHTML = '<span class="socket"><span class="led"></span></span><span class="jack-name"></span>' +
    '<small class="pin-name"></small>';
  jack.querySelector('.jack-name').textContent = words.name;
  jack.querySelector('.pin-name').textContent = pin.name;
  return jack;
}

// The rack's wires as cables between their jacks, in the colour of the module they come from,
// drawn into `svg` over the panels.
export function drawCables(svg, rack, controls) {
  const box = svg.getBoundingClientRect();
  const parts = [];
  for (const wire of rack.wires) {
    const from = controls.jacks.get(`${wire.from[0]}:${wire.from[1]}`)?.querySelector('.socket');
    const to = controls.jacks.get(`${wire.to[0]}:${wire.to[1]}`)?.querySelector('.socket');
    if (!from || !to) continue;
    const centre = (element) => {
      const r = element.getBoundingClientRect();
      return [r.left + r.width / 2 - box.left, r.top + r.height / 2 - box.top];
    };
    const [x1, y1] = centre(from);
    const [x2, y2] = centre(to);
    const sag = Math.min(60, 16 + Math.abs(x2 - x1) / 6);
    parts.push(`<path d="M${x1},${y1} C${x1},${y1 + sag} ${x2},${y2 + sag} ${x2},${y2}" ` +
      `stroke="${accent(wire.from[0])}"/><circle cx="${x1}" cy="${y1}" r="4" fill="${accent(wire.from[0])}"/>` +
      `<circle cx="${x2}" cy="${y2}" r="4" fill="${accent(wire.from[0])}"/>`);
  }
  svg.innerHTML = parts.join('');
}

// What the rack plays now, lit on the panels: each jack's light at its pin's value (a gate lit
// while high, a pitch or a level as a brightness), the step Stepgate plays among its faders.
// `value(instance, pinName)` answers an output's newest value and the highest it reached lately,
// or null; `keysHeld` whether any key plays into the rack's keys input.
export function lightPanels(rack, controls, value, keysHeld) {
  const outputValue = (instance, pinIndex) => {
    const pin = rack.instances[instance].pins[pinIndex];
    return value(instance, pin.name);
  };
  const incoming = new Map(rack.wires.map((wire) => [`${wire.to[0]}:${wire.to[1]}`, wire.from]));
  for (const [key, jack] of controls.jacks) {
    const [instance, pinIndex] = key.split(':').map(Number);
    const pin = rack.instances[instance].pins[pinIndex];
    const from = incoming.get(key);
    let level = 0;
    if (pin.type === 'MIDI') {
      const notes = pin.input ? (from ? outputValue(from[0], from[1]) : null) : outputValue(instance, pinIndex);
      level = (notes && notes.now >= 0) || (pin.input && !from && keysHeld) ? 1 : 0;
    } else {
      const read = pin.input ? (from ? outputValue(from[0], from[1]) : null) : outputValue(instance, pinIndex);
      if (read) level = Math.min(1, Math.abs(read.now) / Math.max(1, read.highest));
      else if (pin.input) level = Math.min(1, Math.abs(rack.instances[instance].constants[pinIndex] ?? 0) / 10);
    }
    jack.style.setProperty('--level', level.toFixed(2));
    jack.classList.toggle('lit', level >= 0.05);
  }
  controls.boxes.forEach((box, i) => {
    const staircase = value(i, 'Pin vc');
    const step = staircase === null ? null : String(Math.round(staircase.now * 10));
    for (const fader of box.querySelectorAll('label.step')) {
      const input = fader.querySelector('input');
      const lit = fader.classList.contains('level') ? Number(input.value) > 0 : input.dataset.pin === step;
      fader.classList.toggle('playing', lit && !fader.classList.contains('level'));
      fader.classList.toggle('lit', lit);
    }
  });
}
