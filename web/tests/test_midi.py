"""The playground playing a synth over Web MIDI, in headless Chromium and in headless Firefox:
the rack's MIDI reaches the output the musician chose, each message timestamped for when the page
plays its sample (within a quantum of the page's own render of the same setup) plus the latency
offset; the notes still sounding end when the output changes or the sound stops; the page can be
silenced meanwhile; the song's clock (24 a beat, start, stop, continue, song position) follows the
transport and the tempo; and the keys come from the chosen input and channel only.

No MIDI port exists on the machines that run these tests: a stand-in for Web MIDI, put into the
page before its own scripts, offers two inputs and two outputs and keeps every message sent with
its timestamp.

Environment: NALTO_PLAYGROUND (the page), NALTO_BROWSERS (chromium,firefox by default).
"""
import statistics
import time
import unittest

import browsers
from test_playground import PlaygroundTests

QUANTUM = 128
LATENCY_MS = 40
ALL_THREE = ("rack-all-three: A rhythm on the sixteenths plays a held chord, its passes clock a"
             " Stepgate")

# Web MIDI standing in for a browser's: two inputs to play from, two outputs that keep what they
# are sent as [output, bytes, timestamp, the audio clock then]. The audio clock's output timestamp
# ([context seconds, performance ms]) tells which frame the timestamp is: on the test machines the
# audio runs in bursts, off the performance clock by tens of milliseconds, so a frame is told by
# the clock of its own moment, read once for the messages the page sends together.
STAND_IN = """
window.midiAsked = 0;
window.midiSent = [];
const input = (name) => ({ name, onmidimessage: null });
let clock = null;  // read at a quantum's first message, as the page reads it just before
const clockNow = () => {
  if (clock === null) {
    const stamp = playground.audio?.context.getOutputTimestamp();
    clock = stamp ? [stamp.contextTime, stamp.performanceTime] : undefined;
    queueMicrotask(() => { clock = null; });
  }
  return clock ?? null;
};
const output = (name) => ({ name, state: 'connected', send(data, timestamp) {
  if (this.state !== 'connected') throw new DOMException('port unplugged', 'InvalidStateError');
  midiSent.push([name, Array.from(data), timestamp, clockNow()]); } });
window.midiPorts = {
  inputs: new Map([['in-a', input('Keys A')], ['in-b', input('Keys B')]]),
  outputs: new Map([['out-a', output('Synth A')], ['out-b', output('Synth B')]]),
  onstatechange: null,
};
navigator.requestMIDIAccess = () => (++window.midiAsked, Promise.resolve(midiPorts));
"""

# The page's engine plays the setup the audio thread plays, quantum by quantum as the audio
# thread does, from the quantum the page is first heard: each message its rack outputs send, as
# [sample, bytes].
RENDERED_MIDI = """
const [quanta, rate, setup] = arguments;
const engine = playground.engine;
engine.load(setup);
engine.start(rate);
const sent = [];
const messages = engine.midiOut(1024);
// The rack's MIDI outputs send channel messages of three bytes.
const midiBytes = (packed) => [packed & 0xff, (packed >> 8) & 0x7f, (packed >> 16) & 0x7f];
for (let q = 1; q <= quanta; q++) {
  engine.play();
  for (let i = 0; i < engine.midiOutCount(); i++)
    sent.push([128 * q + messages[2 * i], midiBytes(messages[2 * i + 1])]);
}
return sent;
"""

NOTE_ON, NOTE_OFF = 0x90, 0x80
CLOCK, START, CONTINUE, STOP, SONG_POSITION = 0xF8, 0xFA, 0xFB, 0xFC, 0xF2


def sounding_after(messages):
    """The notes (channel, key) a list of [bytes] leaves on."""
    on = set()
    for data in messages:
        kind, note = data[0] & 0xF0, (data[0] & 0x0F, data[1] if len(data) > 1 else None)
        if kind == NOTE_ON and data[2] > 0:
            on.add(note)
        elif kind in (NOTE_ON, NOTE_OFF):
            on.discard(note)
    return on


