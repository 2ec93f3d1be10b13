// The musician's setup as a plain object, to keep in the browser or pass on in a link: the rack
// (a rack the page offers, by its name, or a patch file's name and text), the module controls the
// musician set, the tempo, the song's transport and the bar jumped to where the musician set them,
// the sources' volumes, the keys held by Hold and the export's length. A setup is put back
// through the page's own paths (choosing a rack, moving a control, typing the tempo), so the page
// exports what it exported when the setup was taken.
import { page } from './dom.js';
import { kFirstKey, kScreenKeys } from './keyboard.js';

export const kSetupForm = 1;
const kMostControls = 4096;
const kMostSources = 256;
const kLongestFileName = 255;

/**
 * What putting a setup back and taking it asks of the page, and nothing more.
 * @typedef {object} SetupHost
 * @property {() => ({rack: string} | {file: string, patch: string})} rackChoice the rack now played
 * @property {() => number[][]} controlsTaken [instance, pin, value] of each control the musician set
 * @property {() => {tempo?: number, song?: boolean, bar?: number}} songTaken what the musician set of the song
 * @property {() => number[]} heldKeys the keys Hold keeps
 * @property {() => {lists: Map<string, HTMLSelectElement>, sliders: Map<string, HTMLElement>}} moduleControls
 * @property {() => number} sourceCount
 * @property {(name: string) => boolean} offersRack
 * @property {(text: string) => Promise<void>} checkPatch rejects with why a patch cannot be played
 * @property {(name: string) => Promise<boolean>} chooseRack
 * @property {(file: string, text: string) => Promise<boolean>} openPatch
 * @property {() => void} tempoTyped the Tempo field's value taken as typed
 * @property {(running: boolean) => void} setRunning
 * @property {() => void} jumpTyped the Bar field's value taken as typed
 * @property {boolean} sounding whether the page sounds
 * @property {(key: number) => void} toggleHeld a key Hold keeps, heard now
 * @property {(key: number) => void} latch a key Hold keeps, heard once the sound starts
 * @property {() => void} historyStartsHere
 */

/** @param {SetupHost} host */
export function takeSetup(host) {
  /** @type {Record<string, any>} */
  const setup = { nalto: kSetupForm, ...host.rackChoice(), controls: host.controlsTaken(), ...host.songTaken() };
  setup.volumes = sourceRows().map(([volume, mute]) => [Number(volume.value), mute.checked]);
  setup.hold = page('hold').checked;
  setup.held = host.heldKeys();
  setup.seconds = Number(page('seconds').value);
  return setup;
}

function sourceRows() {
  return [...page('sources').querySelectorAll('label')].map((label) =>
    [label.querySelector('input[type=range]'), label.querySelector('input[type=checkbox]')]);
}

// Throws an Error saying what is wrong with a setup's form, before anything of it is used.
function checkSetupForm(setup) {
  const fail = (what) => {
    throw new Error(what);
  };
  const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
  const number = (v, low, high) => typeof v === 'number' && Number.isFinite(v) && v >= low && v <= high;
  const whole = (v, low, high) => Number.isInteger(v) && v >= low && v <= high;
  const rows = (v, most, row) => Array.isArray(v) && v.length <= most && v.every(row);
  if (!isObject(setup) || setup.nalto !== kSetupForm) fail('it holds no setup of this page');
  if ('rack' in setup ? typeof setup.rack !== 'string' : typeof setup.file !== 'string' ||
    setup.file.length > kLongestFileName || typeof setup.patch !== 'string') fail('it names no rack');
  if (!rows(setup.controls, kMostControls, (c) => Array.isArray(c) && c.length === 3 &&
    whole(c[0], 0, kMostControls) && whole(c[1], 0, kMostControls) && number(c[2], -1e6, 1e6)))
    fail('its module controls are not a list of controls and values');
  if ('tempo' in setup && !number(setup.tempo, 1, 999)) fail('its tempo is not from 1 to 999 bpm');
  if ('song' in setup && typeof setup.song !== 'boolean') fail("its song's transport is not on or off");
  if ('bar' in setup && !whole(setup.bar, 1, 9999)) fail('its bar is not a whole number from 1 to 9999');
  if ('volumes' in setup && !rows(setup.volumes, kMostSources, (v) => Array.isArray(v) && v.length === 2 &&
    number(v[0], 0, 1) && typeof v[1] === 'boolean'))
    fail('its volumes are not from 0 to 1, each muted or not');
  if (('hold' in setup && typeof setup.hold !== 'boolean') || ('held' in setup &&
    !rows(setup.held, kScreenKeys, (key) => whole(key, kFirstKey, kFirstKey + kScreenKeys - 1))))
    fail('its held keys are not keys of the page');
  if ('seconds' in setup && !number(setup.seconds, 0.1, 600))
    fail("its export's length is not from 0.1 to 600 s");
}

