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


STARTED = "return playground.audio?.startedAt != null"

# A file the page offers (a data: URL or a blob), kept in window.caught once read.
CATCH_FILE = """
window.caught = null;
const made = URL.createObjectURL;
const click = HTMLAnchorElement.prototype.click;
let blob = null;
URL.createObjectURL = (b) => { blob = b; return made.call(URL, b); };
HTMLAnchorElement.prototype.click = function () {
  if (!this.download) return click.call(this);
  URL.createObjectURL = made;
  HTMLAnchorElement.prototype.click = click;
  const [url, name] = [this.getAttribute('href'), this.download];
  (async () => {
    const bytes = url.startsWith('data:')
      ? new TextEncoder().encode(decodeURIComponent(url.slice(url.indexOf(',') + 1)))
      : new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    window.caught = { name, bytes: btoa(text) };
  })();
};
"""

# Web MIDI as a browser offers it, standing in for one: refused the first time, then one input.
MIDI_STAND_IN = """
window.midiAsked = 0;
window.midiStandIn = { onmidimessage: null };
navigator.requestMIDIAccess = () => ++window.midiAsked === 1
  ? Promise.reject(new DOMException('refused', 'SecurityError'))
  : Promise.resolve({ inputs: new Map([['stand-in', midiStandIn]]), outputs: new Map(),
    onstatechange: null });
"""

