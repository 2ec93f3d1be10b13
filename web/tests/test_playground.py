"""The playground page in headless Chromium: it loads with no console error and no outside
request; its engine renders every example as modhost render does; keys reach Arpline and its
notes start at the gate's rising edges; a list change lands at the next quantum; an exported
setup renders in modhost as in the page; and it plays live with every quantum processed.

Environment: NALTO_PLAYGROUND (the page), NALTO_MODHOST (the native modhost), NALTO_LIVE_SECONDS
(how long the live test plays; 20 by default).
"""
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

PAGE = os.environ.get("NALTO_PLAYGROUND", "build/web/web/Nalto Playground.html")
MODHOST = os.environ.get("NALTO_MODHOST", "build/native/modhost")
LIVE_SECONDS = float(os.environ.get("NALTO_LIVE_SECONDS", "20"))
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
RANDOM_MODE = re.compile(r'^(\d+),[^,]*,in,\d+,"([^"]* · )?Mode",list,\d+,"Random', re.M)

# The SHA-256 of the rows before `end` (all rows when null) of a CSV text, in the page.
PAGE_DIGEST = """
const [text, end, done] = arguments;
const rows = end === null ? text
  : text.split('\\n').filter((row, i) => i === 0 || (row !== '' && Number(row.split(',')[0]) < end))
      .join('\\n') + '\\n';
crypto.subtle.digest('SHA-256', new TextEncoder().encode(rows)).then((hash) =>
  done(Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, '0')).join('')));
"""


def rows_digest(path, end):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if end is not None:
        lines = text.split("\n")
        text = "\n".join(l for i, l in enumerate(lines)
                         if i == 0 or (l and int(l.split(",")[0]) < end)) + "\n"
    return hashlib.sha256(text.encode()).hexdigest()