// The setup's controls and volumes checked against the rack it loaded: each names a control the
// rack has and a value that control offers.
function checkSetupAgainstRack(setup, host) {
  const { lists, sliders } = host.moduleControls();
  for (const [instance, pin, value] of setup.controls) {
    const key = `${instance}:${pin}`;
    const list = lists.get(key);
    const slider = sliders.get(key)?.querySelector('input');
    if (list && ![...list.options].some((option) => option.value === String(value)))
      throw new Error(`its list ${list.dataset.pin} has no choice ${value}`);
    if (slider && (value < Number(slider.min) || value > Number(slider.max)))
      throw new Error(`its ${slider.dataset.pin} stands outside ${slider.min} V to ${slider.max} V`);
    if (!list && !slider) throw new Error(`the rack has no control ${key}`);
  }
  if (setup.volumes && setup.volumes.length !== host.sourceCount())
    throw new Error(`it has ${setup.volumes.length} volumes for the rack's ` +
      `${host.sourceCount()} sources`);
}

// A setup whose controls do not fit its rack: the rack is loaded, as its patch has it.
export class SetupMisfit extends Error {}

// Puts a setup back on the page. Throws a SetupMisfit, or an Error saying what is wrong with a
// setup that changed nothing on the page.
/** @param {SetupHost} host */
export async function putSetup(setup, host) {
  checkSetupForm(setup);
  const fromFile = !('rack' in setup);
  if (!fromFile && !host.offersRack(setup.rack))
    throw new Error(`the page has no rack "${setup.rack}"`);
  if (fromFile) {
    try {
      await host.checkPatch(setup.patch);
    } catch (error) {
      throw new Error(`its patch ${setup.file} cannot be played: ${error.message}`);
    }
  }
  const loaded = fromFile ? await host.openPatch(setup.file, setup.patch)
    : await host.chooseRack(setup.rack);
  if (!loaded) throw new Error('its rack cannot be played');
  try {
    checkSetupAgainstRack(setup, host);
  } catch (error) {
    throw new SetupMisfit(error.message);
  }
  for (const [instance, pin, value] of setup.controls) moveControl(host, `${instance}:${pin}`, value);
  if ('tempo' in setup) {
    page('tempo').value = setup.tempo;
    host.tempoTyped();
  }
  if ('song' in setup) host.setRunning(setup.song);
  if ('bar' in setup) {
    page('bar').value = setup.bar;
    host.jumpTyped();
  }
  if (setup.volumes) sourceRows().forEach(([volume, mute], s) => {
    [volume.value, mute.checked] = setup.volumes[s];
    volume.dispatchEvent(new Event('input'));
  });
  putHold(setup.hold ?? false, setup.held ?? [], host);
  page('seconds').value = setup.seconds ?? page('seconds').defaultValue;
  host.historyStartsHere();
}

// A module control moved as the musician moves it: its element's own event.
/** @param {SetupHost} host */
export function moveControl(host, key, value) {
  const list = host.moduleControls().lists.get(key);
  const element = list ?? host.moduleControls().sliders.get(key).querySelector('input');
  element.value = String(value);
  element.dispatchEvent(new Event(list ? 'change' : 'input'));
}

// The keys held by Hold: heard at once while the page sounds, or else once it starts.
function putHold(held, keys, host) {
  const hold = page('hold');
  if (hold.checked) {
    hold.checked = false;
    hold.dispatchEvent(new Event('change'));  // lets go of what Hold kept
  }
  hold.checked = held;
  if (!held) return;
  for (const key of keys) {
    if (host.sounding) host.toggleHeld(key);
    else host.latch(key);
  }
}
