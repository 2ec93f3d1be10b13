"""The musician's guide: its generator run through the real host on real module libraries, and the
page it makes opened in Debian's headless Chromium.

Paths come from the environment that CTest sets (tests/guide/CMakeLists.txt).
"""

import base64
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.environ["NALTO_GUIDE_GENERATOR"]
SOURCE = os.environ["NALTO_GUIDE_SOURCE"]
EXAMPLES = os.environ["NALTO_EXAMPLES"]
MODHOST = os.environ["NALTO_MODHOST"]
MODULES = os.environ["NALTO_MODULES"]
TEST_MODULES = os.environ["NALTO_GUIDE_TEST_MODULES"]
SCRATCH = os.environ["NALTO_GUIDE_SCRATCH"]
TEST_MODULE = "Nalto Guide Test"


def generate(source, modules, examples, output, departures=None):
    """Runs the generator; answers (exit code, what it wrote to stderr)."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", dir=SCRATCH, delete=False) as f:
        json.dump(source, f)
    more = ["--departures", departures] if departures else []
    try:
        done = subprocess.run([sys.executable, GENERATOR, "--modhost", MODHOST, "--modules",
                               modules, "--examples", examples, "--source", f.name, "-o", output]
                              + more, capture_output=True, text=True, timeout=600)
    finally:
        os.unlink(f.name)
    return done.returncode, done.stderr


def test_module_source(examples=(), recipes=()):
    return {
        "title": "Test guide", "introduction": [], "diagramKey": [], "chapters": [],
        "recipes": list(recipes),
        "modules": [{"name": TEST_MODULE, "about": ["A test module."], "examples": list(examples),
                     "pins": {"0": "the level", "1": "the shape", "2": "the output"}}],
    }


def table_rows(page):
    table = re.search(r'<table class="pins">(.*?)</table>', page, re.S).group(1)
    rows = re.findall(r"<tr>(.*?)</tr>", table, re.S)[1:]
    return [[html.unescape(cell) for cell in re.findall(r"<td[^>]*>(.*?)</td>", row, re.S)]
            for row in rows]


def open_browser(folder):
    """Debian's headless Chromium, with a profile of its own in `folder`."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={tempfile.mkdtemp(dir=folder)}",
                 "--window-size=1280,1000"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def text_problems(driver):
    """What text_extents.js finds in the page: (problems, the smallest text's size in pixels)."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "text_extents.js"),
              encoding="utf-8") as f:
        return driver.execute_script(f.read())


class ScratchFolder(unittest.TestCase):
    def setUp(self):
        os.makedirs(SCRATCH, exist_ok=True)
        self.folder = tempfile.mkdtemp(dir=SCRATCH)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class PinTableTest(ScratchFolder):
    """The table is read from the library: two builds that differ in a pin's name, a default and
    a list text give tables that differ in exactly those cells."""

    def generated_rows(self, variant):
        output = os.path.join(self.folder, variant + ".html")
        code, said = generate(test_module_source(), os.path.join(TEST_MODULES, variant),
                              EXAMPLES, output)
        self.assertEqual(code, 0, said)
        with open(output, encoding="utf-8") as f:
            return table_rows(f.read())

    def test_changed_pin_texts_change_the_table(self):
        before, after = self.generated_rows("a"), self.generated_rows("b")
        # (pin, column, cell before, cell after); columns: pin, name, direction, kind, choices,
        # default, what it does
        changes = [
            (0, 1, "“Level”", "“Height”"),
            (0, 5, "10", "20"),
            (1, 4, "Sine, Square", "Sine, Saw"),
            (1, 5, "Square", "Saw"),
        ]
        for pin, column, old, new in changes:
            self.assertEqual((before[pin][column], after[pin][column]), (old, new))
            before[pin][column] = after[pin][column] = "changed"
        self.assertEqual(before, after)
        self.assertEqual(before[2][:4], ["2", "“Out”", "out", "stream"])


class BadInputTest(ScratchFolder):
    """Bad input stops the generator with a message naming the file (or, for a recipe's wire, the
    pin), and leaves no page: not a half-written one, and not one from an earlier run."""

    def write(self, name, content):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w" if isinstance(content, str) else "wb") as f:
            f.write(content)
        return path

    def test_bad_input_names_the_file_and_leaves_no_page(self):
        good_modules = os.path.join(TEST_MODULES, "a")
        broken_library = self.write("broken/" + TEST_MODULE + ".sem", b"\x7fELF not a library")
        broken_patch = self.write("examples/broken.json", "{ not a patch")
        wrong_patch = self.write("examples/wrong-pin.json",
                                 json.dumps({"length": 100, "lists": {"No Such Pin": "1"}}))
        recipe = {"title": "Absent", "example": "absent.json", "about": [], "wires": [],
                  "caption": ""}
        miswired = dict(recipe, example="broken.json", wires=[
            {"from": TEST_MODULE, "output": "Outt", "to": "a mixer", "input": "In"}])
        rack = self.write("examples/rack.json", json.dumps({
            "length": 100,
            "rack": [{"name": "a", "module": TEST_MODULE}, {"name": "b", "module": TEST_MODULE}],
            "wires": [{"from": ["a", "Out"], "to": ["b", "Level"]}]}))
        unplayed = dict(recipe, example="rack.json", wires=[
            {"from": TEST_MODULE, "output": "Out", "to": TEST_MODULE, "input": "Shape"}])
        cases = [
            ("a library that fails to load", test_module_source(),
             os.path.dirname(broken_library), EXAMPLES, broken_library),
            ("a library that is missing", test_module_source(), self.folder, EXAMPLES,
             os.path.join(self.folder, TEST_MODULE + ".sem")),
            ("an example that is no patch",
             test_module_source(examples=[{"example": "broken.json", "caption": ""}]),
             good_modules, os.path.dirname(broken_patch), broken_patch),
            ("an example that fails to render",
             test_module_source(examples=[{"example": "wrong-pin.json", "caption": ""}]),
             good_modules, os.path.dirname(wrong_patch), wrong_patch),
            ("a recipe whose example is missing", test_module_source(recipes=[recipe]),
             good_modules, EXAMPLES, os.path.join(EXAMPLES, "absent.json")),
            ("a recipe wired to a pin the module lacks", test_module_source(recipes=[miswired]),
             good_modules, os.path.dirname(broken_patch), 'no output pin "Outt"'),
            ("a recipe wire that its example does not play", test_module_source(
                recipes=[unplayed]), good_modules, os.path.dirname(rack), rack + ": the recipe"),
        ]
        for what, source, modules, examples, named in cases:
            with self.subTest(what):
                output = self.write("out/guide.html", "a page from an earlier run")
                code, said = generate(source, modules, examples, output)
                self.assertNotEqual(code, 0)
                self.assertIn(named, said)
                self.assertEqual(os.listdir(os.path.dirname(output)), [])


class DeparturesTest(ScratchFolder):
    """The chapter on departures from the design shows the project's list as it stands, less its
    introduction for developers; a list that cannot be read, or holds no entry, stops the
    generator."""

    LIST = """# Where the modules depart from their design

