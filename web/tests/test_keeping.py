"""Keeping and sharing a setup in the playground page, in headless Chromium and in headless Firefox:
the setup kept in the browser is back when the page opens again, and New starts clean; a link
opens the same setup and exports the same patch; broken, hostile and a few hundred mutated links
each end in a message and the page plays on; Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) undo and redo
the module controls' changes, but not a field's typing; a patch file dropped on the page opens as
one chosen; a browser that keeps nothing for the page says so and plays.

Environment: NALTO_PLAYGROUND (the page), NALTO_BROWSERS (chromium,firefox by default).
"""
import base64
import json
import os
import random
import time
import unittest
import zlib

import browsers
import test_playground
from test_playground import PAGE

URL = "file://" + os.path.abspath(PAGE)
CONTROL, SHIFT, LEFT, UP = "\ue009", "\ue008", "\ue012", "\ue013"

# Links opened one after the other in the page, as a musician pastes them into the address bar
# of the page already open: each one's message ('' for a setup put back) and the rack then.
OPEN_LINKS = """
const [hashes, done] = arguments;
(async () => {
  const outcomes = [];
  for (const hash of hashes) {
    playground.say('');
    await playground.keeper.openLink(hash);
    outcomes.push([document.getElementById('message').textContent,
                   document.getElementById('title').textContent]);
  }
  return outcomes;
})().then(done, (error) => done(String(error)));
"""

# A patch file handed to the page as a drop of it from the desktop: WebDriver drags no files from
# outside the browser, so the drop is the browser's own DragEvent carrying the File. Answers
# whether the page took the drag over it (a page that does not is left for the file).
DROP_FILE = """
const [name, text] = arguments;
const carrying = new DataTransfer();
carrying.items.add(new File([text], name, { type: 'application/json' }));
const target = document.getElementById('lanes');
const over = new DragEvent('dragover', { dataTransfer: carrying, bubbles: true, cancelable: true });
const taken = !target.dispatchEvent(over);
target.dispatchEvent(new DragEvent('drop', { dataTransfer: carrying, bubbles: true, cancelable: true }));
return taken;
"""

def hostile_files(folder, patch):
    """10 MB files as a careless or hostile musician opens them: a playable patch but for its
    10 MB title, 10 MB of random bytes (the same each run); and 100,000 brackets inside one
    another, small enough to be read."""
    made = {}
    titled = json.loads(patch)
    titled["title"] = "t" * 10_000_000
    made["long-title.json"] = json.dumps(titled).encode()
    made["random.json"] = random.Random(42).randbytes(10_000_000)
    made["nested.json"] = b'{"title": "deep", "rack": ' + b"[" * 100_000 + b"]" * 100_000 + b"}"
    paths = []
    for name, data in made.items():
        paths.append(os.path.join(folder, name))
        with open(paths[-1], "wb") as f:
            f.write(data)
    return paths


def packed(data):
    """Raw deflate, as the page's links hold their setup."""
    if isinstance(data, (dict, list)):
        data = json.dumps(data)
    if isinstance(data, str):
        data = data.encode()
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    return deflate.compress(data) + deflate.flush()


def setup_hash(data):
    return "#setup=" + base64.urlsafe_b64encode(packed(data)).decode().rstrip("=")


def mutated(link, count, seed):
    """`count` links made from `link`'s part after "#", the same ones each run: cut short, a
    character changed, junk put in."""
    rng = random.Random(seed)
    hash_ = link[link.index("#"):]
    junk = "AZaz09-_!%#=~ é\u2028/+"
    made = []
    for i in range(count):
        kind = i % 3
        if kind == 0:
            made.append(hash_[:rng.randrange(1, len(hash_))])
        elif kind == 1:
            at = rng.randrange(len("#setup="), len(hash_))
            made.append(hash_[:at] + rng.choice(junk) + hash_[at + 1:])
        else:
            at = rng.randrange(1, len(hash_))
            made.append(hash_[:at] + "".join(rng.choice(junk) for _ in range(rng.randrange(1, 12)))
                        + hash_[at:])
    return made


