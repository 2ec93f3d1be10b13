"""The WebDriver BiDi socket of a Firefox driven through Marionette, for what Marionette alone
cannot do: run a script in every page before the page's own scripts (script.addPreloadScript).
A WebSocket client of its own, as small as these calls need: text frames, masked as a client's
must be, one command answered at a time; the events the browser sends between are skipped.
"""
import base64
import json
import os
import socket
import struct
from urllib.parse import urlparse


class BidiError(Exception):
    pass


class Bidi:
    def __init__(self, url):
        address = urlparse(url)
        self.socket = socket.create_connection((address.hostname, address.port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET {address.path} HTTP/1.1\r\nHost: {address.netloc}\r\n"
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                            .encode())
        answer = b""
        while not answer.endswith(b"\r\n\r\n"):
            byte = self.socket.recv(1)
            if not byte:
                raise BidiError("the browser closed its BiDi socket at the handshake")
            answer += byte
        if b" 101 " not in answer.split(b"\r\n", 1)[0]:
            raise BidiError(f"no WebSocket from the browser: {answer[:200]!r}")
        self.next_id = 0

    def command(self, method, params):
        self.next_id += 1
        self.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.receive())
            if message.get("id") != self.next_id:
                continue  # an event
            if message.get("type") == "error":
                raise BidiError(f"{method}: {message.get('error')}: {message.get('message')}")
            return message["result"]

    def add_script(self, source):
        """`source` runs in every page from now on, before the page's own scripts; answers the
        id that removes it."""
        return self.command("script.addPreloadScript",
                            {"functionDeclaration": "() => {\n" + source + "\n}"})["script"]

    def remove_script(self, script):
        self.command("script.removePreloadScript", {"script": script})

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        size = len(data)
        if size < 126:
            header = struct.pack("!BB", 0x81, 0x80 | size)
        elif size < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, size)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, size)
        self.socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def receive(self):
        """One whole text message; a ping is answered, a fragmented message joined."""
        parts = []
        while True:
            first, second = self.exactly(2)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self.exactly(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self.exactly(8))[0]
            payload = self.exactly(size)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise BidiError("the browser closed its BiDi socket")
            if opcode == 0x9:  # ping
                self.socket.sendall(struct.pack("!BB", 0x8A, 0x80 | len(payload)) + b"\0" * 4
                                    + payload)
                continue
            if opcode in (0x1, 0x0):
                parts.append(payload)
                if first & 0x80:
                    return b"".join(parts).decode()

    def exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.socket.recv(count - len(data))
            if not chunk:
                raise BidiError("the browser closed its BiDi socket")
            data += chunk
        return data

    def close(self):
        self.socket.close()
