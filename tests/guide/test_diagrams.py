"""The pictures `modhost render` draws, as Debian's headless Chromium lays them out: the timing
diagrams of examples/ and of patches made to be hard to label, and the racks' pictures. No text
may reach past its picture or its box, or overlap another. docs/demos/ must hold the current
renders of examples/.

Paths come from the environment that CTest sets (tests/guide/CMakeLists.txt).
"""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import test_guide

MODHOST = os.environ["NALTO_MODHOST"]
MODULES = os.environ["NALTO_MODULES"]
EXAMPLES = os.environ["NALTO_EXAMPLES"]
DEMOS = os.environ["NALTO_DEMOS"]
SCRATCH = os.environ["NALTO_GUIDE_SCRATCH"]
HARD_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "diagrams")


def render(patch, folder, *options):
    """`modhost render` of a patch (a rack's modules found in MODULES); answers what it said."""
    done = subprocess.run([MODHOST, "render", patch, "-o", folder, *options], capture_output=True,
                          text=True, timeout=300, env=dict(os.environ, NALTO_MODULE_DIR=MODULES))
    if done.returncode != 0:
        raise AssertionError(f"modhost render {patch} failed: {done.stderr}")
    return done.stdout


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def busy_patch(path):
    """Arpline given 1600 short notes in two seconds: too many marks to draw one by one."""
    midi = []
    for n in range(1600):
        midi += [{"at": 40 + 60 * n, "noteOn": 48 + n % 24}, {"at": 70 + 60 * n, "noteOff": 48 + n % 24}]
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"module": "Nalto Arpline", "title": "1600 notes", "length": "2.1s",
                   "lists": {"On/Off": "On"}, "midi": midi}, f)
    return path


class Scratch(unittest.TestCase):
    def setUp(self):
        os.makedirs(SCRATCH, exist_ok=True)
        self.folder = tempfile.mkdtemp(dir=SCRATCH)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class DemosTest(Scratch):
    def test_demos_are_the_renders_of_the_examples(self):
        for patch in sorted(glob.glob(os.path.join(EXAMPLES, "*.json"))):
            name = os.path.splitext(os.path.basename(patch))[0]
            folder = os.path.join(self.folder, name)
            render(patch, folder)
            pictures = [("timing.svg", name + ".svg")]
            if os.path.exists(os.path.join(folder, "rack.svg")):
                pictures.append(("rack.svg", name + "-rack.svg"))
            for made, kept in pictures:
                with self.subTest(kept):
                    self.assertTrue(
                        read(os.path.join(folder, made)) == read(os.path.join(DEMOS, kept)),
                        f"docs/demos/{kept} is not what examples/{name}.json renders today; "
                        "run bash scripts/render-demos.sh")

    def test_examples_are_written_as_people_write_json(self):
        lone_value = re.compile(r"^\s*(-?[0-9.eE+-]+|true|false|null),?\s*$")
        for patch in glob.glob(os.path.join(EXAMPLES, "*.json")):
            with self.subTest(os.path.basename(patch)):
                lines = read(patch).splitlines()
                alone = [n + 1 for n, line in enumerate(lines) if lone_value.match(line)]
                self.assertEqual(alone, [], "lines holding one value alone")


class PictureTextTest(Scratch):
    """Each picture opened on its own, at its own width: those of docs/demos/ (which DemosTest
    holds to today's renders) and renders of patches made to be hard to label."""

    def pictures(self):
        made = sorted(glob.glob(os.path.join(DEMOS, "*.svg")))
        for patch in sorted(glob.glob(os.path.join(HARD_CASES, "*.json"))):
            folder = os.path.join(self.folder, os.path.splitext(os.path.basename(patch))[0])
            render(patch, folder)
            made.append(os.path.join(folder, "timing.svg"))
        # A window of the render with its narrow stretches, and a summary.
        window = os.path.join(self.folder, "window")
        render(os.path.join(EXAMPLES, "pacer-transport-cases.json"), window, "--from", "10s",
               "--to", "12s")
        busy = os.path.join(self.folder, "busy")
        render(busy_patch(os.path.join(self.folder, "busy.json")), busy)
        return made + [os.path.join(window, "timing.svg"), os.path.join(busy, "timing.svg")]

    def test_no_text_is_cut_or_overlaps_another(self):
        pictures = self.pictures()
        driver = test_guide.open_browser(self.folder)
        try:
            driver.set_window_size(1300, 1000)
            for picture in pictures:
                with self.subTest(os.path.basename(os.path.dirname(picture)) + "/" +
                                  os.path.basename(picture)):
                    driver.get("file://" + picture)
                    problems, smallest = test_guide.text_problems(driver)
                    self.assertEqual(problems, [])
                    self.assertGreaterEqual(smallest, 11.9)
        finally:
            driver.quit()


class SummaryTest(Scratch):
    def test_a_busy_render_is_summed_up_and_says_how_to_see_the_detail(self):
        patch = busy_patch(os.path.join(self.folder, "busy.json"))
        render(patch, os.path.join(self.folder, "whole"))
        whole = read(os.path.join(self.folder, "whole", "timing.svg"))
        self.assertTrue(re.search(r"A summary: \d+ marks", whole), "no summary")
        self.assertFalse("velocity" in whole, "a note drawn on its own")
        self.assertLess(len(whole), 200_000)
        # Each stream lane's band spans the whole plot, flat streams too.
        bands = re.findall(r'<path d="([^"]+)" fill="[^"]+" fill-opacity="0.35"', whole)
        self.assertTrue(bands)
        for band in bands:
            self.assertTrue(" L1170.0," in band, "a band that stops short of the plot's end")
        joined = re.sub(r"</text>\n<text[^>]*>", " ", whole)  # the lines of the header as one
        hint = re.search(r"--from (\S+) --to (\S+?)\.[\s<]", joined)
        self.assertIsNotNone(hint, "no window to render for the detail")
        said = render(patch, os.path.join(self.folder, "detail"), "--from", hint.group(1),
                      "--to", hint.group(2))
        self.assertIn("timing.svg  the timing diagram of samples 0 to", said)
        detail = read(os.path.join(self.folder, "detail", "timing.svg"))
        self.assertFalse("A summary" in detail, "the window is summed up too")
        self.assertTrue("velocity" in detail, "the window draws no note on its own")


if __name__ == "__main__":
    unittest.main()
