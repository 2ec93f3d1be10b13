"""One live quantum of the playground's engine in headless Chromium, on the page's main thread:
the median microseconds of bench/playground-quantum.js on examples/rack-all-three.json.
usage: playground_chromium.py <page> <quanta per round>"""
import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

page, quanta = sys.argv[1], int(sys.argv[2])
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={tempfile.mkdtemp()}"):
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.set_script_timeout(600)
    driver.get("file://" + os.path.abspath(page))
    while driver.execute_script("return document.body.dataset.ready") != "yes":
        time.sleep(0.25)
    with open(os.path.join(os.path.dirname(__file__), "playground-quantum.js"), encoding="utf-8") as f:
        bench = f.read()
    micros = driver.execute_script(bench + """
        playground.engine.load(playground.choices['rack-all-three']);
        return benchQuantum(playground.engine, arguments[0]);""", quanta)
    print(f"{micros:.2f} µs per quantum")
finally:
    driver.quit()
