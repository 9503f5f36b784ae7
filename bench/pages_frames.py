#!/usr/bin/env python3
"""The frames of the Pages panel as a person uses it on the sample magazine, in the real program under
a virtual X server with openbox, every input given through the X server (xdotool): a 10 ms click on
"Open sample magazine" on the start screen, then one on the dock's Pages tab (the panel's first
showing, its thumbnails rendered while it shows), then a page's thumbnail dragged onto another's (a
move: every thumbnail rendered again). For each, the slowest interface pass from the input until
its pictures have come (ui.inspect's perf.slowestMs, reset before the input; the thumbnails' own
work read from perf.thumbnailWork) and the longest wait for an answer to ui.inspect, asked again and
again meanwhile: each request is answered between two frames, so that wait holds the whole of the
longest frame, its drawing on the screen included. The aims: a pass of the Pages panel under 8 ms,
and no frame over one of 16 ms on llvmpipe.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' python3 bench/pages_frames.py [build folder or binary]
(default build/release, built with the release preset)
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import control_client  # noqa: E402

PANEL_AIM_MS = 8.0
FRAME_AIM_MS = 16.0
# Where a 1440 x 900 window shows them (apps/quorvel/tests/input_window_test.py).
SAMPLE_BUTTON = (260, 181)
PAGES_TAB = (1220, 57)


def perf(c):
    return (c("ui.inspect").get("result") or {}).get("perf") or {}


def quick_click():
    """A press and release 10 ms apart, sent without waiting on the program."""
    return subprocess.Popen(["xdotool", "mousedown", "1", "sleep", "0.01", "mouseup", "1"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def watch(c, done, settle=0.5, seconds=30):
    """Asks ui.inspect again and again until DONE(answer) holds and SETTLE seconds more have passed;
    the longest wait for an answer (ms)."""
    longest, end, since = 0.0, time.time() + seconds, None
    while time.time() < end and (since is None or time.time() < since + settle):
        asked = time.time()
        result = c("ui.inspect").get("result") or {}
        longest = max(longest, 1000 * (time.time() - asked))
        if since is None and done(result):
            since = time.time()
        time.sleep(0.002)
    control_client.check(since is not None, "the state waited for came")
    return longest


def settled(result):
    """No page image and no thumbnail still to come (a program that does not report its thumbnails'
    work renders them in its frames)."""
    p = result.get("perf") or {}
    return p.get("thumbnailWork") in (False, None) and p.get("pageWork") is False


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    binary = control_client.built_program(build)
    if binary is None:
        return 1
    wm, app, c = control_client.start_in_window(binary, tempfile.mkdtemp(prefix="pages_frames."))
    rows = []
    try:
        wid = control_client.activate_window()
        control_client.wait_for("the start screen", lambda: c("ui.inspect")["result"]["documents"] == [])
        control_client.after_input(c, 3)
        xdo = lambda *a: subprocess.run(["xdotool", *map(str, a)], check=False)  # noqa: E731

        xdo("mousemove", "--window", wid, *SAMPLE_BUTTON)
        control_client.after_input(c, 3)
        c("ui.inspect", resetSlowest=True)
        quick_click()
        waited = watch(c, lambda r: bool(r.get("documents")) and settled(r))
        rows.append(("the click on Open sample magazine", perf(c).get("slowestMs"), waited))

        xdo("mousemove", "--window", wid, *PAGES_TAB)
        control_client.after_input(c, 3)
        c("ui.inspect", resetSlowest=True)
        quick_click()
        waited = watch(c, settled)
        rows.append(("the Pages tab, first showing", perf(c).get("slowestMs"), waited))

        # The second page's thumbnail onto the fourth's, moved a few points a frame as a hand does.
        first = control_client.widget(c, "page 2's thumbnail", "button", "page 2")
        target = control_client.widget(c, "page 4's thumbnail", "button", "page 4")
        if first and target:
            (x0, y0), (x1, y1) = control_client.centre(first), control_client.centre(target)
            pages = lambda: [[i.get("id") for i in s.get("items", [])]  # noqa: E731
                             for s in (c.run("document.inspect") or {}).get("spreads", [])]
            before = pages()
            xdo("mousemove", "--window", wid, x0, y0)
            control_client.after_input(c, 3)
            c("ui.inspect", resetSlowest=True)
            xdo("mousedown", "1")
            control_client.after_input(c)
            steps = 16
            for i in range(1, steps + 1):
                xdo("mousemove", "--window", wid, round(x0 + 6 + (x1 - x0 - 6) * i / steps),
                    round(y0 + (y1 - y0) * i / steps))
                time.sleep(0.02)
            control_client.after_input(c)
            xdo("mouseup", "1")
            waited = watch(c, settled)
            control_client.check(pages() != before, "the drag moved a page")
            rows.append(("a page dragged onto another", perf(c).get("slowestMs"), waited))
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    print("the sample magazine: the slowest interface pass and the longest wait for an answer (ms)")
    for name, ms, waited in rows:
        print(f"  {name:<36} {ms if isinstance(ms, (int, float)) else float('nan'):7.2f} {waited:8.1f}")
    panel = [ms for name, ms, _ in rows[1:] if isinstance(ms, (int, float))]
    if panel:
        print(f"slowest pass with the Pages panel: {max(panel):.2f} ms against the aim of {PANEL_AIM_MS:.0f} ms")
    print(f"longest wait of all: {max(w for _, _, w in rows):.1f} ms against a frame of {FRAME_AIM_MS:.0f} ms")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
