"""Firefox, headless, driven through its own remote protocol (Marionette: JSON commands over a
local TCP socket, each message "<length>:<json>"). Debian ships Firefox but no separate driver
for it, so the page's Firefox tests speak the protocol themselves; they need only what they use:
open a page, run a script (plain or waiting for its callback), find and click an element, and
hold a pointer or a key down. A script to run in every page before its own goes through the
WebDriver BiDi socket the session asks for (bidi.py).
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

from bidi import Bidi

FIREFOX = os.environ.get("NALTO_FIREFOX", "/usr/bin/firefox-esr")

# A profile that asks nothing, reaches nothing outside, and prints the pages' console to the
# browser's output, where the tests read it.
PREFERENCES = {
    "marionette.port": 0,  # set per run below
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "media.autoplay.default": 0,  # allowed: the tests press Play without a user
    "media.autoplay.block-webaudio": False,
    "devtools.console.stdout.content": True,
    "remote.prefs.recommended": True,
}


class MarionetteError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    """One headless Firefox with a fresh profile, and one session in it."""

    def __init__(self, extra_preferences=None):
        self.profile = tempfile.mkdtemp()
        self.port = free_port()
        self.bidi_port = free_port()
        preferences = dict(PREFERENCES, **(extra_preferences or {}))
        preferences["marionette.port"] = self.port
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as f:
            for name, value in preferences.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.output_path = os.path.join(self.profile, "output.txt")
        self.output = open(self.output_path, "w+b")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", f"--remote-debugging-port={self.bidi_port}",
             "--no-remote", "--profile", self.profile],
            stdout=self.output, stderr=subprocess.STDOUT, start_new_session=True,
            env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1"))
        self.socket = self.connect()
        self.next_id = 0
        self.reply()  # the server's greeting
        # Marionette takes the capabilities as they are, not inside "capabilities".
        session = self.command("WebDriver:NewSession", {"webSocketUrl": True})
        self.bidi_url = session["capabilities"]["webSocketUrl"]
        self.bidi = None  # opened when first needed
        self.command("WebDriver:SetTimeouts", {"script": 120000})

    def connect(self):
        for _ in range(600):
            if self.process.poll() is not None:
                raise MarionetteError(f"Firefox ended at its start: {self.console()}")
            try:
                return socket.create_connection(("127.0.0.1", self.port), timeout=180)
            except OSError:
                time.sleep(0.1)
        raise MarionetteError("Firefox never listened for its remote protocol")

    def reply(self):
        length = b""
        while not length.endswith(b":"):
            byte = self.socket.recv(1)
            if not byte:
                raise MarionetteError("Firefox closed the connection")
            length += byte
        size = int(length[:-1])
        data = b""
        while len(data) < size:
            chunk = self.socket.recv(size - len(data))
            if not chunk:
                raise MarionetteError("Firefox closed the connection")
            data += chunk
        return json.loads(data)

    def command(self, name, parameters=None):
        self.next_id += 1
        text = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(str(len(text)).encode() + b":" + text)
        kind, answered, error, result = self.reply()
        if kind != 1 or answered != self.next_id:
            raise MarionetteError(f"an answer out of turn: {kind} {answered}")
        if error:
            raise MarionetteError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    # A script runs in a sandbox of its own, which does not see the page's top-level `const`s;
    # the page's own eval makes it a function of the page, as if the page had written it.
    @staticmethod
    def in_page(script):
        return ("return window.eval(" + json.dumps("(function () {\n" + script + "\n})")
                + ").apply(null, arguments);")

    def execute_script(self, script, *args):
        return self.command("WebDriver:ExecuteScript",
                            {"script": self.in_page(script), "args": list(args)})["value"]

    def execute_async_script(self, script, *args):
        """The script ends by calling its last argument with the answer."""
        return self.command("WebDriver:ExecuteAsyncScript",
                            {"script": self.in_page(script), "args": list(args)})["value"]

    def add_script(self, source):
        """`source` runs in every page opened from now on, before the page's own scripts; answers
        the id that removes it."""
        if self.bidi is None:
            self.bidi = Bidi(self.bidi_url)
        return self.bidi.add_script(source)

    def remove_script(self, script):
        self.bidi.remove_script(script)

    def element(self, css):
        return self.command("WebDriver:FindElement", {"using": "css selector", "value": css})["value"]

    def click(self, css):
        self.command("WebDriver:ElementClick", {"id": self.element(css)["element-6066-11e4-a52e-4f735466cecf"]})

    def perform(self, *sources):
        self.command("WebDriver:PerformActions", {"actions": list(sources)})

    def release(self):
        self.command("WebDriver:ReleaseActions")

    def console(self):
        """What the browser printed so far: its own messages and the pages' console."""
        self.output.flush()
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def quit(self):
        if self.bidi is not None:
            self.bidi.close()
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (MarionetteError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        self.socket.close()
        self.output.close()
        shutil.rmtree(self.profile, ignore_errors=True)
