"""The two desktop browsers the playground is tested in, behind the few calls its tests make:
open a page, run a script in it (plain, or waiting for its callback), or in every page before the
page's own scripts, click, choose in a list,
type into a field, hand a file to a file field, press and let go computer keys, hold a mouse
button down (and drag it), size the window, and read what the page logged as errors and warnings
and which addresses it asked for since it was opened.

Headless Chromium is driven by selenium and its driver. Firefox comes without a driver on this
system; it is driven through its own remote protocol (marionette.py). Neither machine that runs
the tests has a sound card: Chromium plays into its own silent output when headless, and Firefox
is told to use its stand-in sound device, which keeps real time as a card would.
"""
import json
import os
import shutil
import tempfile

from marionette import Firefox as MarionetteFirefox


def choice_css(css, text):
    """A choice of a module's list, as written on its panel."""
    return f'{css} label[data-choice="{text}"]'


class Chromium:
    name = "Chromium"

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={self.profile}",
                     "--window-size=1280,1400", "--autoplay-policy=no-user-gesture-required"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(120)

    def open(self, url):
        self.driver.get("about:blank")
        for kind in ("browser", "performance"):  # what earlier pages logged
            self.driver.get_log(kind)
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def add_script(self, source):
        """`source` runs in every page opened from now on, before the page's own scripts; answers
        the id that removes it."""
        return self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                           {"source": source})["identifier"]

    def remove_script(self, script):
        self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                    {"identifier": script})

    def js_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def click(self, css):
        self.driver.find_element("css selector", css).click()

    def choose(self, css, text):
        from selenium.webdriver.support.ui import Select

        element = self.driver.find_element("css selector", css)
        if element.tag_name.lower() == "select":
            Select(element).select_by_visible_text(text)
        else:  # a module's list: its choices written on the panel, clicked
            self.click(choice_css(css, text))

    def hold(self, computer_key, css):
        from selenium.webdriver.common.action_chains import ActionChains

        element = self.driver.find_element("css selector", css)
        ActionChains(self.driver).key_down(computer_key).click_and_hold(element).perform()

    def let_go(self, computer_key):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).key_up(computer_key).release().perform()

    def focus_list(self, css):
        """A list clicked, which takes the focus, and closed again with Escape (a module's list:
        its choice clicked again)."""
        self.click(css if css.startswith("#") else f"{css} label.checked")
        self.keys(("down", "\ue00c"), ("up", "\ue00c"))

    def keys(self, *steps):
        """Computer keys pressed and let go in turn, to whatever has the focus: ("down", "a"),
        ("up", "a")."""
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(self.driver)
        for step, key in steps:
            chain = chain.key_down(key) if step == "down" else chain.key_up(key)
        chain.perform()

    def type_into(self, css, text):
        """The field emptied, `text` typed into it, then the Tab key."""
        from selenium.webdriver.common.keys import Keys

        element = self.driver.find_element("css selector", css)
        element.click()
        element.send_keys(Keys.CONTROL, "a")
        element.send_keys(Keys.DELETE, text, Keys.TAB)

    def upload(self, css, path):
        self.driver.find_element("css selector", css).send_keys(path)

    def drag(self, from_css, to_css):
        """The mouse button pressed on one element and moved onto another, still held."""
        from selenium.webdriver.common.action_chains import ActionChains

        find = lambda css: self.driver.find_element("css selector", css)
        ActionChains(self.driver).click_and_hold(find(from_css)).move_to_element(find(to_css)) \
            .perform()

    def mouse_up(self):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).release().perform()

    def hover(self, css, x, y):
        """The mouse moved to `x`, `y` from the element's top left corner."""
        from selenium.webdriver.common.action_chains import ActionChains

        element = self.driver.find_element("css selector", css)
        size = element.size
        ActionChains(self.driver).move_to_element_with_offset(
            element, x - size["width"] // 2, y - size["height"] // 2).perform()

    def resize(self, width, height):
        self.driver.set_window_size(width, height)

    def screenshot(self, path):
        """What the window shows, as a PNG file."""
        self.driver.save_screenshot(path)

    def errors(self):
        """The page's console errors and warnings."""
        return [e["message"] for e in self.driver.get_log("browser")
                if e["level"] in ("SEVERE", "WARNING")]

    def requests(self):
        return [json.loads(e["message"])["message"]["params"]["request"]["url"]
                for e in self.driver.get_log("performance")
                if '"Network.requestWillBeSent"' in e["message"]]

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


class Firefox:
    name = "Firefox"
    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

    def __init__(self, preferences=None):
        self.browser = MarionetteFirefox(dict({"media.cubeb.force_mock_context": True},
                                              **(preferences or {})))
        self.console_seen = 0

    def open(self, url):
        self.browser.get("about:blank")
        self.console_seen = len(self.browser.console())
        self.browser.get(url)

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def add_script(self, source):
        return self.browser.add_script(source)

    def remove_script(self, script):
        self.browser.remove_script(script)

    def js_async(self, script, *args):
        return self.browser.execute_async_script(script, *args)

    def click(self, css):
        self.browser.click(css)

    def choose(self, css, text):
        if not self.js("return document.querySelector(arguments[0]).tagName === 'SELECT'", css):
            self.click(choice_css(css, text))  # a module's list: its choice on the panel
            return
        option = self.js("""
            const option = [...document.querySelector(arguments[0]).options]
              .find(o => o.text === arguments[1]);
            if (!option) return null;
            const place = (e) => [...e.parentElement.children].filter(c => c.tagName === e.tagName)
              .indexOf(e) + 1;
            return option.parentElement.tagName === 'OPTGROUP'
              ? `optgroup:nth-of-type(${place(option.parentElement)}) > option:nth-of-type(${place(option)})`
              : `option:nth-of-type(${place(option)})`;""", css, text)
        if option is None:
            raise LookupError(f"no choice {text!r} in {css}")
        self.browser.click(f"{css} > {option}")

    def hold(self, computer_key, css):
        element = self.browser.element(css)
        self.browser.perform(
            {"type": "key", "id": "keys", "actions": [{"type": "keyDown", "value": computer_key}]},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": 0, "y": 0,
                          "origin": {self.ELEMENT: element[self.ELEMENT]}},
                         {"type": "pointerDown", "button": 0}]})

    def let_go(self, computer_key):
        self.browser.release()  # every key and button held, let go in turn

    def focus_list(self, css):
        self.click(css if css.startswith("#") else f"{css} label.checked")
        self.keys(("down", "\ue00c"), ("up", "\ue00c"))

    def keys(self, *steps):
        self.browser.perform({"type": "key", "id": "keys", "actions": [
            {"type": "keyDown" if step == "down" else "keyUp", "value": key}
            for step, key in steps]})

    def type_into(self, css, text):
        # Selected whole and typed over, as a musician does: emptying the field first would be
        # a change of its own.
        element = self.browser.element(css)[self.ELEMENT]
        self.browser.click(css)
        self.keys(("down", "\ue009"), ("down", "a"), ("up", "a"), ("up", "\ue009"))
        self.browser.command("WebDriver:ElementSendKeys", {"id": element, "text": text + "\ue004"})

    def upload(self, css, path):
        element = self.browser.element(css)[self.ELEMENT]
        self.browser.command("WebDriver:ElementSendKeys", {"id": element, "text": path})

    def drag(self, from_css, to_css):
        origin = lambda css: {self.ELEMENT: self.browser.element(css)[self.ELEMENT]}
        self.browser.perform(
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": 0, "y": 0, "origin": origin(from_css)},
                         {"type": "pointerDown", "button": 0},
                         {"type": "pointerMove", "x": 0, "y": 0, "origin": origin(to_css),
                          "duration": 200}]})

    def mouse_up(self):
        self.browser.release()

    def hover(self, css, x, y):
        size = self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       " return [r.width, r.height]", css)
        self.browser.perform(
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": int(x - size[0] // 2),
                          "y": int(y - size[1] // 2),
                          "origin": {self.ELEMENT: self.browser.element(css)[self.ELEMENT]}}]})

    def resize(self, width, height):
        self.browser.command("WebDriver:SetWindowRect", {"width": width, "height": height})

    def screenshot(self, path):
        import base64

        with open(path, "wb") as f:
            f.write(base64.b64decode(self.browser.command("WebDriver:TakeScreenshot", {})["value"]))

    def errors(self):
        """The page's console errors, warnings and uncaught exceptions, as Firefox prints them."""
        printed = self.browser.console()[self.console_seen:]
        # Firefox's own scripts (resource: and chrome:) report their errors the same way; the
        # one seen, from its audio-playback indicator when a playing page is left, is not the
        # page's.
        return [line for line in printed.splitlines()
                if line.startswith(("console.error:", "console.warn:", "JavaScript error:",
                                    "JavaScript warning:"))
                and not line.startswith(("JavaScript error: resource://",
                                         "JavaScript error: chrome://",
                                         "JavaScript warning: resource://",
                                         "JavaScript warning: chrome://"))]

    def requests(self):
        """The addresses the page loaded, as it times them: itself and every resource."""
        return self.js("return [location.href, ...performance.getEntriesByType('resource')"
                       ".map(e => e.name)]")

    def quit(self):
        self.browser.quit()


def wanted(name):
    """NALTO_BROWSERS ("chromium,firefox" by default) says which browsers the tests run in; a
    name it does not know ends the tests at once rather than skipping them all."""
    names = os.environ.get("NALTO_BROWSERS", "chromium,firefox").split(",")
    unknown = set(names) - {"chromium", "firefox"}
    if unknown:
        raise SystemExit(f"NALTO_BROWSERS: no browser {', '.join(sorted(unknown))}"
                         " (chromium, firefox or both, comma-separated)")
    return name in names
