"""The browser build against the native one, in Debian's headless chromium.

    python3 tests/web/web_test.py NATIVE_BUILD WEB_BUILD

The page's test mode (?headless) runs the same program headless on the same
files; its dumps, sound, music requests and replay must equal the native
run's, and replays must verify across the two. The page itself must reach
the start prompt and take keys by their place.
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time
import tempfile
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPLAYS = os.path.join(HERE, "..", "replays")
NATIVE = WEB = None
CONFIG = b"1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n"
# Both runs are told of a soundfont (an empty file: a headless run only
# looks for one), so both start with the music on.
COMMON = ["--headless", "--soundfont", "NONE.sf2"]
MATCH = ["--script", "computer-match.script", "--seed", "5", "--computer", "1:hard", "--computer", "2:easy",
         "--max-ticks", "8000"]


def pixels(png):
    """The decoded rows of an 8-bit RGB PNG, however it was compressed."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, data, header = 8, b"", None
    while at < len(png):
        n = int.from_bytes(png[at:at + 4], "big")
        kind = png[at + 4:at + 8]
        body = png[at + 8:at + 8 + n]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            data += body
        at += 12 + n
    width = int.from_bytes(header[0:4], "big")
    raw = zlib.decompress(data)
    stride = 1 + width * 3
    rows = [raw[i:i + stride] for i in range(0, len(raw), stride)]
    assert all(r[0] == 0 for r in rows), "filtered rows are not expected from either writer"
    return header[:8], b"".join(r[1:] for r in rows)


RETRACE = 1 / 70


class Screen:
    """A person at the page: the pointer and keys on the program's 320x200
    picture, at the pace the programs read them (holds of several retraces)."""

    def __init__(self, browser, frame=""):
        self.browser = browser
        self.page = ("document.getElementById('program').contentWindow" if frame else "window")
        r = browser.evaluate("(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                             " return [r.left, r.top, r.width, r.height]; })()")
        self.rect = r

    def at(self, x, y):
        r = self.rect
        return r[0] + (x + 0.5) * r[2] / 320, r[1] + (y + 0.5) * r[3] / 200

    def move(self, x, y, wait=10):
        self.browser.mouse("mouseMoved", *self.at(x, y))
        time.sleep(wait * RETRACE)
        return self

    def click(self, x, y, hold=8, wait=30, button="left"):
        self.move(x, y, 3)
        self.browser.mouse("mousePressed", *self.at(x, y), button=button, buttons=1 if button == "left" else 2)
        time.sleep(hold * RETRACE)
        self.browser.mouse("mouseReleased", *self.at(x, y), button=button)
        time.sleep(wait * RETRACE)
        return self

    def key(self, code, hold=6, wait=17):
        self.browser.tap(code, hold * RETRACE)
        time.sleep(wait * RETRACE)
        return self

    def type(self, text, enter=True):
        for c in text:
            self.key("Digit" + c if c.isdigit() else "Space" if c == " " else "Key" + c, wait=20)
        if enter:
            self.key("Enter", wait=40)
        return self

    # MAPFORGE's places: the tool panel (opened with the right button), its
    # tools and buttons.
    def panel(self):
        pos = self.last if hasattr(self, "last") else (160, 100)
        return self.click(*pos, button="right", wait=40)

    def tool(self, x, y):
        return self.click(x, y, wait=50)

    def draw(self, x, y):
        self.last = (x, y)
        return self.click(x, y, wait=40)

    def picture(self):
        """The program's last frame, RGB rows."""
        data = self.browser.evaluate(
            "(() => { const c = %s.brovaWebPage.frameCanvas; "
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let s = ''; "
            "for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]); "
            "return [c.width, btoa(s)]; })()" % self.page)
        assert data[0] == 320, "not the 320x200 picture"
        return base64.b64decode(data[1])


def same_share(a, b, box):
    """The share of pixels in box (x1, y1, x2, y2, inclusive) the two pictures agree on."""
    x1, y1, x2, y2 = box
    same = total = 0
    for y in range(y1, y2 + 1):
        for x in range(x1, x2 + 1):
            i = (y * 320 + x) * 3
            same += a[i:i + 3] == b[i:i + 3]
            total += 1
    return same / total


# The area drawn in the editor: two walls, water and both tanks, by the
# place the tool panel shows each tool at.
AREA = [("wall", None, (40, 40)), ("wall", None, (60, 40)), ("water", (150, 100), (100, 100)),
        ("tank 1", (130, 100), (20, 140)), ("tank 2", (130, 120), (280, 140))]