class MidiTests:
    """The tests, for each browser; each opens the page afresh with the stand-in in it."""

    # The playground tests' way of opening the page, playing and waiting.
    setUpClass = classmethod(PlaygroundTests.setUpClass.__func__)
    tearDownClass = classmethod(PlaygroundTests.tearDownClass.__func__)
    tearDown = PlaygroundTests.tearDown
    js = PlaygroundTests.js
    wait_for = PlaygroundTests.wait_for
    play = PlaygroundTests.play
    text = PlaygroundTests.text
    heard = PlaygroundTests.heard
    choose_rack = PlaygroundTests.choose_rack
    lane_samples = PlaygroundTests.lane_samples
    lane_over = PlaygroundTests.lane_over
    notes_played = PlaygroundTests.notes_played
    open_ready = PlaygroundTests.open_ready
    chosen = PlaygroundTests.chosen
    start_clean = PlaygroundTests.start_clean
    open_page = PlaygroundTests.setUp

    def setUp(self):
        added = self.browser.add_script(STAND_IN)
        try:
            self.open_page()
        finally:
            self.browser.remove_script(added)

    def use_synth(self, output):
        self.browser.click("#midi-synth")
        self.wait_for("return !document.getElementById('midi-out-box').hidden",
                      "no choice of MIDI output after MIDI was granted")
        self.browser.choose("#midi-out", output)

    def sent(self, output):
        return [(data, at) for name, data, at, _ in self.js("return midiSent") if name == output]

    def within(self, rate):
        """How far a message may lie from its sample: a quantum, and twice the step of the page's
        clock (the page's reading of it and the stand-in's). Firefox reads performance.now() to
        the millisecond only in a page opened from disk, some 48 samples."""
        step_ms = self.js("let last = performance.now(), step = Infinity;"
                          " for (let i = 0; i < 1e6 && step > 0.01; i++) {"
                          " const now = performance.now();"
                          " if (now !== last) { step = Math.min(step, now - last); last = now; } }"
                          " return step;")
        return QUANTUM + 2 * step_ms * rate / 1000

    def sent_frames(self, output, rate, latency_ms=0):
        """What `output` was sent, each with the audio frame its timestamp (less the latency
        offset) names; None for what was sent with no rack playing."""
        return [(data, None if clock is None
                 else rate * (clock[0] + (at - latency_ms - clock[1]) / 1000))
                for name, data, at, clock in self.js("return midiSent") if name == output]

    def test_the_racks_midi_reaches_the_chosen_output_when_the_page_plays_it(self):
        self.choose_rack(ALL_THREE)
        self.use_synth("Synth B")
        self.browser.type_into("#midi-latency", str(LATENCY_MS))
        self.play()
        time.sleep(2)
        # The frame where the rack's first heard sample played.
        stats = self.browser.js_async("playground.audio.stats().then(arguments[0])")
        rate = self.js("return playground.audio.context.sampleRate")
        rendered = self.js(RENDERED_MIDI, stats["quanta"], rate,
                           self.js("return playground.audio.setup"))
        self.browser.click("#sound")  # Stop
        sent = self.sent_frames("Synth B", rate, LATENCY_MS)
        self.assertEqual(self.sent("Synth A"), [])
        self.assertGreater(len(rendered), 8, "the rack sent too few notes to tell")
        self.assertEqual([data for data, _ in sent[:len(rendered)]],
                         [data for _, data in rendered])
        within = self.within(rate)
        for (data, frame), (sample, _) in zip(sent, rendered):
            self.assertLessEqual(abs(frame - stats["first"] + QUANTUM - sample), within,
                                 f"{data} sent for sample {sample} lands elsewhere")
        # Stop ended every note the synth still played.
        self.wait_for("return !playground.sounding", "the sound did not stop")
        time.sleep(0.3)
        self.assertEqual(sounding_after([data for data, _ in self.sent("Synth B")]), set())
        self.assertEqual(self.browser.errors(), [])

    def test_notes_end_on_an_output_left_and_the_page_can_be_silenced(self):
        self.use_synth("Synth A")
        self.browser.keys(("down", "a"), ("down", "d"), ("down", "g"))
        self.wait_for("return playground.audio?.startedAt != null", "the keys started no sound")
        time.sleep(1)
        self.assertGreater(self.heard(count=4800), 0.01, "silent before it was silenced")
        self.browser.click("#midi-mute")
        time.sleep(0.6)
        self.assertLess(self.heard(count=4800), 1e-4, "the page still sounds when silenced")
        self.browser.choose("#midi-out", "Synth B")
        time.sleep(0.6)
        self.browser.keys(("up", "a"), ("up", "d"), ("up", "g"))
        left = [data for data, _ in self.sent("Synth A")]
        self.assertTrue(any(d[0] & 0xF0 == NOTE_ON and d[2] > 0 for d in left),
                        "Synth A played none")
        self.assertEqual(sounding_after(left), set(), "a note hangs on the output left")
        self.assertTrue(any(d[0] & 0xF0 == NOTE_ON and d[2] > 0 for d, _ in self.sent("Synth B")),
                        "the output chosen next plays nothing")
        # The silence holds in another rack; the synth plays on.
        self.choose_rack("Pacer → Arpline")
        self.browser.keys(("down", "a"))
        time.sleep(1)
        self.assertLess(self.heard(count=4800), 1e-4, "another rack heard although silenced")
        self.browser.click("#midi-mute")
        time.sleep(0.6)
        self.assertGreater(self.heard(count=4800), 0.01, "still silent when heard again")
        self.browser.keys(("up", "a"))

    def test_a_port_unplugged_leaves_its_choice_and_nothing_breaks(self):
        self.use_synth("Synth A")
        self.browser.choose("#midi-in", "Keys B")
        self.browser.keys(("down", "a"))
        self.wait_for("return playground.audio?.startedAt != null", "the key started no sound")
        time.sleep(0.5)
        self.js("for (const [ports, id] of [['outputs', 'out-a'], ['inputs', 'in-b']]) {"
                "  midiPorts[ports].get(id).state = 'disconnected'; midiPorts[ports].delete(id); }"
                " midiPorts.onstatechange({});")
        self.assertEqual([self.chosen("#midi-out"), self.chosen("#midi-in")],
                         ["None", "Every input"])
        time.sleep(0.3)
        self.browser.keys(("up", "a"))
        self.assertEqual(self.browser.errors(), [])

    def test_a_latency_offset_out_of_range_gets_a_message_and_keeps_the_offset(self):
        self.use_synth("Synth A")
        self.browser.type_into("#midi-latency", "25")
        for typed in ("900", "-501"):
            self.browser.type_into("#midi-latency", typed)
            self.assertIn("from -500 to 500", self.text("#message"))
            self.assertEqual(self.js("return document.getElementById('midi-latency').value"), "25")
        self.assertEqual(self.js("return playground.midi.out.latencyMs"), 25)

    def test_the_songs_clock_follows_its_transport_tempo_and_jumps(self):
        self.use_synth("Synth A")
        self.browser.click("#midi-clock")
        self.browser.type_into("#tempo", "150")
        self.play()  # the preset's song runs from its start
        time.sleep(1)
        self.browser.type_into("#bar", "3")
        self.browser.click("#jump")
        time.sleep(0.6)
        self.browser.click("#song")  # the song stands
        time.sleep(0.4)
        self.browser.click("#song")  # and runs on from there
        time.sleep(0.4)
        rate = self.js("return playground.audio.context.sampleRate")
        self.browser.click("#sound")
        self.wait_for("return !playground.sounding", "the sound did not stop")
        time.sleep(0.3)
        sent = self.sent_frames("Synth A", rate)
        told = [data for data, _ in sent if data[0] != CLOCK]
        self.assertEqual([d[0] for d in told], [START, STOP, SONG_POSITION, CONTINUE,
                                                STOP, SONG_POSITION, CONTINUE, STOP])
        self.assertEqual(told[2][1:], [32, 0], "bar 3 is not the 33rd sixteenth")
        # Each running stretch: 24 clocks a beat at 150 bpm, the first with its start.
        per_clock = rate * 60 / 150 / 24
        within = self.within(rate)
        stretches, clocks = [], None
        for data, at in sent:
            if data[0] in (START, CONTINUE):
                clocks = []
                stretches.append((data[0], at, clocks))
            elif data[0] == STOP:
                clocks = None
            elif data[0] == CLOCK:
                self.assertIsNotNone(clocks, "a clock while the song stood")
                clocks.append(at)
        self.assertEqual(len(stretches), 3)
        for status, began, ticks in stretches:
            self.assertGreater(len(ticks), 10)
            if status == START or ticks[0] - began < QUANTUM:  # from a beat's start
                self.assertLessEqual(abs(ticks[0] - began), QUANTUM)
            # From the second on (the first may wait for the quantum the page first plays), on
            # one grid of 1/24 beat: its place is where the clocks lie at the median, so that one
            # clock's reading of the audio clock does not move the grid for all the others.
            grid = statistics.median(at - k * per_clock for k, at in enumerate(ticks[1:]))
            for k, at in enumerate(ticks[1:]):
                self.assertLessEqual(abs(at - grid - k * per_clock), within,
                                     f"clock {k + 1} of a stretch off its place")
        # Running on from where the song stood: its sixteenth, counted from the jump.
        stood_at = 8 + len(stretches[1][2]) / 24
        self.assertLessEqual(abs(told[5][1] + 128 * told[5][2] - 4 * stood_at), 1)
        self.assertEqual(self.browser.errors(), [])

    def test_keys_come_from_the_chosen_input_and_channel_only(self):
        self.browser.click("#midi")
        self.wait_for("return !document.getElementById('midi-in-box').hidden",
                      "no choice of MIDI input after MIDI was granted")
        self.assertEqual([self.chosen("#midi-in"), self.chosen("#midi-channel")],
                         ["Every input", "Any (omni)"])
        self.browser.choose("#midi-in", "Keys B")
        self.browser.choose("#midi-channel", "2")
        play = ("midiPorts.inputs.get(arguments[0])"
                ".onmidimessage({ data: new Uint8Array(arguments[1]) })")
        for port, message in (("in-a", [0x91, 61, 100]), ("in-b", [0x90, 62, 100])):
            self.js(play, port, message)
            time.sleep(0.3)
            self.assertFalse(self.js("return playground.sounding"), f"{port} {message} was taken")
        self.js(play, "in-b", [0x91, 67, 100])
        self.wait_for("return playground.sounding", "the chosen input and channel play nothing")
        self.assertIn(67, self.notes_played("arp · MIDI Out", 1.0))
        self.js(play, "in-b", [0x91, 67, 0])
        self.browser.choose("#midi-in", "Every input")
        self.browser.choose("#midi-channel", "Any (omni)")
        self.js(play, "in-a", [0x94, 64, 100])
        self.assertIn(64, self.notes_played("arp · MIDI Out", 1.0))


@unittest.skipUnless(browsers.wanted("chromium"), "not asked for in NALTO_BROWSERS")
class InChromium(MidiTests, unittest.TestCase):
    Browser = browsers.Chromium


@unittest.skipUnless(browsers.wanted("firefox"), "not asked for in NALTO_BROWSERS")
class InFirefox(MidiTests, unittest.TestCase):
    Browser = browsers.Firefox


if __name__ == "__main__":
    unittest.main()