LANE_SAMPLES = """
const [label, count] = arguments;
const analyser = playground.audio.analysers[playground.rack.lanes.findIndex(l => l.label === label)];
const samples = new Float32Array(analyser.fftSize);
analyser.getFloatTimeDomainData(samples);
return Array.from(samples.subarray(samples.length - count));
"""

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
  const rendered = await playground.saves.renderSetup(setup, rack.lanes.length,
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
        self.open_ready("file://" + os.path.abspath(PAGE))
        # The browser's profile lasts the class: the page puts back the setup an earlier test left
        # kept in it. Each test starts from a clean page, as a musician does with New.
        if "from last time" in self.text("#keep-state"):
            self.start_clean()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_clean(self):
        """New, clicked as a musician does, and until the page says it is clean."""
        self.js("document.getElementById('keep-state').textContent = ''")
        self.browser.click("#new")
        self.wait_for("return document.getElementById('keep-state').textContent === 'A clean page.'",
                      "New did not start clean")

    def open_ready(self, url, browser=None):
        """Opens `url` in `browser` (this class's when None) and waits until the page is ready."""
        browser = browser or self.browser
        browser.open(url)
        for _ in range(120):
            if browser.js("return document.body.dataset.ready === 'yes'"):
                return
            time.sleep(0.25)
        self.fail("the page never got ready: "
                  + browser.js("return document.getElementById('message').textContent"))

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
        self.browser.click("#sound")
        self.wait_for("return playground.audio?.context.state === 'running' && "
                      "playground.audio.startedAt !== null", "the sound never started")

    def wait_for(self, script, failure, seconds=10, *args):
        """Until the page's `script` answers true."""
        for _ in range(int(seconds / 0.05)):
            if self.js(script, *args):
                return
            time.sleep(0.05)
        self.fail(failure)

    def text(self, css):
        return self.js("return document.querySelector(arguments[0]).textContent", css)

    def chosen(self, css):
        """The text of the choice a list shows."""
        return self.js("return document.querySelector(arguments[0]).selectedOptions[0].text", css)

    def heard(self, audio="playground.audio", count=24000):
        """The loudest of the last `count` samples the page sent to its speakers."""
        return self.js(f"const a = new Float32Array({audio}.meter.fftSize);"
                       f" {audio}.meter.getFloatTimeDomainData(a);"
                       " return Math.max(...a.subarray(a.length - arguments[0]).map(Math.abs));",
                       count)

    def lane_samples(self, label, count=32768):
        """The newest `count` samples of the lane named `label`, from its analyser."""
        return self.js(LANE_SAMPLES, label, count)

    def lane_over(self, label, seconds):
        """The samples of a lane over the next `seconds`, read half a second at a time, each
        reading its analyser whole (0.68 s at 48 kHz): the readings overlap, none is missed."""
        samples = []
        for _ in range(max(1, round(seconds / 0.5))):
            time.sleep(0.5)
            samples += self.lane_samples(label)
        return samples

    def notes_played(self, label, seconds):
        """The keys a MIDI lane sounds over the next `seconds`."""
        return {k for k in self.lane_over(label, seconds) if k > 0}

    def choose_rack(self, text):
        self.browser.choose("#rack-choice", text)
        self.wait_for("return playground.audio && "
                      "document.getElementById('title').textContent === arguments[0]",
                      "the rack never loaded", 10, text.split(": ", 1)[-1])

    def test_loads_with_no_console_error_and_no_outside_request(self):
        with open(PAGE, encoding="utf-8") as f:
            html = f.read()
        for outside in (r"<link", r"\ssrc=", r"url\(", r"@import",
                        r'href="(?!#|Nalto%20User%20Guide\.html")'):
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
            e.load(playground.choices['Pacer → Stepgate']);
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
        patch = json.loads(self.js("return playground.choices['Pacer → Stepgate']"))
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
        self.browser.choose('fieldset[data-pin="Pulse Divide"]', "2")
        self.browser.choose('fieldset[data-pin="Mode"]', "Down")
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
            const click = HTMLAnchorElement.prototype.click;
            let blob = null;
            URL.createObjectURL = (b) => { blob = b; return made.call(URL, b); };
            HTMLAnchorElement.prototype.click = async function () {
              if (!this.download) return click.call(this);
              URL.createObjectURL = made;
              HTMLAnchorElement.prototype.click = click;
              const name = this.download;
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

    # The musician's first minute: the sound's start and stop, the song's own transport, the
    # first key, the keys whatever has the focus.

    def test_stop_silences_the_page_and_lets_go_of_every_key_the_song_stops_alone(self):
        self.assertIn("press Start, then hold A D G", self.text("#first-line"))
        self.play()
        self.browser.keys(("down", "a"), ("down", "d"), ("down", "g"))
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.5), {60, 64, 67})
        self.assertGreater(self.heard(), 0.05)
        # Stop: the rack that played is silent 200 ms later (its last 2048 samples), every key
        # let go.
        self.js("window.playedBefore = playground.audio")
        self.browser.click("#sound")
        time.sleep(0.2)
        self.assertLess(self.heard("playedBefore", 2048), 1e-3, "still heard 200 ms after Stop")
        self.browser.keys(("up", "a"), ("up", "d"), ("up", "g"))
        self.assertEqual(self.js("return document.querySelectorAll('#keyboard .held').length"), 0)
        self.assertEqual(self.text("#sound"), "Start")
        self.assertIn("Silent", self.text("#sound-state"))
        # Started again, no chord plays: nothing is held any more.
        self.play()
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.0), set())
        # The song's transport, beside the main button: stopped, Pacer runs free and is heard.
        self.assertIn("Song", self.text("#song-box"))
        self.browser.click("#song")
        time.sleep(0.8)
        self.assertEqual(max(self.lane_samples("clock · Transport Run", 4800)), 0.0)
        self.assertEqual(max(self.lane_samples("clock · Pulse Out", 24000)), 0.5)
        self.assertIn("Sounding", self.text("#sound-state"))
        self.assertEqual(self.text("#song"), "Play song")

    def test_the_first_key_starts_the_sound_and_the_page_always_says_whether_it_sounds(self):
        self.assertIn("Silent", self.text("#sound-state"))
        self.choose_rack("Pacer → Arpline")  # a click before any sound
        time.sleep(0.5)
        self.assertIn("Silent", self.text("#sound-state"))
        self.assertEqual(self.heard(), 0.0, "heard before anything asked for sound")
        self.browser.keys(("down", "d"))
        self.wait_for(STARTED, "a key started no sound")
        self.assertEqual(self.text("#sound-state"), "Sounding")
        self.assertEqual(self.text("#sound"), "Stop")
        self.assertIn(64, self.notes_played("arp · MIDI Out", 1.0))
        self.assertGreater(self.heard(), 0.01)
        self.browser.keys(("up", "d"))

    def test_no_list_button_or_slider_takes_a_piano_key(self):
        self.choose_rack("Pacer → Arpline")
        self.browser.focus_list("#rack-choice")  # the list just chosen in keeps the focus
        self.assertEqual(self.js("return document.activeElement.id"), "rack-choice")
        self.browser.keys(("down", "a"), ("up", "a"), ("down", "d"))
        self.assertIn(64, self.notes_played("arp · MIDI Out", 1.0))
        self.browser.keys(("up", "d"))
        self.assertEqual(self.js("return document.getElementById('rack-choice').value"),
                         "Pacer → Arpline")
        self.browser.choose('fieldset[data-pin="Mode"]', "Random2")
        self.browser.focus_list('fieldset[data-pin="Mode"]')
        self.browser.keys(("down", "d"), ("up", "d"))
        self.assertEqual(self.js("return document.activeElement.closest('[data-pin]').dataset.pin"),
                         "Mode")
        self.assertEqual(self.chosen('fieldset[data-pin="Mode"]'), "Random2")
        # A number field being typed into keeps its letters: "e" plays nothing.
        self.browser.click("#sound")
        self.browser.type_into("#tempo", "e")
        self.assertEqual(self.js("return document.querySelectorAll('#keyboard .held').length"), 0)

    def test_keys_slide_under_a_drag_hold_by_touch_and_shift_an_octave(self):
        self.play()
        # A drag from C to E ends holding E alone.
        self.browser.drag('#keyboard [data-key="60"]', '#keyboard [data-key="64"]')
        time.sleep(1)  # the lane's readings begin after the drag reached E
        self.assertEqual(self.js("return [...document.querySelectorAll('#keyboard .held')]"
                                 ".map(k => Number(k.dataset.key))"), [64])
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.0), {64})
        self.browser.mouse_up()
        # Hold: each key touched stays until touched again.
        self.browser.click("#hold")
        for key in (60, 64, 67):
            self.browser.click(f'#keyboard [data-key="{key}"]')
        self.assertEqual(self.notes_played("arp · MIDI Out", 2.0), {60, 64, 67})
        self.browser.click('#keyboard [data-key="64"]')
        self.browser.click("#hold")  # letting go of Hold lets go of the rest
        time.sleep(0.3)
        self.assertEqual(self.js("return document.querySelectorAll('#keyboard .held').length"), 0)
        # Z: the computer keys an octave down, A is C3.
        self.browser.keys(("down", "z"), ("up", "z"), ("down", "a"))
        self.assertEqual(self.notes_played("arp · MIDI Out", 1.0), {48})
        self.browser.keys(("up", "a"))
        self.assertEqual(self.text("#octave"), "C3 to C4")

    def test_a_rack_without_a_midi_input_says_its_keys_play_nothing(self):
        self.choose_rack("Pacer → Stepgate")
        self.assertTrue(self.js("return document.getElementById('keys-box').hidden"))
        self.assertIn("no MIDI input", self.text("#no-keys"))
        self.assertFalse(self.js("return document.getElementById('no-keys').hidden"))

    def test_every_rack_in_the_list_sounds_and_a_held_chord_leads_the_clicks(self):
        # Each rack, chosen from the list as a musician does, with a chord held where it takes
        # keys: something is heard. With Arpline, the chord's meter stands above every click's.
        self.play()
        racks = self.js("return [...document.querySelectorAll('#rack-choice option')]"
                        ".filter(o => !o.parentElement.hidden).map(o => o.textContent)")
        chord = ("a", "d", "g")
        for rack in racks:
            with self.subTest(rack=rack):
                self.choose_rack(rack)
                with_keys = not self.js("return document.getElementById('keys-box').hidden")
                if with_keys:
                    self.browser.keys(*(("down", k) for k in chord))
                heard, loudest = self.loudest_over(2.0)
                self.assertGreater(heard, 0.01, "nothing is heard")
                if with_keys:
                    self.browser.keys(*(("up", k) for k in chord))
                    voices = [level for level, voice in loudest if voice]
                    clicks = [level for level, voice in loudest if not voice]
                    self.assertTrue(voices, "no voice to hear the chord")
                    self.assertGreater(max(voices), max(clicks, default=0.0),
                                       "the clicks drown the notes")

    def loudest_over(self, seconds):
        """The loudest sample the page sent to its speakers over `seconds`, and each source's
        highest meter reading then, with whether the source is a voice."""
        heard, loudest = 0.0, None
        for _ in range(int(seconds / 0.1)):
            now = self.js("return [...document.querySelectorAll('#sources label')].map(l =>"
                          " [l.querySelector('meter').value, l.textContent.includes('(voice)')])")
            loudest = now if loudest is None else [
                [max(a[0], b[0]), a[1]] for a, b in zip(loudest, now)]
            heard = max(heard, self.heard(count=4800))
            time.sleep(0.1)
        return heard, loudest

    # The examples' timed changes, played as modhost plays them, the controls following.

    def test_the_examples_timed_changes_play_with_their_controls_until_the_musician_takes_one(self):
        self.choose_rack("arpline-four-modes: Up, Down, Random1, Random2 for 3 s each, keys pressed "
                         "and released")
        self.play()
        self.wait_for("const s = document.querySelector('fieldset[data-pin=\"Mode\"]');"
                      " return s.selectedOptions[0].text === 'Down'",
                      "Mode never followed the patch to Down at 3 s")
        # Stepgate's "Reset" list, taken at 16 before the patch's change to 4 at 2 s.
        self.choose_rack("stepgate-sixteen-then-four: 16 steps, then 4, with a reset held from "
                         "4 s to 4.2 s")
        self.wait_for(STARTED, "the next rack did not start")  # the sound stays on
        self.browser.choose('fieldset[data-pin="Reset"]', "8")
        time.sleep(0.5)  # past the step where 8 starts again
        staircase = self.lane_over("Pin vc", 1.5)  # over the patch's change to 4 at 2 s
        # 8 steps at most (0.1 each), and more than the patch's 4.
        self.assertGreater(max(staircase), 0.45)
        self.assertLessEqual(max(staircase), 0.80001)
        self.assertIn("Reset", self.text("#taken"))
        self.assertEqual(self.js("return document.querySelector('fieldset[data-pin=\"Reset\"]').value"),
                         "8")
        # Pacer's tempo drops to 90 bpm at 5 s: the field follows, and Pacer hears it.
        self.choose_rack("pacer-tempo-clock: 120 bpm, the transport starts at 1 s, the tempo "
                         "drops to 90 bpm at 5 s")
        self.wait_for(STARTED, "the next rack did not start")
        time.sleep(1.5)
        self.assertEqual(self.js("return document.getElementById('tempo').value"), "120")
        self.assertEqual(self.text("#song"), "Stop song")  # the patch's transport started at 1 s
        self.wait_for("return document.getElementById('tempo').value === '90'",
                      "Tempo never followed the patch to 90 bpm at 5 s")
        time.sleep(0.2)
        self.assertAlmostEqual(self.lane_samples("Tempo Out", 1)[0], 9.0, places=4)

    # Inputs that must not break the page.

    def test_bad_input_gets_a_message_and_the_page_plays_on(self):
        self.play()
        for typed in ("e", "0", "5000"):
            with self.subTest(tempo=typed):
                self.browser.type_into("#tempo", typed)
                self.assertIn("from 1 to 999", self.text("#message"))
                self.assertEqual(self.js("return document.getElementById('tempo').value"), "120")
        time.sleep(0.3)
        self.assertAlmostEqual(self.lane_samples("clock · Tempo Out", 1)[0], 12.0, places=4)
        self.assertGreater(self.heard(), 0.01)
        self.browser.type_into("#seconds", "0")
        self.browser.click("#export")
        self.assertIn("above 0", self.text("#message"))
        # A patch file: its name in the list; a broken one leaves the rack that plays.
        good = os.path.join(self.folder, "my-rack.json")
        with open(good, "w", encoding="utf-8") as f:
            f.write(self.js("return playground.choices['Pacer → Stepgate']"))
        self.browser.upload("#rack-file", good)
        self.wait_for("return document.getElementById('rack-choice').selectedOptions[0].text"
                      " === 'my-rack.json'", "the file's name is not in the rack list")
        broken = os.path.join(self.folder, "broken.json")
        with open(broken, "w", encoding="utf-8") as f:
            f.write('{"rack": [')
        self.browser.upload("#rack-file", broken)
        self.wait_for("return document.getElementById('message').textContent.includes('broken.json')",
                      "no message for a broken file")
        self.assertEqual(self.chosen("#rack-choice"), "my-rack.json")
        self.assertEqual(self.text("#title"), "Pacer → Stepgate")
        self.assertGreater(self.heard(), 0.01)

    # Sight: what plays, shown; the page in view at 1280×800 and drawn anew at any width.

    def test_the_page_shows_what_plays_in_view_of_the_keys_at_any_width(self):
        # A musician's words first; the engineering in the "about" part.
        self.assertNotIn("modhost", self.text("header"))
        self.assertIn("modhost", self.text("#about"))
        groups = self.js("return [...document.querySelectorAll('#rack-choice optgroup')]"
                         ".filter(g => !g.hidden).map(g => [g.label, g.children.length])")
        self.assertEqual([label for label, _ in groups],
                         ["Racks to play", "Examples from the guide", "The module authors' example"])
        self.assertIn("divider", self.js("return document.querySelector("
                                         "'#rack-choice optgroup:nth-of-type(3) option').value"))
        # Units on every field; Stepgate's two "Reset" say which is which; a slider's range fits
        # its value and shows it.
        for css, unit in (("#tempo", "bpm"), ("#seconds", "s")):
            self.assertTrue(self.js("return document.querySelector(arguments[0]).parentElement"
                                    ".textContent.trim().endsWith(arguments[1])", css, unit), css)
        self.assertEqual(self.js("return document.querySelector('fieldset[data-pin=\"Reset\"] legend')"
                                 ".textContent"), "Steps 16")
        self.assertIn("Reset gate", self.js("return document.querySelector('input[data-pin=\"Reset\"]')"
                                            ".closest('label').textContent"))
        reset = self.js("const i = document.querySelector('input[data-pin=\"Reset\"]');"
                        " return [i.min, i.max, i.value, i.nextElementSibling.textContent]")
        self.assertEqual(reset, ["0", "10", "10", "10.0 V"])
        # At 1280×800 the keys and the lanes are in view together.
        self.addCleanup(self.browser.resize, 1280, 1400)  # as the other tests have it
        self.browser.resize(1280, 800)
        time.sleep(0.5)
        bottom = self.js("return [document.getElementById('keyboard').getBoundingClientRect().bottom,"
                         " document.getElementById('lanes').getBoundingClientRect().top,"
                         " window.innerHeight]")
        self.assertLess(bottom[0], bottom[2])
        self.assertLess(bottom[1] + 60, bottom[2], "the lanes lie below the fold")
        # Playing: the song's bar and beat, Stepgate's step and Pacer's pulse lit, Arpline's
        # held key and the note it plays.
        self.play()
        self.browser.keys(("down", "a"))
        for lit, what in (("label.step.playing", "no step lit"), ('[data-jack="0:0"].lit', "no pulse lit"),
                          ('#keyboard .key.held[data-key="60"]', "the held key is not lit"),
                          ('#keyboard .key.playing[data-key="60"]', "the note played is not lit")):
            self.wait_for("return document.querySelector(arguments[0]) !== null", what, 5, lit)
        # A level meter per source: each moves while it sounds, and a muted one stands at 0.
        for source in range(self.js("return document.querySelectorAll('#sources meter').length")):
            self.wait_for("return document.querySelectorAll('#sources meter')[arguments[0]]"
                          ".value > 0", f"source {source}'s meter stands at 0", 5, source)
        self.browser.click("#sources label:first-child input[type=checkbox]")
        time.sleep(0.3)
        self.assertEqual(self.js("return document.querySelector('#sources meter').value"), 0)
        self.browser.keys(("up", "a"))
        self.wait_for("return /^bar [2-9], beat [1-4]$/.test("
                      "document.getElementById('song-position').textContent)",
                      "no song position", 5)
        # A pointer over a lane reads its value there.
        self.browser.hover("#lanes", 600, 20)
        self.wait_for("return document.getElementById('lane-value').textContent.includes('s ago')",
                      "no value under the pointer", 3)
        # A narrower window: the lanes drawn anew at its width, at the screen's pixel ratio, and
        # every one of Arpline's short "Pulse Out" marks of a key held still in them.
        self.browser.keys(("down", "a"))
        time.sleep(3)
        marks = ("const lanes = playground.lanes;"
                 " const l = lanes.lanes.findIndex((lane) => lane.label === 'arp · Pulse Out');"
                 " const high = lanes.history[l].high;"
                 " return high.filter((v, c) => v >= 0.5 && (c === 0 || high[c - 1] < 0.5)).length")
        # The audio clock held meanwhile, so that the lanes do not scroll.
        self.js("playground.audio.context.suspend()")
        self.wait_for("return playground.audio.context.state === 'suspended'", "the clock runs on")
        time.sleep(0.2)
        before = self.js(marks)
        self.browser.resize(800, 800)
        self.wait_for("const c = document.getElementById('lanes');"
                      " return c.width === Math.round(c.clientWidth * devicePixelRatio)"
                      " && c.clientWidth < 800", "the lanes kept their old width", 3)
        after = self.js(marks)
        self.js("playground.audio.context.resume()")
        self.browser.keys(("up", "a"))
        self.assertGreaterEqual(before, 6, "too few marks to tell")
        self.assertEqual(after, before, "marks lost or made by the narrowing")

    def test_the_guide_is_one_click_away(self):
        # The guide lies beside the page, as in the zip and in dist/.
        shutil.copy(PAGE, os.path.join(self.folder, "Nalto Playground.html"))
        with open(os.path.join(self.folder, "Nalto User Guide.html"), "w", encoding="utf-8") as f:
            f.write("<!doctype html><title>the guide</title>")
        self.browser.open("file://" + os.path.join(self.folder, "Nalto Playground.html"))
        self.browser.click("#guide-link")
        self.wait_for("return document.title === 'the guide'", "the guide did not open")

    def put_midi_stand_in(self, stand_in=MIDI_STAND_IN):
        """Before the page loads: the page must not ask at load."""
        added = self.browser.add_script(stand_in)
        try:
            self.setUp()
        finally:
            self.browser.remove_script(added)
        self.assertEqual(self.js("return window.midiAsked"), 0, "MIDI asked for at load")

    def test_web_midi_is_asked_for_on_a_click_and_again_after_a_refusal(self):
        # Web MIDI cannot start on the test machine: a stand-in refuses once, then offers one
        # input, which plays a G.
        self.put_midi_stand_in()
        self.assertEqual(self.text("#midi-status"), "")
        self.browser.click("#midi")
        self.wait_for("return document.getElementById('midi-status').textContent"
                      ".includes('not available')", "no word of the refusal")
        self.assertEqual(self.text("#midi"), "Try MIDI again")
        self.browser.click("#midi")
        self.wait_for("return document.getElementById('midi-status').textContent"
                      " === 'MIDI: 1 input(s) connected.'", "the second asking found no input")
        self.assertEqual(self.js("return window.midiAsked"), 2)
        self.js("midiStandIn.onmidimessage({ data: new Uint8Array([0x90, 67, 100]) })")
        self.wait_for(STARTED, "a MIDI key started no sound")
        self.assertIn(67, self.notes_played("arp · MIDI Out", 1.0))

    # What was played, kept.

    def caught(self, css):
        """The file the page offers when `css` is clicked, caught on its way out: (name, bytes)."""
        self.js(CATCH_FILE)
        self.browser.click(css)
        self.wait_for("return window.caught != null", f"{css} offered no file", 30)
        caught = self.js("return window.caught")
        return caught["name"], base64.b64decode(caught["bytes"])

    def test_a_take_keeps_what_was_played_as_a_patch_a_wav_and_a_midi_file(self):
        self.play()
        self.browser.click("#record")
        self.wait_for("return playground.recording && playground.audio?.startedAt != null",
                      "the take did not start")
        self.browser.keys(("down", "a"), ("down", "d"), ("down", "g"))
        time.sleep(1)
        self.browser.choose('fieldset[data-pin="Mode"]', "Down")
        self.browser.type_into("#tempo", "150")
        time.sleep(1)
        self.browser.keys(("up", "a"), ("up", "d"), ("up", "g"))
        self.browser.click("#record")
        self.wait_for("return !document.getElementById('take-saves').hidden", "no take to save")
        name, patch_bytes = self.caught("#take-patch")
        self.assertEqual(name, "playground-take.json")
        take = json.loads(patch_bytes)
        arp = take["rack"][2]
        self.assertEqual({e["bytes"][1] for e in arp["midi"] if e["bytes"][2] > 0}, {60, 64, 67})
        self.assertEqual(arp["lists"]["Mode"][-1][1], "Down")
        self.assertEqual(take["host"]["tempo"][-1][1], 150)
        # modhost plays the take as the page does.
        path = os.path.join(self.folder, "take.json")
        with open(path, "wb") as f:
            f.write(patch_bytes)
        csv, _ = self.modhost_render(path, "take")()
        self.assertEqual(self.page_digest(patch_bytes.decode(), None), rows_digest(csv, None))
        # The sound heard, from where the page is first heard to the take's end.
        name, wav_bytes = self.caught("#take-wav")
        with wave.open(io.BytesIO(wav_bytes)) as wav:
            self.assertEqual((wav.getnchannels(), wav.getnframes()), (2, take["length"] - 128))
            samples = struct.unpack(f"<{2 * wav.getnframes()}h", wav.readframes(wav.getnframes()))
        self.assertGreater(max(abs(s) for s in samples), 1000, "the take's sound is silent")
        # Arpline's notes as a standard MIDI file, its note-ons among the keys held.
        name, midi = self.caught("#take-midi")
        self.assertEqual((name, midi[:4]), ("playground-take.mid", b"MThd"))
        played = {midi[i + 1] for i in range(len(midi) - 2)
                  if midi[i] & 0xf0 == 0x90 and midi[i + 2] > 0 and midi[i + 1] in (60, 64, 67)}
        self.assertEqual(played, {60, 64, 67})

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