PANEL = {"walls": (170, 100), "load": (274, 97), "save": (274, 115), "make": (274, 131)}


# The page's limiter on stereo 440 Hz sines at 48 kHz, the right channel
# inverted (as the desktop limiter's own tests play it).
LIMITER_CASES = """(() => {
  const make = window.brovaWebPage.softLimiter;
  const sine = (a, n) => {
    const l = new Float32Array(n), r = new Float32Array(n);
    for (let i = 0; i < n; ++i) { l[i] = a * Math.sin(2 * Math.PI * 440 * i / 48000); r[i] = -l[i]; }
    return [l, r];
  };
  const peak = (cs, from) => Math.max(...cs.map((c) => Math.max(...c.subarray(from).map(Math.abs))));
  const quietIn = sine(0.7, 4800), quietOut = quietIn.map((c) => c.slice());
  make(48000).run(quietOut, 4800);
  let quiet = 0;
  for (let c = 0; c < 2; ++c) for (let i = 0; i < 4800; ++i) if (quietOut[c][i] !== quietIn[c][i]) ++quiet;
  const loud = [0.75, 0.9, 1.0, 1.2, 2.0, 3.5, 40].map((a) => {
    const s = sine(a, 9600);
    make(48000).run(s, 9600);
    return [a, peak(s, 0), peak(s, 4800)];
  });
  const l = make(48000);
  l.run(sine(3, 4800), 4800);
  const afterBurst = l.gain();
  l.run(sine(0.3, 24000), 24000);
  const afterQuiet = l.gain();
  const broken = [new Float32Array([NaN, 0.25]), new Float32Array([0.5, 0.25])];
  l.run(broken, 2);
  return {quiet, loud, afterBurst, afterQuiet, broken: [broken[0][0], broken[1][0]], afterBroken: broken[0][1]};
})()"""


class Page:
    """One served folder: the site's files and the cases' inputs beside them."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="brova-web-")
        site = os.path.join(WEB, "site")
        for name in os.listdir(site):
            os.symlink(os.path.join(site, name), os.path.join(self.folder, name))
        self.server = cdp.Server(self.folder)
        self.cases = 0

    def start(self, browser, args, files, query=()):
        """Starts the page's test mode with `files` (name: bytes) beside it
        (and more of the page's query)."""
        self.cases += 1
        case = "case%d" % self.cases
        os.mkdir(os.path.join(self.folder, case))
        query = [("headless", "")] + [("arg", a) for a in args] + list(query)
        for name, data in files.items():
            with open(os.path.join(self.folder, case, name), "wb") as f:
                f.write(data)
            query.append(("fetch", case + "/" + name))
        browser.open(self.server.url("px_brova.html?" + urllib.parse.urlencode(query)))

    @staticmethod
    def result(browser, seconds=300):
        """What the started run ended with."""
        result = browser.wait_for("window.brovaResult", seconds)
        result["files"] = {k: base64.b64decode(v) for k, v in result["files"].items()}
        return result

    def run(self, browser, args, files):
        """Runs the page's test mode with `files` (name: bytes) beside it."""
        self.start(browser, args, files)
        return self.result(browser)

    def close(self):
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def native_start(args, files):
    """Starts the native game in a game directory of its own: the process
    and its folder."""
    folder = tempfile.mkdtemp(prefix="brova-native-")
    game = os.path.join(NATIVE, "game")
    for name in os.listdir(game):
        if name in ("px_brova", "mapforge", "brova-setup") or name.endswith(".so"):
            continue
        source = os.path.join(game, name)
        (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(folder, name))
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "stdout.txt"), "wb") as stdout, open(os.path.join(folder, "stderr.txt"), "wb") as stderr:
        return subprocess.Popen([os.path.join(game, "px_brova")] + args, cwd=folder, stdout=stdout,
                                stderr=stderr), folder


def native_output(folder):
    """What the started game has written to its standard output so far."""
    return read(os.path.join(folder, "stdout.txt")).decode(errors="replace")


def native_room_code(folder):
    """The room's code the started game shows, once it does."""
    deadline = time.time() + 30
    while time.time() < deadline:
        found = re.search(r"^ROOM ([A-Z0-9]{5})$", native_output(folder), re.M)
        if found:
            return found[1]
        time.sleep(0.02)
    raise AssertionError("no room code shown: " + native_output(folder))


