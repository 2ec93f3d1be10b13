// The controls of the rack's modules, made from their pin tables: each list pin as its choices,
// each constant stream input (Stepgate's step voltages) as a slider. `change(kind, instance,
// pin, value)` hears every change.
function buildModuleControls(container, rack, change) {
  container.textContent = '';
  rack.instances.forEach((instance, i) => {
    const box = document.createElement('fieldset');
    const legend = document.createElement('legend');
    legend.textContent = instance.name ? `${instance.name} (${instance.module})` : instance.module;
    box.append(legend);
    for (const pin of instance.pins) {
      if (pin.choices) box.append(listControl(pin, (value) => change('list', i, pin.index, value)));
      const constant = instance.constants[pin.index];
      if (pin.input && pin.type === 'stream' && constant !== undefined)
        box.append(slider(pin, constant, (value) => change('input', i, pin.index, value)));
    }
    container.append(box);
  });
}

function listControl(pin, onChange) {
  const label = document.createElement('label');
  label.textContent = `${pin.name} `;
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

function slider(pin, value, onChange) {
  const label = document.createElement('label');
  label.className = 'step';
  label.textContent = pin.name;
  const input = document.createElement('input');
  Object.assign(input, { type: 'range', min: 0, max: 4, step: 0.1, value });
  input.dataset.pin = pin.name;
  input.addEventListener('input', () => onChange(Number(input.value)));
  label.append(input);
  return label;
}

// A volume slider and a mute box per source the engine lets the page hear.
function buildSourceControls(container, sources, change) {
  container.textContent = '';
  sources.forEach((source, index) => {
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
    label.append(volume, mute, document.createTextNode(' mute'));
    container.append(label);
  });
}