Developers: add an entry for every departure.

## Nalto A

- **Notes end.** The design left one
  sounding; `stop` ends it (see [the tests](tests/a.cpp)).
- **Second.** One line.

A paragraph after the entries,
on two lines.

## Nalto B
### Its clock

- **Third.** <b> stays text.
"""

    def source(self):
        source = test_module_source()
        source["chapters"] = [{"title": "Departures", "paragraphs": ["For the musician."],
                               "departures": True}]
        return source

    def write(self, text):
        path = os.path.join(self.folder, "departures.md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_the_list_shows_as_it_stands(self):
        output = os.path.join(self.folder, "guide.html")
        code, said = generate(self.source(), os.path.join(TEST_MODULES, "a"), EXAMPLES, output,
                              self.write(self.LIST))
        self.assertEqual(code, 0, said)
        with open(output, encoding="utf-8") as f:
            chapter = re.search(r'<section class="chapter" id="departures">(.*?)</section>',
                                f.read(), re.S).group(1)
        self.assertEqual(re.findall(r"<(h3|h4|li|p)>(.*?)</\1>", chapter), [
            ("p", "For the musician."),
            ("h3", "Nalto A"),
            ("li", "<strong>Notes end.</strong> The design left one sounding; <code>stop</code> "
                   "ends it (see the tests)."),
            ("li", "<strong>Second.</strong> One line."),
            ("p", "A paragraph after the entries, on two lines."),
            ("h3", "Nalto B"),
            ("h4", "Its clock"),
            ("li", "<strong>Third.</strong> &lt;b&gt; stays text."),
        ])
        self.assertEqual(chapter.count('<ul class="departures">'), 2)

    def test_an_unreadable_or_empty_list_stops_the_generator(self):
        cases = [("missing", os.path.join(self.folder, "absent.md")),
                 ("without entries", self.write("# Departures\n\n## Nalto A\n\nNone yet.\n"))]
        for what, path in cases:
            with self.subTest(what):
                output = os.path.join(self.folder, "out", "guide.html")
                code, said = generate(self.source(), os.path.join(TEST_MODULES, "a"), EXAMPLES,
                                      output, path)
                self.assertNotEqual(code, 0)
                self.assertIn(path, said)
                self.assertFalse(os.path.exists(output))


class BrowserTest(ScratchFolder):
    """The project's own guide, made from the native build, in Debian's headless Chromium."""

    def make_guide(self):
        with open(SOURCE, encoding="utf-8") as f:
            source = json.load(f)
        # The rack recipes need their examples; until those exist the page is tested without them
        # (making the guide for the zip fails instead, naming the missing example).
        present = [r for r in source["recipes"]
                   if os.path.isfile(os.path.join(EXAMPLES, r["example"]))]
        for recipe in source["recipes"]:
            if recipe not in present:
                print(f"note: no {recipe['example']}; its recipe is left out of this test")
        source["recipes"] = present
        output = os.path.join(self.folder, "guide.html")
        code, said = generate(source, MODULES, EXAMPLES, output)
        self.assertEqual(code, 0, said)
        # A recipe shows its rack and its timing diagram; each timing diagram has its sound.
        clips = len(present) + sum(len(m["examples"]) for m in source["modules"])
        return output, clips + len(present), clips

    def test_page_loads_shows_every_diagram_and_prints(self):
        from selenium.webdriver.common.by import By

        guide, diagram_count, _ = self.make_guide()
        with open(guide, encoding="utf-8") as f:
            page = f.read()
        for outside in (r"<script", r"<link", r'\ssrc="(?!data:)', r"url\(", r"@import",
                        r'href="(?!#|Nalto%20Playground\.html")'):
            self.assertIsNone(re.search(outside, page), f"the page reaches outside: {outside}")
        # The playground, which lies beside the guide, is one click away.
        self.assertIn('<a href="Nalto%20Playground.html">', page)
        # Its chapter shows the playground as it looks, a screenshot inside the page.
        self.assertIn('<img class="screenshot" src="data:image/png;base64,', page)

        driver = open_browser(self.folder)
        try:
            driver.get("file://" + guide)
            self.assertTrue(driver.title.startswith("Nalto modules"))
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            self.assertEqual(errors, [])
            # The boxes the page's layout gave the diagrams (an element's WebDriver size comes
            # from the SVG's own geometry, laid out or not).
            boxes = driver.execute_script(
                "return Array.from(document.querySelectorAll('svg.diagram'), d => {"
                "  const box = d.getBoundingClientRect(); return [box.width, box.height]; });")
            self.assertEqual(len(boxes), diagram_count)
            for width, height in boxes:
                self.assertGreater(width, 0)
                self.assertGreater(height, 0)
            # Every label whole and apart from the others, and readable at the page's width.
            problems, smallest = text_problems(driver)
            self.assertEqual(problems, [])
            self.assertGreaterEqual(smallest, 8.5)
            tables = driver.find_elements(By.CSS_SELECTOR, "table.pins")
            self.assertEqual(len(tables), 3)
            screenshot = os.environ.get("NALTO_GUIDE_SCREENSHOT")
            if screenshot:
                driver.save_screenshot(screenshot)
            pdf = base64.b64decode(driver.print_page())
        finally:
            driver.quit()
        self.assertTrue(pdf.startswith(b"%PDF"))
        self.assertGreater(pdf.count(b"/Type /Page") + pdf.count(b"/Type/Page"), 1)

    def test_every_clip_loads_lasts_its_render_and_is_heard(self):
        guide, _, clip_count = self.make_guide()
        self.assertLess(os.path.getsize(guide), 2 * 1024 * 1024, "the guide is 2 MB or more")
        driver = open_browser(self.folder)
        try:
            driver.get("file://" + guide)
            driver.set_script_timeout(120)
            # Each player's own duration, and its clip decoded by the Web Audio API: its length,
            # and the peak and RMS of its samples over both channels.
            clips = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const loaded = audio => audio.readyState >= 1 ? Promise.resolve() :
                    new Promise((ok, bad) => { audio.onloadedmetadata = ok; audio.onerror = bad; });
                const measure = async audio => {
                  await loaded(audio);
                  const bytes = await (await fetch(audio.src)).arrayBuffer();
                  const decoded = await new OfflineAudioContext(2, 1, 48000).decodeAudioData(bytes);
                  let peak = 0, squares = 0;
                  for (let c = 0; c < decoded.numberOfChannels; ++c)
                    for (const x of decoded.getChannelData(c)) {
                      peak = Math.max(peak, Math.abs(x));
                      squares += x * x;
                    }
                  const rms = Math.sqrt(squares / (decoded.length * decoded.numberOfChannels));
                  return {expected: Number(audio.dataset.seconds), element: audio.duration,
                          decoded: decoded.duration, peak, rms};
                };
                Promise.all(Array.from(document.querySelectorAll('.sound audio'), measure))
                    .then(done, error => done(String(error)));
            """)
        finally:
            driver.quit()
        self.assertIsInstance(clips, list, clips)
        self.assertEqual(len(clips), clip_count)
        for n, clip in enumerate(clips):
            with self.subTest(clip=n):
                self.assertAlmostEqual(clip["element"], clip["expected"], delta=0.05)
                self.assertAlmostEqual(clip["decoded"], clip["expected"], delta=0.05)
                self.assertGreater(clip["peak"], 0.5)
                self.assertGreater(clip["rms"], 0.001)


if __name__ == "__main__":
    unittest.main()
