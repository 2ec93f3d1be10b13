"""The playground as a musician sees it, in headless Chromium and in headless Firefox: at a
1280×800 window everything that plays (the transport, the keys, the module panels, the lanes)
stands on the screen without scrolling, measured by the elements' own layout boxes; a phone's
390×844 gets one column no wider than the screen; nothing moves when the sound starts; the
controls speak a musician's words; the status tells the truth; Hold latches the computer keys;
and axe-core finds nothing to fault. A screenshot at each of the three sizes is kept in
build/web/screenshots/ (NALTO_SCREENSHOTS sets another folder) for a person to look at.
"""
import os
import time
import unittest

import browsers
from test_playground import PAGE, STARTED, PlaygroundTests

SCREENSHOTS = os.environ.get("NALTO_SCREENSHOTS", "build/web/screenshots")
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "node_modules", "axe-core",
                   "axe.min.js")
SIZES = ((1280, 800), (1920, 1080), (390, 844))
# What plays: each must stand whole inside the window at 1280×800.
PLAYS = ("#sound", "#sound-state", "#song", "#song-position", "#tempo", "#bar", "#rack-choice",
         "#keyboard", "#hold", "#lanes", ".panel")

# Boxes of every element matching each selector, as [selector, left, top, right, bottom].
BOXES = """return arguments[0].flatMap((css) => [...document.querySelectorAll(css)].map((e) => {
  const r = e.getBoundingClientRect();
  return [css, Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)];
}));"""


