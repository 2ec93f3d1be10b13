"""The playground page in headless Chromium and in headless Firefox, the same tests in each: it
loads with no console error and no outside request; its engine renders every example as modhost
render does; the audio thread's own code, rendering offline, plays every example's setup as
modhost renders it; keys reach Arpline and its notes start at the gate's rising edges; a list
change lands at the next quantum; an exported setup renders in modhost as in the page; the saved
sound is modhost's audio.wav of the exported setup; and it plays live with every quantum processed.

Environment: NALTO_PLAYGROUND (the page), NALTO_MODHOST (the native modhost), NALTO_LIVE_SECONDS
(how long the live test plays; 60 by default), NALTO_BROWSERS (chromium,firefox by default).
"""
import base64
import glob
import hashlib
import io
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave

import browsers

PAGE = os.environ.get("NALTO_PLAYGROUND", "build/web/web/Nalto Playground.html")
MODHOST = os.environ.get("NALTO_MODHOST", "build/native/modhost")
LIVE_SECONDS = float(os.environ.get("NALTO_LIVE_SECONDS", "60"))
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


def column_digests(path, first, count):
    """The SHA-256 of each column's samples first to first + count, as little-endian floats."""
    with open(path, encoding="utf-8") as f:
        rows = f.read().splitlines()
    names = [name.strip('"') for name in rows[0].split(",")[2:]]
    values = [row.split(",")[2:] for row in rows[1 + first:1 + first + count]]
    return {name: hashlib.sha256(b"".join(struct.pack("<f", float(v[c])) for v in values))
            .hexdigest() for c, name in enumerate(names)}


# A patch's setup as the page exports it, with the transport running.
EXPORTED_SETUP = """
const [patch, seconds] = arguments;
playground.engine.load(patch);
playground.engine.transport(true);
return playground.engine.exportPatch(48000, seconds);
"""

# An exported setup rendered offline by the audio thread's code: the SHA-256 of each stream
# lane's first `count` samples, by label.
OFFLINE_DIGESTS = """
const [setup, seconds, count, done] = arguments;
(async () => {
  playground.engine.load(setup);
  const rack = playground.engine.describe();
  const rendered = await PlaygroundAudio.render(playground.wasmModule, setup, rack.lanes.length,
    Math.round(seconds * 48000) - 128, 48000);
  const digests = {};
  for (const [l, lane] of rack.lanes.entries()) {
    if (lane.kind !== 'stream') continue;
    const samples = new Float32Array(rendered.lanes[l].subarray(0, count));
    const hash = await crypto.subtle.digest('SHA-256', samples.buffer);
    digests[lane.label] = Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, '0')).join('');
  }
  return digests;
})().then(done, (error) => done(String(error)));
"""


def wav_frames(file):
    """A WAV file's (channels, sample width, rate, frames) and its samples."""
    with wave.open(file) as wav:
        shape = (wav.getnchannels(), wav.getsampwidth(), wav.getframerate(), wav.getnframes())
        data = wav.readframes(wav.getnframes())
    return shape, struct.unpack(f"<{len(data) // 2}h", data)


