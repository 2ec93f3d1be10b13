// The setup kept in this browser from one visit to the next, and the setup a link brings: the
// page opens with the link's, or else with the one kept, or else clean. A change is kept a moment
// after it is made; "New" starts clean; "Copy link" passes the setup on.
import { page } from './dom.js';
import { readSetupLink, setupLink } from './link.js';
import { kSetupForm, putSetup, SetupMisfit, takeSetup } from './setup.js';

const kKeptSetup = 'nalto-playground-setup';
// What the musician opened last and the page could not keep or open, and why: a reload, which
// puts back the setup from before it, says so.
const kNotKept = 'nalto-playground-not-kept';
const kKeepAfterMs = 300;
const kCleanRack = 'Pacer → Stepgate → Arpline';

/**
 * @typedef {import('./setup.js').SetupHost & {
 *   say: (text: string) => void, loaded: () => boolean, settled: () => Promise<void>
 * }} KeeperHost the setup's host, and the page's message, whether a rack is loaded, and a
 * promise of the rack being made ready
 */

export class SetupKeeper {
  /** @param {KeeperHost} host */
  constructor(host) {
    this.host = host;
    this.storage = browserStorage();
    this.pending = null;
    for (const kind of ['change', 'input', 'click', 'pointerup'])
      document.addEventListener(kind, () => this.keepSoon(), true);
    window.addEventListener('pagehide', () => this.pending && this.keepNow());
    window.addEventListener('hashchange', () => {
      if (location.hash.length > 1) this.openLink(location.hash);
    });
    page('new').onclick = () => this.startClean();
    page('copy-link').onclick = () => this.copyLink();
    page('link').onchange = () => this.pastedLink(page('link').value);
    if (!this.storage)
      this.tell('This browser keeps nothing for this page here: a link keeps your setup instead.');
  }

  tell(text) {
    page('keep-state').textContent = text;
  }

  // The link's setup, or the one kept, or a clean page.
  start() {
    return location.hash.length > 1 ? this.openLink(location.hash) : this.openKept();
  }

  async openKept() {
    const kept = this.storage?.getItem(kKeptSetup);
    const notKept = this.notKept();
    if (!kept) {
      await this.clean();
      if (notKept) this.host.say(`${notKept.what} you opened last is not back: ${notKept.why}.`);
      return;
    }
    try {
      await this.put(JSON.parse(kept));
      this.tell('Your setup from last time is back. New starts clean.');
      if (notKept) {
        this.host.say(`${notKept.what} you opened last is not back: ${notKept.why}. ` +
          'The page plays your setup from before it.');
      }
    } catch (error) {
      await this.clean();
      this.host.say(`The setup kept in this browser cannot be put back: ${error.message}. ` +
        'The page starts clean.');
    }
  }

  // A link opened; one that cannot be used leaves the page playing what it played (or, when the
  // page opens with it, the setup kept or a clean page).
  async openLink(hash) {
    const before = this.host.loaded() ? takeSetup(this.host) : null;
    forgetLink();
    try {
      await this.put(await readSetupLink(hash));
      this.keepNow();
      this.tell('The setup of the link you opened.');
    } catch (error) {
      if (!before) await this.openKept();
      else if (error instanceof SetupMisfit) await this.put(before).catch(() => this.clean());
      else this.refused('The link', error.message);
      this.host.say(`This link cannot be opened: ${error.message}. ` +
        (before ? 'The page plays what it played.' : 'The page plays what it played last time.'));
    }
  }

  put(setup) {
    return putSetup(setup, this.host);
  }

  clean() {
    return this.put({ nalto: kSetupForm, rack: kCleanRack, controls: [] });
  }

  async startClean() {
    await this.clean();
    clearTimeout(this.pending);
    this.pending = null;  // what the page did to start clean is not kept
    this.storage?.removeItem(kKeptSetup);
    this.storage?.removeItem(kNotKept);
    this.tell('A clean page.');
  }

  // Kept once the change settles: a rack being chosen is loaded first.
  keepSoon() {
    if (!this.storage) return;
    clearTimeout(this.pending);
    this.pending = setTimeout(() => this.host.settled().then(() =>
      setTimeout(() => this.pending !== null && this.keepNow(), 0)), kKeepAfterMs);
  }

  keepNow() {
    this.pending = null;
    if (!this.storage || !this.host.loaded()) return;
    const setup = takeSetup(this.host);
    try {
      this.storage.setItem(kKeptSetup, JSON.stringify(setup));
    } catch (error) {
      this.tell(`This browser cannot keep this setup (${error.message}): a link keeps it instead.`);
      if (setup.file) this.refused(`The patch file ${setup.file}`, 'this browser could not keep it');
      return;
    }
    // A note of what could not be kept holds while the setup kept is the one from before it.
    const notKept = this.notKept();
    if (notKept && notKept.over !== rackOf(setup)) this.storage.removeItem(kNotKept);
  }

  /**
   * What the musician opened could not be opened or kept: a reload says so, and why.
   * @param {string} what "The patch file …", "The link"
   * @param {string} why
   */
  refused(what, why) {
    if (!this.storage) return;
    let over = null;
    try {
      over = rackOf(JSON.parse(this.storage.getItem(kKeptSetup)));
    } catch {
      // Nothing kept, or something unreadable: the reload starts clean.
    }
    try {
      this.storage.setItem(kNotKept, JSON.stringify({ what, why, over }));
    } catch {
      // A browser that keeps not even this much says so already for the setup itself.
    }
  }

  /** @returns {{what: string, why: string, over: string | null} | null} */
  notKept() {
    try {
      const note = JSON.parse(this.storage?.getItem(kNotKept) ?? 'null');
      return typeof note?.what === 'string' && typeof note.why === 'string' ? note : null;
    } catch {
      return null;
    }
  }

  async copyLink() {
    const field = page('link');
    try {
      field.value = await setupLink(takeSetup(this.host));
    } catch (error) {
      this.host.say(`No link: ${error.message}.`);
      return;
    }
    field.select();
    try {
      await navigator.clipboard.writeText(field.value);
      this.tell('The link is copied. It opens this setup; with the page elsewhere, paste it ' +
        'into the field beside.');
    } catch {
      this.tell('Copy the link from the field. It opens this setup; with the page elsewhere, ' +
        'paste it into the field beside.');
    }
  }

  // A link made from a copy of the page elsewhere (another computer's file) opens here too: its
  // setup is all after its "#".
  pastedLink(link) {
    if (!link.trim()) return;
    const at = link.indexOf('#');
    this.openLink(at < 0 ? link : link.slice(at));
  }
}

// The rack a setup plays, as one text: a rack's name, or a patch file's.
function rackOf(setup) {
  if (typeof setup !== 'object' || setup === null) return null;
  return 'rack' in setup ? `rack:${setup.rack}` : `file:${setup.file}`;
}

// The page's storage in this browser, or null where the browser offers none (some keep nothing
// for pages opened from disk, or for any page when told so).
function browserStorage() {
  try {
    const storage = window.localStorage;
    storage.setItem(`${kKeptSetup}-try`, '');
    storage.removeItem(`${kKeptSetup}-try`);
    return storage;
  } catch {
    return null;
  }
}

// The address without the link's setup: opening the page again opens the setup kept, with the
// musician's changes since.
function forgetLink() {
  if (!location.hash) return;
  try {
    history.replaceState(history.state, '', location.href.split('#')[0]);
  } catch {
    // A browser that refuses leaves the link in the address; it is opened again on a reload.
  }
}
