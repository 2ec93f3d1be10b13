// A volume slider, a mute box and a level meter per source the engine lets the page hear;
// answers the meters.
export function buildSourceControls(container, sources, change) {
  container.textContent = '';
  return sources.map((source, index) => {
    const label = document.createElement('label');
    const name = `${source.label} ${source.voice ? '(voice)' : '(clicks)'}`;
    label.textContent = `${name} `;
    const volume = document.createElement('input');
    Object.assign(volume, { type: 'range', min: 0, max: 1, step: 0.05, value: 1 });
    volume.setAttribute('aria-label', `Volume of ${name}`);
    const mute = document.createElement('input');
    mute.type = 'checkbox';
    mute.title = `Mute ${name}`;
    mute.setAttribute('aria-label', `Mute ${name}`);
    const send = () => change(index, Number(volume.value), mute.checked);
    volume.addEventListener('input', send);
    mute.addEventListener('change', send);
    const meter = document.createElement('meter');
    Object.assign(meter, { min: 0, max: 1, value: 0, title: `${source.label}: level` });
    meter.setAttribute('aria-label', `Level of ${name}`);
    meter.dataset.source = index;
    label.append(volume, mute, document.createTextNode(' mute '), meter);
    container.append(label);
    return meter;
  });
}
