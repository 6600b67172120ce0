"""The browser build against the native one, in Debian's headless chromium.

    python3 tests/web/web_test.py NATIVE_BUILD WEB_BUILD

The page's test mode (?headless) runs the same program headless on the same
files; its dumps, sound, music requests and replay must equal the native
run's, and replays must verify across the two. The page itself must reach
the start prompt and take keys by their place.
"""
import base64
import os
import shutil
import subprocess
import sys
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


class Page:
    """One served folder: the site's files and the cases' inputs beside them."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="brova-web-")
        site = os.path.join(WEB, "site")
        for name in os.listdir(site):
            os.symlink(os.path.join(site, name), os.path.join(self.folder, name))
        self.server = cdp.Server(self.folder)
        self.cases = 0

    def run(self, browser, args, files):
        """Runs the page's test mode with `files` (name: bytes) beside it."""
        self.cases += 1
        case = "case%d" % self.cases
        os.mkdir(os.path.join(self.folder, case))
        query = [("headless", "")] + [("arg", a) for a in args]
        for name, data in files.items():
            with open(os.path.join(self.folder, case, name), "wb") as f:
                f.write(data)
            query.append(("fetch", case + "/" + name))
        browser.open(self.server.url("px_brova.html?" + urllib.parse.urlencode(query)))
        result = browser.wait_for("window.brovaResult", 300)
        result["files"] = {k: base64.b64decode(v) for k, v in result["files"].items()}
        return result

    def close(self):
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def native_run(args, files):
    """Runs the native game headless in a game directory of its own."""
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
    p = subprocess.run([os.path.join(game, "px_brova")] + args, cwd=folder, capture_output=True)
    out = {}
    for name in os.listdir(folder):
        if name.endswith((".png", ".BRP", ".log")) or name == "out.wav":
            out[name] = open(os.path.join(folder, name), "rb").read()
    shutil.rmtree(folder)
    return p.returncode, p.stdout.decode(errors="replace"), out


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

if __name__ == "__main__":
    NATIVE, WEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