def native_finish(process, folder):
    """The started game's status, standard output and standard error, and
    the files it wrote."""
    process.wait(300)
    stdout, stderr = read(os.path.join(folder, "stdout.txt")), read(os.path.join(folder, "stderr.txt"))
    out = {}
    for name in os.listdir(folder):
        if name.endswith((".png", ".BRP", ".log")) or name == "out.wav":
            out[name] = open(os.path.join(folder, name), "rb").read()
    shutil.rmtree(folder)
    return process.returncode, stdout.decode(errors="replace"), stderr.decode(errors="replace"), out


def native_run(args, files):
    """Runs the native game headless in a game directory of its own."""
    status, stdout, _, out = native_finish(*native_start(args, files))
    return status, stdout, out


def script(events):
    """A --script of (tick, key code, down) events."""
    return "".join("%d key %d %s\n" % (t, code, "down" if down else "up") for t, code, down in sorted(events)).encode()


def taps(start, end, step, code, hold):
    return sum([[(t, code, True), (t + hold, code, False)] for t in range(start, end, step)], [])


class Relay:
    """A brova-relay of the native build on loopback, on ports the system
    chooses: UDP for the desktop game, WebSocket for the browser."""

    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="brova-relay-", suffix=".log")
        self.process = subprocess.Popen([os.path.join(NATIVE, "bin", "brova-relay"), "--port", "0", "--ws-port", "0",
                                         "--bind", "127.0.0.1"], stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.time() + 10
        while time.time() < deadline:
            ports = re.search(r"listening on UDP port (\d+) and WebSocket port (\d+)", self.text())
            if ports:
                self.udp, self.web = int(ports[1]), int(ports[2])
                return
            time.sleep(0.02)
        self.close()
        raise AssertionError("the relay did not start: " + self.text())

    def text(self):
        return open(self.log.name, errors="replace").read()

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


class BrowserBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = cdp.Browser()
        cls.page = Page()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.browser.close()

    def both(self, args, files):
        files = dict(files, **{"BROVA.CNF": CONFIG, "NONE.sf2": b""})
        web = self.page.run(self.browser, args, files)
        status, stdout, native = native_run(args, files)
        return web, status, stdout, native

    def same_pictures(self, web, native, names):
        for name in names:
            with self.subTest(dump=name):
                self.assertIn(name, web["files"])
                self.assertEqual(pixels(web["files"][name]), pixels(native[name]))

    def test_start_prompt_is_the_native_picture_and_text(self):
        web, status, stdout, native = self.both(COMMON + ["--max-ticks", "40", "--dump", "30:prompt.png"], {})
        self.assertEqual(web["status"], status)
        self.assertIn("PRESS ANY KEY TO START BROVA", web["output"])
        self.assertEqual(web["output"].split("\n"), stdout.rstrip("\n").split("\n"))
        self.same_pictures(web, native, ["prompt.png"])

    def test_scripted_match_gives_the_native_dumps_sound_music_and_replay(self):
        ticks = [2, 100, 300, 1000, 2000, 3000, 3400, 3600]
        dumps = sum([["--dump", "%d:d%d.png" % (t, t)] for t in ticks], [])
        args = COMMON + MATCH + dumps + ["--audio-out", "out.wav", "--midi-log", "midi.log"]
        script = read(os.path.join(REPLAYS, "computer-match.script"))
        web, status, stdout, native = self.both(args, {"computer-match.script": script})
        self.assertEqual((web["status"], status), (0, 0), web["output"][-400:] + web["errors"])
        self.same_pictures(web, native, ["d%d.png" % t for t in ticks])
        self.assertEqual(web["files"]["out.wav"], native["out.wav"])
        self.assertEqual(web["files"]["midi.log"], native["midi.log"])
        # The same match to its final standings: the replays are the same
        # bytes, and the one recorded in the browser verifies natively.
        self.assertEqual(web["files"]["LAST.BRP"], native["LAST.BRP"])
        code, out, _ = native_run(COMMON + ["--replay", "WEB.BRP", "--verify"],
                                  {"WEB.BRP": web["files"]["LAST.BRP"], "BROVA.CNF": CONFIG, "NONE.sf2": b""})
        self.assertEqual(code, 0, out)
        self.assertIn("replay verified", out)

    def test_kept_native_replays_verify_in_the_browser(self):
        names = [line.split()[0] for line in open(os.path.join(REPLAYS, "EXPECTED.TXT")) if line.strip()]
        self.assertGreaterEqual(len(names), 5)
        for name in names:
            with self.subTest(replay=name):
                web = self.page.run(self.browser, ["--headless", "--replay", "KEPT.BRP", "--verify"], {
                    "BROVA.CNF": CONFIG,
                    "BROVA.WLD": read(os.path.join(REPLAYS, name + ".WLD")),
                    "KEPT.BRP": read(os.path.join(REPLAYS, name + ".BRP"))})
                self.assertEqual(web["status"], 0, web["output"][-300:] + web["errors"])
                self.assertIn("replay verified", web["output"])

    def test_browser_and_desktop_meet_through_the_relay_by_code_and_play_the_same_match(self):
        relay = Relay()
        self.addCleanup(relay.close)
        # One side hosts, the other joins by the code it shows, typed in
        # small letters with a dash; the browser takes its relay from the
        # page's address. Each side's tank is driven by the computer; Space
        # now and then takes both through the screens between rounds.
        common = ["--headless", "--script", "keys.script", "--max-ticks", "100000000", "--seed", "7"]
        keys = {"BROVA.CNF": CONFIG, "keys.script": script(taps(300, 40000, 200, 57, 3))}
        hosting = common + ["--host-room", "--rounds", "2", "--computer", "1:hard"]
        joining = common + ["--computer", "2:easy", "--join-room"]
        web_relay = [("relay", "127.0.0.1:%d" % relay.web)]
        desktop_relay = ["--relay", "127.0.0.1:%d" % relay.udp]
        for browser_hosts in (True, False):
            with self.subTest(browser_hosts=browser_hosts):
                if browser_hosts:
                    self.page.start(self.browser, hosting, keys, web_relay)
                    code = self.browser.wait_for(
                        "(() => { const m = /^ROOM ([A-Z0-9]{5})$/m.exec(window.brovaWebPage.output.join('\\n'));"
                        " return m && m[1]; })()", 30)
                    # A desktop viewer of the browser's room, there from the
                    # start; F2 now and then keeps the match on its final
                    # standings.
                    viewer = native_start(["--headless", "--script", "f2.script", "--max-ticks", "100000000",
                                           "--watch", code] + desktop_relay,
                                          {"BROVA.CNF": CONFIG, "f2.script": script(taps(10, 100000, 25, 60, 6))})
                    self.addCleanup(viewer[0].kill)
                    desktop = native_start(joining + [(code[:2] + "-" + code[2:]).lower()] + desktop_relay, keys)
                else:
                    desktop = native_start(hosting + desktop_relay, keys)
                    code = native_room_code(desktop[1])
                    self.page.start(self.browser, joining + [code.lower()], keys, web_relay)
                web = self.page.result(self.browser, 120)
                status, stdout, stderr, native = native_finish(*desktop)
                self.assertEqual(web["status"], 0, web["output"][-400:] + web["errors"])
                self.assertEqual(status, 0, stderr)
                host_out, joiner_out = (web["output"], stdout) if browser_hosts else (stdout, web["output"])
                self.assertIn("WAITING FOR PLAYER 2 TO JOIN ROOM " + code, host_out)
                self.assertIn("JOINING ROOM " + code, joiner_out)
                # A browser cannot take a direct path: both sides play through
                # the relay, and say so.
                self.assertIn("PLAYER 2 JOINED: RELAYED", host_out)
                self.assertRegex(joiner_out, r"JOINED ROOM " + code + r" ON THE RELAY \S+: RELAYED")
                # The same match on both sides, to the state's checksum, and
                # the same replay, which verifies natively.
                over = [line[line.index("network match over:"):] for line in web["errors"].split("\n")
                        if "network match over:" in line]
                self.assertEqual(len(over), 1, web["errors"])
                self.assertRegex(over[0], r"wins [0-2]-[0-2]")
                self.assertIn(over[0], stderr)
                self.assertEqual(web["files"]["LAST.BRP"], native["LAST.BRP"])
                verified, out, _ = native_run(["--headless", "--replay", "WEB.BRP", "--verify"],
                                              {"WEB.BRP": web["files"]["LAST.BRP"], "BROVA.CNF": CONFIG})
                self.assertEqual(verified, 0, out)
                self.assertIn("replay verified", out)
                if browser_hosts:
                    # The browser's feed made the viewer the very same replay.
                    status, stdout, stderr, watched = native_finish(*viewer)
                    self.assertEqual(status, 0, stderr + relay.text())
                    self.assertIn("WATCHING ROOM " + code, stdout)
                    self.assertEqual(watched.get("MATCH1.BRP"), web["files"]["LAST.BRP"], stderr)
        self.assertEqual(relay.text().count("room opened by 127.0.0.1"), 2, relay.text())

    def test_join_room_on_the_pages_network_page_meets_a_desktop_host(self):
        relay = Relay()
        self.addCleanup(relay.close)
        host = native_start(["--headless", "--max-ticks", "100000000", "--host-room", "--relay",
                             "127.0.0.1:%d" % relay.udp, "--computer", "1:hard", "--rounds", "1"], {"BROVA.CNF": CONFIG})
        self.addCleanup(host[0].kill)
        code = native_room_code(host[1])
        # As a person does: the start prompt, O for the options, N for the
        # NETWORK page, C for JOIN ROOM, the code typed, Enter.
        self.browser.open(self.page.server.url("px_brova.html?relay=127.0.0.1:%d" % relay.web))
        self.browser.wait_for("window.brovaWebPage && window.brovaWebPage.frames > 0 && "
                              "window.brovaWebPage.shown[0] == 640", 30)
        s = Screen(self.browser)
        s.key("Enter")
        self.browser.wait_for("window.brovaWebPage.shown[0] == 320", 30)
        s.key("KeyO", wait=330).key("KeyN", wait=60).key("KeyC", wait=30).type(code)
        self.assertEqual(self.browser.wait_for("document.title.startsWith('PX_BROVA - PLAYER 2') && document.title", 20),
                         "PX_BROVA - PLAYER 2")
        # Once the round is on (after the area's title), Esc leaves the
        # match for both, and a key the final standings: the host says how
        # it ended.
        time.sleep(4)
        s.key("Escape", hold=10, wait=150).key("Space")
        deadline = time.time() + 20
        while "network match over:" not in read(os.path.join(host[1], "stderr.txt")).decode() and time.time() < deadline:
            time.sleep(0.05)
        self.assertRegex(read(os.path.join(host[1], "stderr.txt")).decode(), r"network match over: wins [01]-0")

    def test_page_shows_the_start_prompt_and_takes_keys_by_place(self):
        self.browser.open(self.page.server.url("px_brova.html"))
        # The text screen (640x400) comes first; Enter, by its place, leaves
        # the prompt for the title and menu in graphics mode (320x200).
        self.browser.wait_for("window.brovaWebPage && window.brovaWebPage.frames > 0 && "
                              "window.brovaWebPage.shown[0] == 640", 30)
        self.browser.key("Enter", True)
        self.browser.wait_for("window.brovaWebPage.events.length == 0", 10)
        self.browser.key("Enter", False)
        self.browser.wait_for("window.brovaWebPage.shown[0] == 320", 30)
        # The title's tune starts with its first pass and loops the second,
        # from the frame the renderer gave, to the end.
        loop = self.browser.wait_for("window.brovaWebPage.tuneLoop", 30)
        loops = json.load(open(os.path.join(WEB, "site", "tunes", "loops.json")))
        self.assertAlmostEqual(loop[0], loops[self.browser.evaluate("window.brovaWebPage.lastTune")], places=3)
        self.assertGreater(loop[0], 10)
        self.assertAlmostEqual(loop[1] - loop[0], loop[0], delta=1)  # the two passes are as long
        # The sound is the desktop game's: its gains (the square law of the
        # levels, the effects under the master volume of 14 of 15) and its
        # limiter where the two meet, in the audio thread.
        self.browser.wait_for("!!window.brovaWebPage.limiterNode", 10)
        self.assertAlmostEqual(self.browser.evaluate("window.brovaWebPage.musicGain"), 2.5 * 0.85 ** 2, places=5)
        self.assertAlmostEqual(self.browser.evaluate("window.brovaWebPage.effectsGain"), 14 / 15 * 0.7 ** 2, places=5)
        limited = self.browser.evaluate(LIMITER_CASES)
        self.assertEqual(limited["quiet"], 0)  # below the knee nothing changes
        for amplitude, peak, late in limited["loud"]:
            with self.subTest(amplitude=amplitude):
                self.assertLess(peak, 0.9 + 1e-6)  # never full scale
                self.assertGreater(late, 0.7 * 0.95)  # nor silenced
        self.assertLess(limited["afterBurst"], 0.35)
        self.assertGreater(limited["afterQuiet"], 0.99)  # the gain comes back
        self.assertEqual(limited["broken"], [0, 0])  # broken samples are silence
        self.assertAlmostEqual(limited["afterBroken"], 0.25, places=3)

    def fresh_page(self):
        """A site on a port of its own: the browser keeps its storage apart."""
        page = Page()
        self.addCleanup(page.close)
        return page

    def storage_file(self, name, frame="window"):
        """A file of the page's player's folder, or None."""
        data = self.browser.evaluate(
            "(() => { try { const b = %s.Module.FS.readFile('/brova/%s'); let s = '';"
            " for (const x of b) s += String.fromCharCode(x); return btoa(s); } catch (e) { return null; } })()"
            % (frame, name))
        return None if data is None else base64.b64decode(data)

    def open_program(self, page, name, args=None, graphics=True):
        """Opens the program's page (with `args` given as a parent page gives
        them) and waits for its first frames."""
        hook = None
        if args is not None:
            hook = self.browser.on_new_page("window.brovaPageOptions = (M) => { M.brovaArgs = %s; };"
                                            % json.dumps(args))
        try:
            self.browser.open(page.server.url(name + ".html"))
            if graphics is None:  # a program that shows nothing
                self.browser.wait_for("window.brovaWebPage", 60)
            else:
                self.browser.wait_for("window.brovaWebPage && window.brovaWebPage.frames > 2 && "
                                      "window.brovaWebPage.shown[0] == %d" % (320 if graphics else 640), 60)
        finally:
            if hook:
                self.browser.forget_on_new_page(hook)
        time.sleep(0.5)
        return Screen(self.browser)

    def assert_round_shows(self, drawn, screen, timeout=20):
        """The game's round comes to show the editor's picture where the
        objects are (after the area's title, which takes a few seconds)."""
        deadline = time.time() + timeout
        while True:
            picture = screen.picture() if screen.browser.evaluate(
                "%s.brovaWebPage.shown[0] == 320" % screen.page) else bytes(320 * 200 * 3)
            shares = {what: same_share(drawn, picture, (x, y, x + 19, y + 19)) for what, _, (x, y) in AREA}
            if min(shares.values()) >= 0.9 or time.time() > deadline:
                break
            time.sleep(0.25)
        for what, share in shares.items():
            with self.subTest(object=what):
                self.assertGreaterEqual(share, 0.9)

    def test_editor_work_survives_a_reload_is_made_a_world_and_plays_in_the_browser_game(self):
        page = self.fresh_page()
        s = self.open_program(page, "mapforge")
        s.click(160, 128, hold=1, wait=20)  # the welcome box
        for what, tool, (x, y) in AREA:
            if tool:
                s.panel().tool(*tool)
            s.draw(x, y)
        s.move(240, 20, 20)
        drawn = s.picture()
        s.panel().click(*PANEL["save"]).type("ARENA").type("ARENA ONE")
        level = self.storage_file("LEVELS/ARENA.LEV")
        self.assertIsNotNone(level)
        self.assertIn(b"ARENA ONE", level)

        # A new page on the same storage: the level is there and loads as drawn.
        s = self.open_program(page, "mapforge")
        self.assertEqual(self.storage_file("LEVELS/ARENA.LEV"), level)
        s.click(160, 128, hold=1, wait=20)
        s.panel().click(*PANEL["load"]).type("ARENA")
        s.move(240, 20, 20)
        loaded = s.picture()
        self.assertGreaterEqual(same_share(drawn, loaded, (0, 60, 319, 179)), 0.99)
        for what, _, (x, y) in AREA:
            self.assertGreaterEqual(same_share(drawn, loaded, (x, y, x + 19, y + 19)), 0.99, what)

        # MAKE: a one-area world of it.
        s.panel().click(*PANEL["make"]).type("1").type("MYWORLD").type("ARENA")
        world = self.storage_file("MYWORLD.WLD")
        self.assertEqual(world, b"1\r\nAREA 1\r\n" + level + b"END AREA 1\r\n")

        # F5 (from the canvas: a tool closes the panel): the game's page
        # over the editor's plays the canvas, and Esc comes back to the editor.
        s.tool(*PANEL["walls"]).move(240, 20, 5).key("F5", wait=0)
        self.browser.wait_for("(() => { const f = document.getElementById('program'); return f && "
                              "f.contentWindow.brovaWebPage && f.contentWindow.brovaWebPage.frames > 2 && "
                              "f.contentWindow.brovaWebPage.shown[0] == 320; })()", 60)
        game = Screen(self.browser, frame="program")
        self.assert_round_shows(drawn, game)
        game.key("Escape")
        self.browser.wait_for("!window.brovaWebPage.pageRunning()", 30)
        self.assertEqual(self.browser.evaluate("window.brovaWebPage.lastChildStatus"), 0)
        time.sleep(0.5)
        s.move(240, 20, 20)
        self.assertGreaterEqual(same_share(drawn, s.picture(), (0, 60, 319, 179)), 0.99)

        # The world made in the editor's page, played in the game's page.
        g = self.open_program(page, "px_brova", ["--test-level", "MYWORLD.WLD"])
        self.assert_round_shows(drawn, g)
        g.key("Escape")
        result = self.browser.wait_for("window.brovaResult", 30)
        self.assertEqual(result["status"], 0, result["errors"])

    def test_player_files_survive_a_reload_and_a_replay_goes_out_and_back_in(self):
        kept = read(os.path.join(REPLAYS, "collision.BRP"))
        world = read(os.path.join(REPLAYS, "collision.WLD"))
        folder = tempfile.mkdtemp(prefix="brova-files-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name, data in (("KEPT.BRP", kept), ("BROVA.WLD", world)):
            os.mkdir(os.path.join(folder, name[:4]))
            with open(os.path.join(folder, name[:4], name), "wb") as f:
                f.write(data)
        opened = [os.path.join(folder, "KEPT", "KEPT.BRP"), os.path.join(folder, "BROV", "BROVA.WLD")]

        # The first start writes BROVA.CNF; a replay and its world are opened
        # from the disk through the page's bar.
        page = self.fresh_page()
        self.open_program(page, "px_brova", graphics=False)
        self.assertIn("BROVA.CNF WRITTEN WITH THE DEFAULTS", self.browser.evaluate("window.brovaWebPage.output"))
        config = self.storage_file("BROVA.CNF")
        self.assertIsNotNone(config)
        self.browser.choose_files("#upload", opened)
        self.browser.wait_for("document.getElementById('note').textContent == 'opened BROVA.WLD'", 10)

        # Opened again: the same files, and no new defaults.
        self.open_program(page, "px_brova", graphics=False)
        self.assertNotIn("BROVA.CNF WRITTEN WITH THE DEFAULTS", self.browser.evaluate("window.brovaWebPage.output"))
        self.assertEqual(self.storage_file("BROVA.CNF"), config)
        self.assertEqual(self.storage_file("KEPT.BRP"), kept)

        # Downloaded from the bar, as a person does: chosen in the list, the button clicked.
        downloads = os.path.join(folder, "downloads")
        os.mkdir(downloads)
        self.browser.downloads_to(downloads)
        self.browser.wait_for("[...document.getElementById('fileList').options].some((o) => o.value == 'KEPT.BRP')", 10)
        self.browser.evaluate("document.getElementById('fileList').value = 'KEPT.BRP'")
        button = self.browser.evaluate("(() => { const r = document.getElementById('download').getBoundingClientRect();"
                                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        self.browser.mouse("mousePressed", *button, button="left", buttons=1)
        self.browser.mouse("mouseReleased", *button, button="left")
        path = os.path.join(downloads, "KEPT.BRP")
        deadline = time.time() + 10
        while not os.path.exists(path) and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(read(path), kept)

        # Dropped back into a browser's storage of its own, the replay plays.
        other = self.fresh_page()
        self.open_program(other, "px_brova", graphics=False)
        self.browser.choose_files("#upload", [path, opened[1]])
        self.browser.wait_for("document.getElementById('note').textContent == 'opened BROVA.WLD'", 10)
        self.open_program(other, "px_brova", ["--replay", "KEPT.BRP", "--verify"], graphics=None)
        result = self.browser.wait_for("window.brovaResult", 120)
        self.assertEqual(result["status"], 0, result["output"] + result["errors"])
        self.assertIn("replay verified", result["output"])

if __name__ == "__main__":
    NATIVE, WEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
