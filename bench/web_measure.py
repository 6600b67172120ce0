"""Measures the browser build in headless chromium (not a test: figures only).

    python3 bench/web_measure.py NATIVE_BUILD WEB_BUILD [SCREENSHOT.png]

Prints the bytes the game's page transfers until the start prompt and with
its tunes, the time from opening the page to the start prompt, the frames
presented per second in a battle, and the time of a battle retrace (the
ten-round kept replay checked with --verify) in the page against native.
"""
import base64
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402
import web_test  # noqa: E402

native, web = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
web_test.NATIVE, web_test.WEB = native, web
replays = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "replays")
page = web_test.Page()
browser = cdp.Browser()
try:
    starts = []
    for attempt in range(5):
        page.server.sent = 0
        browser.open(page.server.url("px_brova.html?fresh=%d" % attempt))
        browser.wait_for("window.brovaWebPage && window.brovaWebPage.shown && window.brovaWebPage.shown[0] == 640", 30)
        starts.append(browser.evaluate("window.brovaWebPage.firstFrameAt"))
        time.sleep(0.5)
        if attempt == 0:  # later loads come from the browser's cache
            sent = page.server.sent
    print("page transfer at the first load, game with its tunes: %.2f MB" % (sent / 1e6))
    print("open to start prompt: %s ms (5 loads)" % ", ".join("%.0f" % s for s in starts))
    # A battle: Enter at the prompt, S on the menu, then frames counted.
    for code in ("Enter", "KeyS"):
        time.sleep(2.0)
        browser.key(code, True)
        time.sleep(0.1)
        browser.key(code, False)
    time.sleep(4.0)
    f0, t0 = browser.evaluate("[window.brovaWebPage.frames, performance.now()]")
    time.sleep(3.0)
    f1, t1 = browser.evaluate("[window.brovaWebPage.frames, performance.now()]")
    print("frames presented per second in a battle: %.1f" % ((f1 - f0) * 1000 / (t1 - t0)))
    if len(sys.argv) > 3:
        shot = browser.call("Page.captureScreenshot", format="png")["data"]
        open(sys.argv[3], "wb").write(base64.b64decode(shot))
    # A battle retrace's cost: the kept shipped-world replay verified.
    files = {"BROVA.CNF": web_test.CONFIG, "BROVA.WLD": web_test.read(os.path.join(replays, "time-out.WLD")),
             "KEPT.BRP": web_test.read(os.path.join(replays, "time-out.BRP"))}
    args = ["--headless", "--replay", "KEPT.BRP", "--verify"]
    best_web = min(page.run(browser, args, files)["ms"] for _ in range(3))
    best_native = 1e9
    for _ in range(3):
        t = time.perf_counter()
        web_test.native_run(args, files)
        best_native = min(best_native, (time.perf_counter() - t) * 1000)
    ticks = 36656
    print("battle retrace (time-out replay, %d retraces, verify): page %.1f us, native %.1f us (process start included)"
          % (ticks, best_web * 1000 / ticks, best_native * 1000 / ticks))
finally:
    browser.close()
    page.close()
