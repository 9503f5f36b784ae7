#!/usr/bin/env python3
"""What a drawn frame costs on the rasteriser the window has (under xvfb-run: Mesa's llvmpipe), in the
real program with openbox: the book of bench/enter_frames.py (GPL-3 twenty times over, placed with
autoflow), the type tool's caret put into page 100's text, then four cases, each given over the
control channel: the caret blinking (the canvas copied from its kept picture), characters typed one
by one, the pointer moved between the buttons of a modal dialog (Document Setup), and the pointer
moved over the canvas after the dialog closed. The program runs with QUORVEL_FRAME_TRACE=finish, so
that each drawn frame's "draw" figure includes the wait for its rasterisation (glFinish); for each
case the medians and the slowest of the drawn frames are printed, with the program's processor time
over the case (every thread, the rasteriser's included) divided by its drawn frames.

Usage: xvfb-run -a -s '-screen 0 1440x900x24' python3 bench/frame_cost.py [build folder or binary]
       [--caret SECONDS] [--keys N] [--moves N]
(default build/release, built with the release preset; run it on two cores, e.g. taskset -c 12,13,
and compare builds by turns: the figures move with the machine's load)
"""
import argparse
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import control_client, frame_trace  # noqa: E402
import enter_frames  # noqa: E402

TRACE = re.compile(r"frame \d+ at [\d.]+ \(([\d.]+)\): input [\d.]+ pass ([\d.]+) \(uploads [\d.]+, \d+ KB\) "
                   r"swap [\d.]+ prepare ([\d.]+) draw ([\d.]+) flush [\d.]+ copies \d+ ([\d.]+)(.*)")


def process_seconds(pid):
    """The processor time of process PID and its threads so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def button_centres(c, labels):
    """The centres of the drawn buttons with these labels (spaces around them ignored), in order;
    those not found left out."""
    control_client.widgets(c)  # turns the record on
    control_client.after_input(c, 3)
    found = {}
    for w in control_client.widgets(c):
        label = (w.get("label") or "").strip()
        if label in labels and w.get("rect"):
            x, y, wd, ht = w["rect"]
            found.setdefault(label, (x + wd / 2, y + ht / 2))
    return [found[l] for l in labels if l in found]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--caret", type=float, default=8.0, help="seconds of the caret blinking")
    ap.add_argument("--keys", type=int, default=60, help="characters typed, 80 ms apart")
    ap.add_argument("--moves", type=int, default=60, help="pointer moves in each of the last two cases, 60 ms apart")
    args = ap.parse_args()
    binary = control_client.built_program(args.build)
    if binary is None:
        return 1
    out, wm, app, c = frame_trace.start_traced(binary, "frame_cost")
    cases = []  # (name, monotonic start, end, processor seconds at start, at end)

    def case(name, action):
        t0, c0 = time.monotonic(), process_seconds(app.pid)
        action()
        time.sleep(0.5)
        cases.append((name, t0, time.monotonic(), c0, process_seconds(app.pid)))

    try:
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        control_client.wait_for("the canvas rectangle", lambda: control_client.inspect(c).get("canvasRect"))
        path = os.path.join(out, "book.txt")
        with open(path, "w") as f:
            f.write(enter_frames.book_text(20))
        c.run("file.place", path=path, autoflow=True)
        c("ui.focus")
        c.run("view.goToPage", page=100)
        control_client.after_control_input(c)
        control_client.act(c, "the type tool", "ui.key", key="T")
        rect = control_client.inspect(c)["canvasRect"]
        control_client.act(c, "a click into the page's text", "ui.click", x=(rect[0] + rect[2]) / 2,
                           y=rect[1] + (rect[3] - rect[1]) * 0.45)
        time.sleep(2)
        case("caret blinking", lambda: time.sleep(args.caret))

        def typing():
            for i in range(args.keys):
                c("ui.text", text="abcdefgh "[i % 9])
                time.sleep(0.08)
        case("typing", typing)
        c("ui.menu.invoke", command="layout.documentSetup")
        control_client.after_input(c, 3)
        time.sleep(1)
        buttons = button_centres(c, ["Cancel", "OK"])
        control_client.check(len(buttons) == 2, f"the dialog's buttons: {buttons}")
        centre = ((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)
        points = buttons + [centre]

        def moves():
            for i in range(args.moves):
                x, y = points[i % len(points)]
                c("ui.move", x=x, y=y)
                time.sleep(0.06)
        case("under a dialog", moves)
        c("ui.key", key="escape")
        control_client.after_input(c, 3)
        time.sleep(1)
        points = [(rect[0] + (rect[2] - rect[0]) * f, rect[1] + (rect[3] - rect[1]) * g)
                  for f, g in ((0.3, 0.3), (0.6, 0.4), (0.45, 0.7))]
        case("canvas after it", moves)
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    frames = [tuple(float(m.group(k)) for k in range(1, 6))
              for m in frame_trace.traced_frames(out, TRACE) if "undrawn" not in m.group(6)]
    print("drawn frames, ms (draw waits for the rasterisation; CPU is the program's over the case ÷ its drawn frames):")
    print(f"  {'case':<16} {'frames':>6} {'pass':>6} {'draw':>6} {'slowest':>8} {'copies':>7} {'CPU':>7}")
    for name, t0, t1, c0, c1 in cases:
        fs = [f for f in frames if t0 <= f[0] < t1]
        if not fs:
            print(f"  {name:<16} no drawn frame")
            continue
        med = lambda k: statistics.median(f[k] for f in fs)  # noqa: E731
        print(f"  {name:<16} {len(fs):6} {med(1):6.2f} {med(3):6.2f} {max(f[3] for f in fs):8.2f} {med(4):7.2f} "
              f"{1000 * (c1 - c0) / len(fs):7.2f}")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