class KeepingTests:
    """The tests, for each browser, each on a clean page."""

    browser = None
    js = test_playground.PlaygroundTests.js
    wait_for = test_playground.PlaygroundTests.wait_for
    text = test_playground.PlaygroundTests.text
    heard = test_playground.PlaygroundTests.heard
    play = test_playground.PlaygroundTests.play
    choose_rack = test_playground.PlaygroundTests.choose_rack
    lane_samples = test_playground.PlaygroundTests.lane_samples
    lane_over = test_playground.PlaygroundTests.lane_over
    notes_played = test_playground.PlaygroundTests.notes_played

    setUpClass = classmethod(test_playground.PlaygroundTests.setUpClass.__func__)
    tearDownClass = classmethod(test_playground.PlaygroundTests.tearDownClass.__func__)
    setUp = test_playground.PlaygroundTests.setUp  # a clean page, whatever an earlier test kept
    tearDown = test_playground.PlaygroundTests.tearDown
    open_ready = test_playground.PlaygroundTests.open_ready
    start_clean = test_playground.PlaygroundTests.start_clean
    chosen = test_playground.PlaygroundTests.chosen

    def assert_sounds(self):
        """The page is heard within a few seconds: a rack put back after a refused link starts
        again, and its audio thread takes a moment to be ready."""
        for _ in range(50):
            if self.heard() > 0.01:
                return
            time.sleep(0.1)
        self.fail("the page does not sound")

    def kept(self):
        """Until the page has kept its latest change."""
        self.wait_for("return playground.keeper.pending === null", "the change was never kept")

    def exported(self):
        return self.js("return playground.exported()")

    def copied_link(self):
        self.browser.click("#copy-link")
        self.wait_for("return document.getElementById('link').value.includes('#setup=')",
                      "Copy link made no link")
        return self.js("return document.getElementById('link').value")

    def set_a_setup(self):
        """Pacer → Arpline with its controls, the song and the keys as a musician sets them."""
        self.choose_rack("Pacer → Arpline")
        self.browser.choose('fieldset[data-pin="Mode"]', "Down")
        self.browser.choose('fieldset[data-pin="Pulse Divide"]', "2")
        self.browser.type_into("#tempo", "150")
        self.browser.click("#song")  # the patch runs it: stopped
        self.browser.type_into("#bar", "3")
        self.browser.click("#jump")
        self.browser.click("#sources label:first-child input[type=range]")
        self.browser.keys(("down", LEFT), ("up", LEFT))
        self.browser.click("#sources label:last-child input[type=checkbox]")
        self.browser.click("#hold")
        for key in (64, 67):
            self.browser.click(f'#keyboard [data-key="{key}"]')
        self.browser.type_into("#seconds", "3")

    def shown_setup(self):
        return self.js("""
            const volumes = [...document.querySelectorAll('#sources label')].map(
              (l) => [l.querySelector('input[type=range]').value, l.querySelector('input[type=checkbox]').checked]);
            return { title: document.getElementById('title').textContent,
                     mode: ((s) => s && s.selectedOptions[0].text)(
                       document.querySelector('fieldset[data-pin="Mode"]')),
                     divide: document.querySelector('fieldset[data-pin="Pulse Divide"]').value,
                     tempo: document.getElementById('tempo').value,
                     song: document.getElementById('song').textContent,
                     hold: document.getElementById('hold').checked,
                     held: [...document.querySelectorAll('#keyboard .held')].map((k) => Number(k.dataset.key)),
                     volumes, seconds: document.getElementById('seconds').value }""")

    def test_the_setup_is_back_when_the_page_opens_again_and_new_starts_clean(self):
        self.set_a_setup()
        setup, exported = self.shown_setup(), self.exported()
        self.assertEqual((setup["tempo"], setup["song"], setup["held"], setup["seconds"]),
                         ("150", "Play song", [64, 67], "3"))
        self.assertEqual(setup["volumes"][0][0], "0.45")  # clicked in its middle, then one step down
        self.kept()
        self.open_ready(URL)  # the same browser profile: what it keeps for the page survives
        self.assertEqual(self.shown_setup(), setup)
        self.assertEqual(self.exported(), exported)
        self.assertIn("from last time", self.text("#keep-state"))
        self.assertEqual(self.text("#message"), "")
        self.assertEqual(json.loads(exported)["host"], {"tempo": 150, "transport": False,
                                                        "songPosition": 8})
        # The keys Hold kept are heard once the sound starts, not before.
        self.assertFalse(self.js("return playground.sounding"))
        self.browser.click("#song")
        self.play()
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.5), {64, 67})
        # New: the default rack as its patch has it, and nothing kept for the next opening.
        self.start_clean()
        clean = self.shown_setup()
        self.assertEqual((clean["title"], clean["mode"], clean["tempo"], clean["hold"], clean["held"],
                          clean["seconds"]), ("Pacer → Stepgate → Arpline", "Up", "120", False, [], "8"))
        self.assertEqual(self.js("return document.getElementById('taken').textContent"), "")
        self.open_ready(URL)
        self.assertEqual(self.shown_setup(), clean)
        self.assertEqual(self.browser.errors(), [])

    def test_a_link_opens_the_same_setup_and_exports_the_same_patch(self):
        self.set_a_setup()
        setup, exported = self.shown_setup(), self.exported()
        link = self.copied_link()
        self.assertTrue(link.startswith(URL.replace(" ", "%20") + "#setup=") or
                        link.startswith(URL + "#setup="), link)
        self.start_clean()  # the link alone brings the setup back
        self.open_ready(link)
        self.assertEqual(self.shown_setup(), setup)
        self.assertEqual(self.exported(), exported)
        self.assertEqual(self.text("#message"), "")
        self.browser.keys(("down", CONTROL), ("down", "z"), ("up", "z"), ("up", CONTROL))
        self.assertEqual(self.exported(), exported, "an undo took back the link's setup")
        self.assertEqual(self.js("return location.hash"), "", "the link stays in the address")
        # A patch file's setup travels whole in its link.
        path = os.path.join(self.folder, "my rack.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(self.js("return playground.choices['Pacer → Stepgate']"))
        self.browser.upload("#rack-file", path)
        self.wait_for("return document.getElementById('title').textContent === 'Pacer → Stepgate'",
                      "the file did not open")
        self.browser.choose('fieldset[data-pin="Reset"]', "8")
        self.browser.click('input[data-pin="5"]')  # a step's slider, moved with its keys
        self.browser.keys(("down", UP), ("up", UP))
        exported = self.exported()
        link = self.copied_link()
        self.start_clean()
        self.open_ready(link)
        self.assertEqual(self.chosen("#rack-choice"), "my rack.json")
        self.assertEqual(self.exported(), exported)
        # A link made from the page elsewhere, pasted into the field.
        self.start_clean()
        self.browser.type_into("#link", "file:///elsewhere/Nalto%20Playground.html" + link[link.index("#"):])
        self.wait_for("return document.getElementById('keep-state').textContent"
                      " === 'The setup of the link you opened.'", "the pasted link did not open")
        self.assertEqual(self.exported(), exported)
        # Opened and played: no console error, no request outside the page.
        self.play()
        self.assert_sounds()
        self.assertEqual(self.browser.errors(), [])
        for url in self.browser.requests():
            self.assertRegex(url, r"^(file|data|about):")

    def test_broken_and_hostile_links_end_in_a_message_and_the_page_plays_on(self):
        good = {"nalto": 1, "rack": "Pacer → Arpline", "controls": []}
        cases = [
            ("#elsewhere", "holds no setup"),
            ("#setup=%%%", "not base64url"),
            ("#setup=A", "not base64url"),
            ("#setup=" + "A" * (1 << 20) + "AAAA", "too long"),
            ("#setup=" + base64.urlsafe_b64encode(b"\xff\xff\xff").decode(), "cannot be unpacked"),
            (setup_hash(good)[:-6], "cannot be unpacked"),
            (setup_hash(b"\xff\xfe not utf-8"), "cannot be unpacked"),
            (setup_hash(b'{"nalto": 1, '), "cannot be unpacked"),
            (setup_hash(" " * (8 << 20)), "unpacks to more"),
            (setup_hash([]), "holds no setup"),
            (setup_hash({"rack": "Pacer → Arpline", "controls": []}), "holds no setup"),
            (setup_hash({"nalto": 1, "controls": []}), "names no rack"),
            (setup_hash(dict(good, rack="constructor")), 'no rack "constructor"'),
            (setup_hash(dict(good, rack="No such rack")), 'no rack "No such rack"'),
            (setup_hash(dict(good, controls="all")), "not a list of controls"),
            (setup_hash(dict(good, controls=[[0, 0, 1e300]])), "not a list of controls"),
            (setup_hash(dict(good, tempo=5000)), "from 1 to 999"),
            (setup_hash(dict(good, tempo="fast")), "from 1 to 999"),
            (setup_hash(dict(good, bar=2.5)), "whole number"),
            (setup_hash(dict(good, song="yes")), "on or off"),
            (setup_hash(dict(good, volumes=[[2, False]])), "volumes"),
            (setup_hash(dict(good, held=[10])), "held keys"),
            (setup_hash(dict(good, seconds=0)), "0.1 to 600"),
            (setup_hash({"nalto": 1, "file": "x.json", "patch": '{"rack": [', "controls": []}),
             "x.json cannot be played"),
            # Rightly formed, but not what the rack offers: the rack loads and goes again.
            (setup_hash(dict(good, controls=[[9, 0, 1]])), "no control 9:0"),
            (setup_hash(dict(good, controls=[[1, 3, 99]])), "no choice 99"),
            (setup_hash(dict(good, rack="Pacer → Stepgate → Arpline", controls=[[1, 6, 50]])),
             "outside 0 V to 4 V"),
            (setup_hash(dict(good, volumes=[[1, False]] * 9)), "9 volumes"),
        ]
        self.choose_rack("Pacer → Stepgate")
        self.browser.choose('fieldset[data-pin="Reset"]', "8")
        self.play()
        exported = self.exported()
        outcomes = self.browser.js_async(OPEN_LINKS, [hash_ for hash_, _ in cases])
        self.assertIsInstance(outcomes, list, outcomes)
        for (hash_, said), (message, title) in zip(cases, outcomes):
            with self.subTest(link=hash_[:60]):
                self.assertTrue(message.startswith("This link cannot be opened: "), message)
                self.assertIn(said, message)
                self.assertTrue(message.endswith("The page plays what it played."), message)
                self.assertEqual(title, "Pacer → Stepgate")
        self.assertEqual(self.exported(), exported)
        self.assert_sounds()
        # A link pasted into the address bar of the page open, and a page opened with a broken
        # link: the same messages; the latter plays the setup kept.
        self.js("location.hash = arguments[0]", setup_hash(dict(good, tempo=0)))
        self.wait_for("return document.getElementById('message').textContent.includes('1 to 999')",
                      "no message for a link pasted in")
        self.kept()
        self.open_ready(URL + cases[5][0])
        self.assertIn("cannot be unpacked", self.text("#message"))
        self.assertIn("played last time", self.text("#message"))
        self.assertEqual(self.exported(), exported)
        self.assertEqual(self.browser.errors(), [])

    def test_a_few_hundred_mutated_links_each_end_in_a_message_or_a_setup(self):
        self.choose_rack("Pacer → Arpline")
        self.browser.choose('fieldset[data-pin="Mode"]', "Random1")
        self.browser.type_into("#tempo", "133")
        link = self.copied_link()
        exported = self.exported()
        hashes = mutated(link, 360, seed=20261213)
        outcomes = self.browser.js_async(OPEN_LINKS, hashes)
        self.assertIsInstance(outcomes, list, outcomes)
        refused = 0
        for hash_, (message, title) in zip(hashes, outcomes):
            with self.subTest(link=hash_):
                # A setup put back says nothing; any other ends in the link's message.
                if message:
                    self.assertTrue(message.startswith("This link cannot be opened: "), message)
                    refused += 1
                self.assertIn(title, ("Pacer → Arpline", "Pacer → Stepgate", "Pacer → Stepgate → Arpline"))
        self.assertGreater(refused, len(hashes) // 2)
        self.assertEqual(self.browser.errors(), [])
        # The page still plays, and the link itself still opens its setup.
        self.assertEqual(self.browser.js_async(OPEN_LINKS, [link[link.index("#"):]]),
                         [["", "Pacer → Arpline"]])
        self.assertEqual(self.exported(), exported)
        self.play()
        self.assert_sounds()

    def test_undo_and_redo_put_back_control_changes_but_not_a_fields_typing(self):
        mode, step = 'fieldset[data-pin="Mode"]', 'input[data-pin="5"]'
        self.browser.choose(mode, "Down")
        self.browser.click(f'label:has(> {step}) > span')  # its name: the focus, no move
        before = self.js("return document.querySelector(arguments[0]).value", step)
        self.browser.keys(("down", UP), ("up", UP), ("down", UP), ("up", UP))  # one move
        moved = self.js("return document.querySelector(arguments[0]).value", step)
        self.assertEqual(round(float(moved) - float(before), 3), 0.2)

        def shown():
            patch = json.loads(self.exported())
            return (self.chosen(mode), self.js("return document.querySelector(arguments[0]).value", step),
                    patch["rack"][2]["lists"]["Mode"], round(patch["rack"][1]["streams"]["5"], 6))

        undo = (("down", CONTROL), ("down", "z"), ("up", "z"), ("up", CONTROL))
        redo = (("down", CONTROL), ("down", SHIFT), ("down", "z"), ("up", "z"), ("up", SHIFT),
                ("up", CONTROL))
        redo_y = (("down", CONTROL), ("down", "y"), ("up", "y"), ("up", CONTROL))
        steps = [(undo, ("Down", before, "Down", float(before))),
                 (undo, ("Up", before, "Up", float(before))),
                 (undo, ("Up", before, "Up", float(before))),  # nothing more to undo
                 (redo, ("Down", before, "Down", float(before))),
                 (redo_y, ("Down", moved, "Down", float(moved))),
                 (redo, ("Down", moved, "Down", float(moved)))]  # nothing more to redo
        for number, (keys, expected) in enumerate(steps):
            with self.subTest(step=number):
                self.browser.keys(*keys)
                self.assertEqual(shown(), expected)
        self.assertEqual(self.js("return document.querySelectorAll('#keyboard .held').length"), 0)
        # In a number field, Ctrl+Z is the field's: the controls stay.
        self.browser.click("#tempo")
        self.browser.keys(("down", "9"), ("up", "9"), *undo)
        self.assertEqual(shown(), ("Down", moved, "Down", float(moved)))
        # Another rack, another history.
        self.choose_rack("Pacer → Arpline")
        self.browser.keys(*undo)
        self.assertEqual(self.chosen(mode), "Up")

    def test_a_patch_file_dropped_on_the_page_opens_as_one_chosen(self):
        patch = self.js("return playground.choices['Pacer → Stepgate']")
        self.assertTrue(self.js(DROP_FILE, "dropped.json", patch), "the page let the browser leave it")
        self.wait_for("return document.getElementById('rack-choice').selectedOptions[0].text"
                      " === 'dropped.json'", "the dropped file's name is not in the rack list")
        self.assertEqual(self.text("#title"), "Pacer → Stepgate")
        # A broken one: the message a file opened with the button gets, and the rack stays.
        self.js(DROP_FILE, "broken.json", '{"rack": [')
        self.wait_for("return document.getElementById('message').textContent.includes("
                      "'The patch file broken.json cannot be played')", "no message for a broken file")
        self.assertEqual(self.chosen("#rack-choice"), "dropped.json")
        self.assertEqual(self.browser.errors(), [])

    def test_big_and_hostile_files_are_refused_while_the_page_plays_and_a_reload_says_so(self):
        self.choose_rack("Pacer → Stepgate")
        self.kept()
        self.play()
        for path in hostile_files(self.folder, self.js("return playground.choices['Pacer → Stepgate']")):
            name = os.path.basename(path)
            with self.subTest(file=name):
                self.browser.upload("#rack-file", path)
                self.wait_for("return document.getElementById('message').textContent.includes("
                              "arguments[0])", f"no refusal for {name}", 60,
                              f"The patch file {name} cannot be played")
                self.assertEqual(self.text("#title"), "Pacer → Stepgate")
                self.assertGreater(self.heard(), 0.01)
                if os.path.getsize(path) > 8_000_000:  # refused before its text is read
                    self.assertIn("more than the 8.0 MB a patch may be", self.text("#message"))
        # A reload brings back the setup from before the refused file, and says why.
        self.kept()
        self.open_ready(URL)
        self.assertEqual(self.text("#title"), "Pacer → Stepgate")
        self.assertIn("The patch file nested.json you opened last is not back: ", self.text("#message"))
        self.assertIn("The page plays your setup from before it.", self.text("#message"))

    def a_browser_keeping_nothing(self):
        raise NotImplementedError

    def test_a_browser_that_keeps_nothing_says_so_and_plays(self):
        browser = self.a_browser_keeping_nothing()
        try:
            self.open_ready(URL, browser)
            self.assertIn("keeps nothing", browser.js("return document.getElementById('keep-state').textContent"))
            self.assertEqual(browser.js("return document.getElementById('message').textContent"), "")
            browser.click('fieldset[data-pin="Mode"]')
            browser.click("#copy-link")
            for _ in range(40):
                if "#setup=" in browser.js("return document.getElementById('link').value"):
                    break
                time.sleep(0.25)
            self.assertIn("#setup=", browser.js("return document.getElementById('link').value"))
            browser.click("#sound")
            time.sleep(1)
            self.assertEqual(browser.js("return playground.sounding"), True)
            self.assertEqual(browser.errors(), [])
        finally:
            browser.quit()


@unittest.skipUnless(browsers.wanted("chromium"), "not asked for in NALTO_BROWSERS")
class InChromium(KeepingTests, unittest.TestCase):
    Browser = browsers.Chromium

    def a_browser_keeping_nothing(self):
        """A page whose storage the browser refuses, as it does where site data is blocked."""
        browser = browsers.Chromium()
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            Object.defineProperty(window, 'localStorage', { get() {
              throw new DOMException('The page has no storage here', 'SecurityError'); } });"""})
        return browser


@unittest.skipUnless(browsers.wanted("firefox"), "not asked for in NALTO_BROWSERS")
class InFirefox(KeepingTests, unittest.TestCase):
    Browser = browsers.Firefox

    def a_browser_keeping_nothing(self):
        """Firefox told to keep no storage for any page."""
        return browsers.Firefox({"dom.storage.enabled": False})


if __name__ == "__main__":
    unittest.main()
