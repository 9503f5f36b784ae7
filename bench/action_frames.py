#!/usr/bin/env python3
"""The frames a person's actions take on a crowded document (twenty pages of a hundred frames and a
text frame), in the real program under a virtual X server with openbox: the actions of
apps/quorvel/tests/actions_window_test.py (clicks, a drag, a marquee, Delete, undo, a double click
into text, typing, Backspace, Escape, the close question, Shift+Right), each given over the control
channel. After each one the program's own frame time ("perf"."frameMs" of ui.inspect: the whole frame
on the window's thread, its logic step, its interface pass and its drawing, the swap of the frame
before included) is read for half a second and the slowest is kept. Prints a row per action and the slowest of all against the aim of one frame
(16 ms); the idle frame is the first row. With QUORVEL_FRAME_TRACE=finish set, each row also gives
the slowest frame of the action as the trace timed it, the wait for llvmpipe's drawing included (the
phases from the input to the flush, frames left undrawn among them), with what it says the frame
changed and how it was drawn.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' python3 bench/action_frames.py [build folder or binary]
(default build/release, built with the release preset)
"""
import os
import re
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import actions_window_test  # noqa: E402
import control_client  # noqa: E402

AIM_MS = 16.0
TRACE = re.compile(r"frame \d+ at [\d.]+ \(([\d.]+)\): input ([\d.]+) pass ([\d.]+) \(uploads [\d.]+, \d+ KB\) "
                   r"swap ([\d.]+) prepare ([\d.]+) draw ([\d.]+) flush ([\d.]+) copies \d+ [\d.]+(.*)")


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
    files in a new temporary folder named after NAME: that folder, the window manager, the program and
    a client; None when there is no such program."""
    binary = control_client.built_program(build)
    if binary is None:
        return None
    out = tempfile.mkdtemp(prefix=f"{name}.")
    return out, *control_client.start_in_window(
        binary, out, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n')


def traced_frames(out):
    """(seconds, total ms, what the trace says of it) of each frame the program's trace in OUT timed;
    none without QUORVEL_FRAME_TRACE."""
    frames = []
    try:
        with open(os.path.join(out, "quorvel.err"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = TRACE.search(line)
                if m:
                    frames.append((float(m.group(1)), sum(float(m.group(k)) for k in range(2, 8)), m.group(8).strip()))
    except OSError:
        pass
    return frames


def main():
    started = start(sys.argv[1] if len(sys.argv) > 1 else "build/release", "action_frames")
    if not started:
        return 1
    out, wm, app, c = started
    rows = []
    marks = []
    try:
        text_frame = actions_window_test.crowded_document(c)
        control_client.wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
        t0 = time.monotonic()
        rows.append(("idle", slowest_frame(c)))
        marks.append((t0, time.monotonic()))

        def act(name, method, **params):
            t0 = time.monotonic()
            r = c(method, **params)
            control_client.check(r.get("ok"), f"{name}: {r}")
            rows.append((name, slowest_frame(c)))
            marks.append((t0, time.monotonic()))

        actions_window_test.actions(c, text_frame, act)
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    pages, per_page = actions_window_test.PAGES, actions_window_test.PER_PAGE
    frames = traced_frames(out)
    print(f"{pages} pages of {per_page} frames; the slowest interface pass after each action (ms)"
          + (", and its slowest frame traced, drawing included:" if frames else ":"))
    for (name, ms), (t0, t1) in zip(rows, marks):
        traced = [f for f in frames if t0 <= f[0] < t1]
        worst = max(traced, key=lambda f: f[1]) if traced else None
        print(f"  {name:<36} {ms:7.2f}" + (f"   {worst[1]:7.2f} {worst[2]}" if worst else ""))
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
