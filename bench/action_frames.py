#!/usr/bin/env python3
"""The frames a person's actions take on a crowded document (twenty pages of a hundred frames and a
text frame), in the real program under a virtual X server with openbox: the actions of
apps/quorvel/tests/actions_window_test.py (clicks, a drag, a marquee, Delete, undo, a double click
into text, typing, Backspace, Escape, the close question, Shift+Right), each given over the control
channel. After each one the interface's own frame time ("perf"."frameMs" of ui.inspect: one pass of
the interface, drawing included, without the wait for the screen) is read for half a second and
the slowest is kept. Prints a row per action and the slowest of all against the aim of one frame
(16 ms); the idle frame is the first row.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' python3 bench/action_frames.py [build folder or binary]
(default build/release, built with the release preset)
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import actions_window_test  # noqa: E402
import control_client  # noqa: E402

AIM_MS = 16.0


def slowest_frame(c, seconds=0.5):
    worst, end = 0.0, time.time() + seconds
    while time.time() < end:
        ms = (c("ui.inspect")["result"].get("perf") or {}).get("frameMs")
        if isinstance(ms, (int, float)):
            worst = max(worst, ms)
        time.sleep(0.002)
    return worst


def start(build, name):
    """The program of BUILD (a build folder, or the binary itself) in a window with snapping off, its
    files in a new temporary folder named after NAME: the window manager, the program and a client;
    None when there is no such program."""
    binary = control_client.built_program(build)
    if binary is None:
        return None
    return control_client.start_in_window(binary, tempfile.mkdtemp(prefix=f"{name}."),
                                          '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n')


def main():
    started = start(sys.argv[1] if len(sys.argv) > 1 else "build/release", "action_frames")
    if not started:
        return 1
    wm, app, c = started
    rows = []
    try:
        text_frame = actions_window_test.crowded_document(c)
        control_client.wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
        rows.append(("idle", slowest_frame(c)))

        def act(name, method, **params):
            r = c(method, **params)
            control_client.check(r.get("ok"), f"{name}: {r}")
            rows.append((name, slowest_frame(c)))

        actions_window_test.actions(c, text_frame, act)
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    pages, per_page = actions_window_test.PAGES, actions_window_test.PER_PAGE
    print(f"{pages} pages of {per_page} frames; the slowest interface pass after each action (ms):")
    for name, ms in rows:
        print(f"  {name:<36} {ms:7.2f}")
    return summary(max(ms for _, ms in rows[1:]))


def summary(worst):
    """Prints the slowest frame of all against the aim, and how many of the actions' checks failed;
    gives the exit status."""
    print(f"slowest of all: {worst:.2f} ms against the aim of {AIM_MS:.0f} ms ({worst / AIM_MS:.2f} of it)")
    if control_client.FAILURES:
        print(f"{len(control_client.FAILURES)} of the actions' checks failed (see above)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
