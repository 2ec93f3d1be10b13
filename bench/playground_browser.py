"""One live quantum of the playground's engine in a headless browser, on the page's main thread:
the median microseconds of bench/playground-quantum.js on examples/rack-all-three.json.
usage: playground_browser.py <chromium|firefox> <page> <quanta per round>"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "web", "tests"))
import browsers  # noqa: E402  (the tests' own drivers of the two browsers)

kinds = {"chromium": browsers.Chromium, "firefox": browsers.Firefox}
if len(sys.argv) != 4 or sys.argv[1] not in kinds or not sys.argv[3].isdigit():
    print(__doc__.splitlines()[-1], file=sys.stderr)
    sys.exit(2)
name, page, quanta = sys.argv[1], sys.argv[2], int(sys.argv[3])
browser = kinds[name]()
try:
    browser.open("file://" + os.path.abspath(page))
    while browser.js("return document.body.dataset.ready") != "yes":
        time.sleep(0.25)
    with open(os.path.join(here, "playground-quantum.js"), encoding="utf-8") as f:
        bench = f.read()
    micros = browser.js(bench + """
        playground.engine.load(playground.choices['rack-all-three']);
        return benchQuantum(playground.engine, arguments[0]);""", quanta)
    print(f"{micros:.2f} µs per quantum")
finally:
    browser.quit()
