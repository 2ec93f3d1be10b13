// The controls of the rack's modules, made from their pin tables: each list pin as its choices,
// each constant stream input (Stepgate's step voltages, its "Reset" input) as a slider with its
// value and range in volts. `change(kind, instance, pin, value)` hears every change. Answers the
// lists and the sliders by "instance:pin", and each instance's box.
export function buildModuleControls(container, rack, change) {
  container.textContent = '';
  const controls = { lists: new Map(), sliders: new Map(), boxes: [] };
  rack.instances.forEach((instance, i) => {
    const box = document.createElement('fieldset');
    const legend = document.createElement('legend');
    legend.textContent = instance.name ? `${instance.name} (${instance.module})` : instance.module;
    box.append(legend);
    // A list and an input of one name (Stepgate's "Reset") say which is which.
    const names = instance.pins.map((pin) => pin.name);
    const shared = (pin) => names.indexOf(pin.name) !== names.lastIndexOf(pin.name);
    const sliders = document.createElement('div');
    sliders.className = 'sliders';
    for (const pin of instance.pins) {
      if (pin.choices) {
        const list = listControl(pin, shared(pin), (value) => change('list', i, pin.index, value));
        controls.lists.set(`${i}:${pin.index}`, list.querySelector('select'));
        box.append(list);
      }
      const constant = instance.constants[pin.index];
      if (pin.input && pin.type === 'stream' && constant !== undefined) {
        const control = slider(pin, constant, shared(pin), (value) => change('input', i, pin.index, value));
        controls.sliders.set(`${i}:${pin.index}`, control);
        sliders.append(control);
      }
    }
    if (sliders.childElementCount) box.append(sliders);
    controls.boxes.push(box);
    container.append(box);
  });
  return controls;
}

function listControl(pin, shared, onChange) {
  const label = document.createElement('label');
  label.textContent = shared ? `${pin.name} (list) ` : `${pin.name} `;
  const select = document.createElement('select');
  select.dataset.pin = pin.name;
  for (const choice of pin.choices) {
    const option = new Option(choice.label, choice.value, false, choice.value === pin.value);
    select.append(option);
  }
  select.addEventListener('change', () => onChange(Number(select.value)));
  label.append(select);
  return label;
}

// A stream input's slider: from 0 V to 4 V, wider where its value lies outside.
function slider(pin, value, shared, onChange) {
  const label = document.createElement('label');
  label.className = 'step';
  const name = document.createElement('span');
  name.textContent = shared ? `${pin.name} (input)` : pin.name;
  const input = document.createElement('input');
  const min = Math.min(0, Math.floor(value));
  const max = Math.max(4, Math.ceil(value));
  Object.assign(input, { type: 'range', min, max, step: 0.1, value });
  input.dataset.pin = pin.name;
  input.title = `${pin.name}: ${min} V to ${max} V`;
  const shown = document.createElement('output');
  const show = () => (shown.textContent = `${Number(input.value).toFixed(1)} V`);
  show();
  input.addEventListener('input', () => {
    show();
    onChange(Number(input.value));
  });
  label.append(name, input, shown);
  return label;
}

// A volume slider, a mute box and a level meter per source the engine lets the page hear;
// answers the meters.
export function buildSourceControls(container, sources, change) {
  container.textContent = '';
  return sources.map((source, index) => {
    const label = document.createElement('label');
    label.textContent = `${source.label} ${source.voice ? '(voice)' : '(clicks)'} `;
    const volume = document.createElement('input');
    Object.assign(volume, { type: 'range', min: 0, max: 1, step: 0.05, value: 1 });
    const mute = document.createElement('input');
    mute.type = 'checkbox';
    mute.title = 'mute';
    const send = () => change(index, Number(volume.value), mute.checked);
    volume.addEventListener('input', send);
    mute.addEventListener('change', send);
    const meter = document.createElement('meter');
    Object.assign(meter, { min: 0, max: 1, value: 0, title: `${source.label}: level` });
    meter.dataset.source = index;
    label.append(volume, mute, document.createTextNode(' mute '), meter);
    container.append(label);
    return meter;
  });
}