class PlaygroundTests:
    """The tests, for each browser; each test opens the page afresh in the browser of its class."""

    browser = None

    @classmethod
    def setUpClass(cls):
        cls.browser = cls.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.browser.open("file://" + os.path.abspath(PAGE))
        for _ in range(120):
            if self.js("return document.body.dataset.ready === 'yes'"):
                break
            time.sleep(0.25)
        else:
            self.fail("the page never got ready: "
                      + self.js("return document.getElementById('message').textContent"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def js(self, script, *args):
        return self.browser.js(script, *args)

    def modhost_render(self, patch_path, name):
        """Renders into a folder of its own; returns a call that waits for it and answers the
        outputs file and the sample where a random mode starts (None without one)."""
        out = os.path.join(self.folder, name)
        render = subprocess.Popen([MODHOST, "render", patch_path, "-o", out, "--no-audio"],
                                  stdout=subprocess.DEVNULL)
        return lambda: self.rendered(render, out)

    def rendered(self, render, out):
        self.assertEqual(render.wait(), 0)
        with open(os.path.join(out, "events.csv"), encoding="utf-8") as f:
            random = RANDOM_MODE.search(f.read())
        csv = glob.glob(os.path.join(out, "output*.csv"))[0]
        return csv, int(random.group(1)) if random else None

    def page_digest(self, patch_text, end):
        return self.browser.js_async(
            "playground.engine.load(arguments[0]); const text = playground.engine.render();"
            + PAGE_DIGEST.replace("const [text, end, done] = arguments;",
                                  "const [end, done] = [arguments[1], arguments[2]];"),
            patch_text, end)

    def lane(self, label):
        return self.js("return playground.rack.lanes.findIndex(l => l.label === arguments[0])",
                       label)

    def play(self):
        self.browser.click("#play")
        for _ in range(40):  # a click resumes the context; Firefox says so a moment later
            if self.js("return playground.audio.context.state") == "running":
                return
            time.sleep(0.05)
        self.fail("the audio context is " + self.js("return playground.audio.context.state"))

    def test_loads_with_no_console_error_and_no_outside_request(self):
        with open(PAGE, encoding="utf-8") as f:
            html = f.read()
        for outside in (r"<link", r"\ssrc=", r"url\(", r"@import", r'href="(?!#)'):
            self.assertIsNone(re.search(outside, html), f"the page reaches outside: {outside}")
        self.play()
        time.sleep(1)
        self.assertEqual(self.browser.errors(), [])
        requested = self.browser.requests()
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

    def test_the_audio_threads_code_plays_every_examples_setup_as_modhost_renders_it(self):
        # What the page plays live is the setup: the patch's lists and constant inputs with the
        # transport running, without its scripted calls. Rendered offline by the worklet, it
        # must give the samples modhost renders from the exported setup, from the rack's second
        # quantum on, where the live page starts to be heard.
        seconds, first = 2, 128
        for path in sorted(glob.glob(os.path.join(EXAMPLES, "*.json"))):
            name = os.path.basename(path)[:-5]
            with self.subTest(example=name):
                with open(path, encoding="utf-8") as f:
                    setup_text = self.js(EXPORTED_SETUP, f.read(), seconds)
                setup = os.path.join(self.folder, name + "-setup.json")
                with open(setup, "w", encoding="utf-8") as f:
                    f.write(setup_text)
                csv, random_from = self.modhost_render(setup, name)()
                # The C library's numbers differ from a random mode's first step on.
                count = (seconds * 48000 if random_from is None else random_from) - first
                page = self.browser.js_async(OFFLINE_DIGESTS, setup_text, seconds, count)
                self.assertIsInstance(page, dict, page)
                self.assertTrue(page, "no stream lane")
                native = column_digests(csv, first, count)
                self.assertEqual(page, {label: native[label] for label in page})

    def test_keys_reach_arpline_and_notes_start_at_the_gates_rising_edges(self):
        self.play()
        self.browser.hold("a", '#keyboard [data-key="67"]')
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
        self.browser.let_go("a")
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
        self.browser.choose('select[data-pin="Pulse Divide"]', "2")
        self.browser.choose('select[data-pin="Mode"]', "Down")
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

    def saved_sound(self, patch_text, seconds):
        """The WAV file the page offers for the patch's setup, caught on its way out, and the
        setup the page exports for as long."""
        self.js("document.getElementById('seconds').value = arguments[0]", seconds)
        return self.browser.js_async("""
            const [patch, done] = arguments;
            playground.engine.load(patch);
            playground.engine.transport(true);
            const made = URL.createObjectURL;
            let blob = null;
            URL.createObjectURL = (b) => { blob = b; return made.call(URL, b); };
            saveFile = async (url, name) => {
              URL.createObjectURL = made;
              const bytes = new Uint8Array(await blob.arrayBuffer());
              let text = '';
              for (let i = 0; i < bytes.length; i += 8192)
                text += String.fromCharCode(...bytes.subarray(i, i + 8192));
              const rate = playground.sampleRate();
              done({ name, bytes: btoa(text), rate,
                     setup: playground.engine.exportPatch(rate, Number(document.getElementById('seconds').value)) });
            };
            document.getElementById('save-sound').click();""", patch_text)

    def test_saves_the_sound_modhost_renders_into_audio_wav_for_the_exported_setup(self):
        # The same voices, mix and placement as modhost's audio.wav: its samples within one step
        # of 16 bits, for every example, each heard as its "listen" says (none is silent).
        seconds = 2
        for path in sorted(glob.glob(os.path.join(EXAMPLES, "*.json"))):
            name = os.path.basename(path)[:-5]
            with self.subTest(example=name):
                with open(path, encoding="utf-8") as f:
                    saved = self.saved_sound(f.read(), seconds)
                self.assertEqual(saved["name"], "playground-sound.wav")
                setup = os.path.join(self.folder, name + "-setup.json")
                with open(setup, "w", encoding="utf-8") as f:
                    f.write(saved["setup"])
                out = os.path.join(self.folder, name)
                subprocess.run([MODHOST, "render", setup, "-o", out], check=True,
                               stdout=subprocess.DEVNULL)
                page = wav_frames(io.BytesIO(base64.b64decode(saved["bytes"])))
                modhost = wav_frames(os.path.join(out, "audio.wav"))
                self.assertEqual(page[0], modhost[0])
                self.assertEqual(page[0],
                                 (2, 2, round(saved["rate"]), round(saved["rate"]) * seconds))
                with open(os.path.join(out, "events.csv"), encoding="utf-8") as f:
                    random_from = RANDOM_MODE.search(f.read())
                end = 2 * int(random_from.group(1)) if random_from else len(page[1])
                worst = max(abs(a - b) for a, b in zip(page[1][:end], modhost[1][:end]))
                self.assertLessEqual(worst, 1, "the page's sound is not modhost's")
                self.assertGreater(max(abs(v) for v in page[1]), 1000, "the sound is silent")

    def test_plays_live_with_every_quantum_processed_and_none_late(self):
        # Counted from a second after the start, when the output device has settled: from then
        # on every quantum of the audio thread's frames is one processed, and nothing allocates.
        self.play()
        time.sleep(1)
        stats = "playground.audio.stats().then(arguments[0])"
        before = self.browser.js_async(stats)
        time.sleep(LIVE_SECONDS)
        after = self.browser.js_async(stats)
        quanta = after["quanta"] - before["quanta"]
        frames = after["frames"] - before["frames"]
        rate = self.js("return playground.audio.context.sampleRate")
        self.assertGreaterEqual(quanta * 128 / rate, LIVE_SECONDS * 0.9, (before, after))
        self.assertLessEqual(abs(frames - quanta * 128), 128, (before, after))
        self.assertEqual(after["skipped"], before["skipped"], (before, after))
        self.assertEqual(after["allocations"], 0, (before, after))


@unittest.skipUnless(browsers.wanted("chromium"), "not asked for in NALTO_BROWSERS")
class InChromium(PlaygroundTests, unittest.TestCase):
    Browser = browsers.Chromium

    def test_a_browser_without_audio_worklet_gets_a_plain_message_and_the_rest_works(self):
        # A browser of its own, where the page finds no AudioWorklet from its first script on.
        browser = browsers.Chromium()
        try:
            browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                           {"source": "delete window.AudioWorkletNode;"})
            browser.open("file://" + os.path.abspath(PAGE))
            for _ in range(120):
                if browser.js("return document.body.dataset.ready === 'yes'"):
                    break
                time.sleep(0.25)
            self.assertIn("cannot play the modules",
                          browser.js("return document.getElementById('message').textContent"))
            self.assertEqual(browser.errors(), [])
            self.assertIn('"rack"', browser.js("return playground.exported()"))
        finally:
            browser.quit()


@unittest.skipUnless(browsers.wanted("firefox"), "not asked for in NALTO_BROWSERS")
class InFirefox(PlaygroundTests, unittest.TestCase):
    Browser = browsers.Firefox


if __name__ == "__main__":
    unittest.main()