class LookTests:
    setUpClass = classmethod(PlaygroundTests.setUpClass.__func__)
    tearDownClass = classmethod(PlaygroundTests.tearDownClass.__func__)
    setUp = PlaygroundTests.setUp
    tearDown = PlaygroundTests.tearDown
    start_clean = PlaygroundTests.start_clean
    open_ready = PlaygroundTests.open_ready
    js = PlaygroundTests.js
    text = PlaygroundTests.text
    wait_for = PlaygroundTests.wait_for
    play = PlaygroundTests.play
    choose_rack = PlaygroundTests.choose_rack
    notes_played = PlaygroundTests.notes_played
    lane_samples = PlaygroundTests.lane_samples
    lane_over = PlaygroundTests.lane_over

    def at_size(self, width, height):
        self.addCleanup(self.browser.resize, 1280, 1400)  # as the other tests have it
        self.browser.resize(width, height)
        self.wait_for("return innerWidth === arguments[0]", "the window did not take its width",
                      5, width if width > 500 else self.js("return innerWidth"))
        time.sleep(0.5)  # the lanes and the cables drawn again at the new size

    def window(self):
        return self.js("return [innerWidth, innerHeight, document.documentElement.scrollWidth,"
                       " document.documentElement.scrollHeight]")

    def test_everything_that_plays_is_on_one_screen_at_1280_by_800_and_nothing_moves(self):
        self.at_size(1280, 800)
        width, height, scroll_width, scroll_height = self.window()
        self.assertLessEqual((scroll_width, scroll_height), (width, height), "the page scrolls")
        boxes = self.js(BOXES, PLAYS)
        self.assertEqual({css for css, *_ in boxes}, set(PLAYS))
        self.assertEqual(len([b for b in boxes if b[0] == ".panel"]), 3)
        for css, left, top, right, bottom in boxes:
            self.assertTrue(0 <= left < right <= width and 0 <= top < bottom <= height,
                            f"{css} stands at {left},{top} to {right},{bottom} outside {width}×{height}")
        # The lanes get room enough to read: every lane at least 18 px high.
        lanes = next(b for b in boxes if b[0] == "#lanes")
        self.assertGreaterEqual(lanes[4] - lanes[2], 8 * 18)
        # The sound started, a key held, the song running: every box where it was.
        moving = PLAYS + ("#transport > *", "header", "main")
        before = self.js(BOXES, moving)
        self.play()
        self.browser.keys(("down", "a"))
        time.sleep(1)
        self.assertEqual(self.js(BOXES, moving), before, "something moved when the sound started")
        self.browser.keys(("up", "a"))

    def test_a_phone_gets_one_column_no_wider_than_its_screen_that_still_plays(self):
        self.at_size(390, 844)
        width, _, scroll_width, _ = self.window()
        self.assertLessEqual(scroll_width, width, "the page is wider than the phone")
        wide = self.js("return [...document.querySelectorAll('body *')].filter((e) => {"
                       " const r = e.getBoundingClientRect();"
                       " return r.width > 0 && (r.right > innerWidth + 0.5 || r.left < -0.5)"
                       "   && !e.closest('.screen-reader'); }).map((e) => e.id || e.className)")
        self.assertEqual(wide, [], "elements reach past the screen's edge")
        panels = self.js(BOXES, (".panel",))
        self.assertEqual(len({left for _, left, *_ in panels}), 1, "the panels are not one column")
        for earlier, later in zip(panels, panels[1:]):
            self.assertLessEqual(earlier[4], later[2])
        # Touch keys play, and the lanes are tall enough to read.
        self.browser.click('#keyboard [data-key="64"]')
        self.wait_for(STARTED, "a touched key started no sound")
        self.assertGreaterEqual(self.js("return document.getElementById('lanes')"
                                        ".getBoundingClientRect().height"), 8 * 25)

    def test_screenshots_at_three_sizes(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.play()
        self.browser.keys(("down", "a"), ("down", "d"), ("down", "g"))
        for width, height in SIZES:
            self.at_size(width, height)
            time.sleep(1.5)  # the lanes full of what played at this width
            path = os.path.join(SCREENSHOTS, f"{self.browser.name.lower()}-{width}x{height}.png")
            self.browser.screenshot(path)
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.browser.keys(("up", "a"), ("up", "d"), ("up", "g"))

    def test_controls_speak_a_musicians_words_with_the_designs_names_beside_them(self):
        self.at_size(1280, 800)
        shown = self.js("return document.getElementById('controls').innerText")
        for words in ("Pulses per beat 4", "Steps 16", "Order Up", "Arpeggio On", "Reset gate",
                      "Pulse Divide", "Mode", "Pulse Out", "Gate out"):
            self.assertIn(words, shown.replace("\n", " "))
        # Every list's choices are written on its panel, and clicking one chooses it.
        self.browser.click('fieldset[data-pin="Mode"] label[data-choice="Down"]')
        self.assertIn("Order Down", self.js("return document.getElementById('controls').innerText")
                      .replace("\n", " "))
        self.assertIn('"Mode": "Down"', self.js("return playground.exported(2)"))

    def test_status_tells_the_truth_and_hold_latches_computer_keys(self):
        # The song's button says what a press does; a silent page says the song waits for sound.
        self.assertEqual(self.text("#song"), "Stop song")
        self.assertEqual(self.text("#song-state"), "runs with the sound")
        self.browser.click("#song")
        self.assertEqual((self.text("#song"), self.text("#song-state")), ("Play song", "stands"))
        self.browser.click("#song")
        # Hold latches the computer keys: A D G pressed and let go keep sounding.
        self.browser.click("#hold")
        for key in "adg":
            self.browser.keys(("down", key), ("up", key))
        self.wait_for(STARTED, "a key started no sound")
        self.assertEqual(self.js("return [...document.querySelectorAll('#keyboard .held')]"
                                 ".map(k => Number(k.dataset.key))"), [60, 64, 67])
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.5), {60, 64, 67})
        self.browser.keys(("down", "d"), ("up", "d"))  # pressed again: let go
        self.assertEqual(self.js("return [...document.querySelectorAll('#keyboard .held')]"
                                 ".map(k => Number(k.dataset.key))"), [60, 67])
        self.browser.click("#hold")
        # An example that has ended says so and plays again.
        self.choose_rack(self.js("return [...document.getElementById('rack-choice').options]"
                                 ".find(o => o.value.includes('divider-clock-by-three')).text"))
        self.wait_for("return document.getElementById('sound-state').textContent"
                      ".startsWith('The example has ended')", "the example never said it ended", 8)
        self.assertFalse(self.js("return document.getElementById('again').hidden"))
        self.browser.click("#again")
        self.wait_for("return document.getElementById('sound-state').textContent === 'Sounding'",
                      "the example did not play again", 5)

    def test_every_control_has_a_name_and_axe_finds_nothing(self):
        # The keys take the focus; Tab reaches every control, each named.
        self.assertEqual(self.js("return document.querySelectorAll('#keyboard [tabindex=\"0\"]')"
                                 ".length"), 25)
        unnamed = self.js("""return [...document.querySelectorAll(
            'button, input, select, [role=button], [tabindex]')].filter((e) => !e.closest('[hidden]')
            && !(e.labels?.length || e.getAttribute('aria-label') || e.textContent.trim()
                 || e.title || e.getAttribute('aria-labelledby'))).map((e) => e.outerHTML)""")
        self.assertEqual(unnamed, [])
        # The lanes' words follow the lanes once a second: a page ready quickly has not said them yet.
        self.wait_for("return document.getElementById('lanes-text').textContent.includes('Pulse Out')",
                      "the lanes were never described in words", 5)
        self.assertEqual(self.browser.errors(), [])
        with open(AXE, encoding="utf-8") as f:
            axe = f.read()
        self.js("const s = document.createElement('script'); s.textContent = arguments[0];"
                " document.head.append(s);", axe)
        for width, height in ((1280, 800), (390, 844)):
            self.at_size(width, height)
            self.play() if not self.js("return playground.sounding") else None
            time.sleep(1)
            violations = self.browser.js_async(
                "const done = arguments[arguments.length - 1];"
                " axe.run(document).then((r) => done(r.violations.map((v) =>"
                "   [v.id, v.nodes.length, v.nodes[0].html, v.nodes[0].failureSummary])),"
                "   (e) => done([['axe failed', String(e)]]));")
            self.assertEqual(violations, [], f"axe at {width}×{height}")


@unittest.skipUnless(browsers.wanted("chromium"), "not asked for in NALTO_BROWSERS")
class InChromium(LookTests, unittest.TestCase):
    Browser = browsers.Chromium


@unittest.skipUnless(browsers.wanted("firefox"), "not asked for in NALTO_BROWSERS")
class InFirefox(LookTests, unittest.TestCase):
    Browser = browsers.Firefox


if __name__ == "__main__":
    unittest.main()