class Playground(unittest.TestCase):
    """One browser for every test; each test opens the page afresh."""

    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        cls.profile = tempfile.mkdtemp()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={cls.profile}",
                     "--window-size=1280,1400", "--autoplay-policy=no-user-gesture-required"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.set_script_timeout(120)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.driver.get("about:blank")
        for kind in ("browser", "performance"):  # what earlier pages logged
            self.driver.get_log(kind)
        self.driver.get("file://" + os.path.abspath(PAGE))
        for _ in range(120):
            if self.driver.execute_script("return document.body.dataset.ready === 'yes'"):
                break
            time.sleep(0.25)
        else:
            self.fail("the page never got ready: " + self.driver.find_element("id", "message").text)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def modhost_render(self, patch_path, name):
        """Renders into a folder of its own; returns a call that waits for it and answers the
        outputs file and the sample where a random mode starts (None without one)."""
        out = os.path.join(self.folder, name)
        render = subprocess.Popen([MODHOST, "render", patch_path, "-o", out],
                                  stdout=subprocess.DEVNULL)
        return lambda: self.rendered(render, out)

    def rendered(self, render, out):
        self.assertEqual(render.wait(), 0)
        with open(os.path.join(out, "events.csv"), encoding="utf-8") as f:
            random = RANDOM_MODE.search(f.read())
        csv = glob.glob(os.path.join(out, "output*.csv"))[0]
        return csv, int(random.group(1)) if random else None

    def page_digest(self, patch_text, end):
        return self.driver.execute_async_script(
            "playground.engine.load(arguments[0]); const text = playground.engine.render();"
            + PAGE_DIGEST.replace("const [text, end, done] = arguments;",
                                  "const [end, done] = [arguments[1], arguments[2]];"),
            patch_text, end)

    def lane(self, label):
        return self.js("return playground.rack.lanes.findIndex(l => l.label === arguments[0])",
                       label)

    def play(self):
        self.driver.find_element("id", "play").click()
        self.assertEqual(self.js("return playground.audio.context.state"), "running")

    def test_loads_with_no_console_error_and_no_outside_request(self):
        with open(PAGE, encoding="utf-8") as f:
            html = f.read()
        for outside in (r"<link", r"\ssrc=", r"url\(", r"@import", r'href="(?!#)'):
            self.assertIsNone(re.search(outside, html), f"the page reaches outside: {outside}")
        self.play()
        time.sleep(1)
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        requested = [json.loads(e["message"])["message"]["params"]["request"]["url"]
                     for e in self.driver.get_log("performance")
                     if '"Network.requestWillBeSent"' in e["message"]]
        self.assertTrue(requested)
        for url in requested:  # the browser's own pages aside
            self.assertRegex(url, r"^(file|data|about):", "a request outside the page")
        self.assertIn("file://" + os.path.abspath(PAGE).replace(" ", "%20"), requested)
        self.assertEqual(self.js("return document.getElementById('message').textContent"), "")

    def test_every_example_renders_as_modhost_renders_it(self):
        # modhost renders beside the page.
        paths = sorted(glob.glob(os.path.join(EXAMPLES, "*.json")))
        renders = [self.modhost_render(path, os.path.basename(path)[:-5]) for path in paths]
        for path, render in zip(paths, renders):
            with self.subTest(example=os.path.basename(path)):
                csv, random_from = render()
                with open(path, encoding="utf-8") as f:
                    patch = f.read()
                self.assertEqual(self.page_digest(patch, random_from),
                                 rows_digest(csv, random_from))

    def test_keys_reach_arpline_and_notes_start_at_the_gates_rising_edges(self):
        from selenium.webdriver.common.action_chains import ActionChains

        self.play()
        key_g4 = self.driver.find_element("css selector", '#keyboard [data-key="67"]')
        hold = ActionChains(self.driver).key_down("a").click_and_hold(key_g4)
        hold.perform()
        time.sleep(1.5)
        # The gate's analyser is read before and after the notes': when both readings are the
        # same, all three hold the same quanta. Then the gate's rising edges and the samples
        # where a note starts, with its key.
        edges = self.js("""
            const [gate, notes] = arguments;
            const read = (l) => { const a = new Float32Array(32768);
              playground.audio.analysers[l].getFloatTimeDomainData(a); return a; };
            for (let attempt = 0; attempt < 50; attempt++) {
              const [before, keys, after] = [read(gate), read(notes), read(gate)];
              if (before.some((v, i) => v !== after[i])) continue;
              const rising = [], starts = [];
              for (let i = 1; i < before.length; i++) {
                if (before[i] >= 0.5 && before[i - 1] < 0.5) rising.push(i);
                if (keys[i] >= 0 && keys[i] !== keys[i - 1]) starts.push([i, keys[i]]);
              }
              return { rising, starts };
            }
            return null;""", self.lane("steps · Output"), self.lane("arp · MIDI Out"))
        ActionChains(self.driver).key_up("a").release().perform()
        self.assertIsNotNone(edges, "no two alike readings of the gate")
        self.assertGreaterEqual(len(edges["rising"]), 2)
        self.assertEqual([i for i, _ in edges["starts"]], edges["rising"])
        self.assertEqual({key for _, key in edges["starts"]}, {60, 67})

    def test_a_list_change_takes_effect_at_the_next_quantum(self):
        # The engine the audio thread runs, driven quantum by quantum on the main thread: Pacer's
        # "Pulse Divide" goes from 4 to 1 after 100 quanta. The same change placed at that sample
        # in a patch must give the same samples.
        live = self.js("""
            const e = playground.engine;
            e.load(kPresets['Pacer → Stepgate']);
            const rack = e.describe();
            const pin = rack.instances[0].pins.find(p => p.name === 'Pulse Divide');
            const one = pin.choices.find(c => c.label === '1').value;
            const lane = rack.lanes.findIndex(l => l.label === 'clock · Pulse Out');
            e.start(48000);
            e.transport(true);
            const samples = [];
            for (let q = 0; q < 200; q++) {
              if (q === 100) e.changeList(0, pin.index, one);
              e.play();
              samples.push(...e.lanes(rack.lanes.length * 128).slice(lane * 128, lane * 128 + 128));
            }
            return samples;""")
        # The live rack plays its first quantum before the page hears any: it starts at 128.
        patch = json.loads(self.js("return kPresets['Pacer → Stepgate']"))
        patch["length"] = 201 * 128
        patch["rack"][0]["lists"]["Pulse Divide"] = [[0, "4"], [101 * 128, "1"]]
        csv = self.js("playground.engine.load(arguments[0]); return playground.engine.render();",
                      json.dumps(patch))
        rows = csv.splitlines()
        column = rows[0].split(",").index('"clock · Pulse Out"')
        rendered = [float(r.split(",")[column]) for r in rows[1 + 128:]]
        self.assertEqual(live, rendered)
        self.assertNotEqual(live[:100 * 128], live[100 * 128:], "the change changed nothing")

    def test_an_exported_setup_renders_in_modhost_as_in_the_page(self):
        from selenium.webdriver.support.ui import Select

        Select(self.driver.find_element("css selector", 'select[data-pin="Pulse Divide"]')) \
            .select_by_visible_text("2")
        Select(self.driver.find_element("css selector", 'select[data-pin="Mode"]')) \
            .select_by_visible_text("Down")
        self.js("""const step = document.querySelector('input[data-pin="5"]');
                   step.value = 2.5; step.dispatchEvent(new Event('input'));""")
        self.js("document.getElementById('seconds').value = 3")
        exported = self.js("return playground.exported()")
        setup = json.loads(exported)
        self.assertEqual(setup["rack"][0]["lists"]["Pulse Divide"], "2")
        self.assertEqual(setup["rack"][1]["streams"]["5"], 2.5)
        path = os.path.join(self.folder, "exported.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(exported)
        csv, random_from = self.modhost_render(path, "exported")()
        self.assertIsNone(random_from)
        self.assertEqual(self.page_digest(exported, None), rows_digest(csv, None))

    def test_plays_live_with_every_quantum_processed_and_none_late(self):
        # Counted from a second after the start, when the output device has settled: from then
        # on every quantum of the audio thread's frames is one processed, and nothing allocates.
        self.play()
        time.sleep(1)
        stats = "playground.audio.stats().then(arguments[0])"
        before = self.driver.execute_async_script(stats)
        time.sleep(LIVE_SECONDS)
        after = self.driver.execute_async_script(stats)
        quanta = after["quanta"] - before["quanta"]
        frames = after["frames"] - before["frames"]
        rate = self.js("return playground.audio.context.sampleRate")
        self.assertGreaterEqual(quanta * 128 / rate, LIVE_SECONDS * 0.9, (before, after))
        self.assertLessEqual(abs(frames - quanta * 128), 128, (before, after))
        self.assertEqual(after["skipped"], before["skipped"], (before, after))
        self.assertEqual(after["allocations"], 0, (before, after))


if __name__ == "__main__":
    unittest.main()
