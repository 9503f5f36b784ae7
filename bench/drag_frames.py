#!/usr/bin/env python3
"""The frames a drag takes on a long threaded story, in the real program under a virtual X server
with openbox: Debian's GPL-3 N times over (the paragraphs of bench/book_text.hpp) placed with
autoflow into a new document of letter pages, so that one story runs through a frame on every page.
The selection tool then drags the first page's frame with the pointer (xdotool, a button held and
moved in steps, as a hand does), lets it go, and the move is undone and redone; last, every frame of
the document is selected and the canvas left alone. After each step the program's own frame time
("perf"."frameMs" of ui.inspect: the whole frame on the window's thread, its logic step, its interface
pass and its drawing, the swap of the frame before included) is read for a while and the slowest is
kept. Prints a row per action against the aim of one frame (16 ms), and the window after the drag
into OUT (drag.png).

Usage: xvfb-run -a -s '-screen 0 1440x900x24' python3 bench/drag_frames.py [build folder] [N] [OUT]
(default build/release, built with the release preset; N 20; OUT a new temporary folder). With
QUORVEL_PERF=FILE set, `perf record -g --call-graph dwarf` samples the program into FILE while the
pointer drags (or, with QUORVEL_PERF_AT=selected, while every frame is selected).
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import action_frames  # noqa: E402
import control_client  # noqa: E402
import enter_frames  # noqa: E402

STEPS = 24  # pointer moves of the drag
STEP_PX = 4  # screen points a move


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    out = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="drag_frames.")
    binary = control_client.built_program(build)
    if binary is None:
        return 1
    wm, app, c = control_client.start_in_window(
        binary, out, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n')
    text_path = os.path.join(out, f"book-{repeats}.txt")
    with open(text_path, "w", encoding="utf-8") as f:
        f.write(enter_frames.book_text(repeats))
    rows, steps = [], []
    perf = None
    try:
        c.run("file.new", title="Book", width=612, height=792, pages=1, facingPages=False)
        rect = control_client.wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
        placed = c.run("file.place", path=text_path, autoflow=True) or {}
        doc = c.run("document.inspect") or {}
        items = [i for s in doc.get("spreads", []) for i in s.get("items", [])]
        frame = doc["spreads"][0]["items"][0]
        print(f"GPL-3 x {repeats}: {len(doc.get('spreads', []))} pages, {len(items)} frames "
              f"({placed.get('pagesAdded')} pages added)")
        c.run("selection.set", ids=[])
        control_client.act(c, "the selection tool", "ui.key", key="V")
        view = c("ui.inspect")["result"]["view"]
        origin, zoom = view["origin"], view["zoom"]

        def at(x, y):
            # Points of the 612-point page (canvas x = page x - 306) on the screen.
            return rect[0] + (x - 306 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

        time.sleep(1)
        rows.append(("idle", action_frames.slowest_frame(c, 0.6)))
        b = frame["bounds"]
        x, y = at((b[0] + b[2]) / 2, b[1] + 40)
        win = control_client.XWindow(c)
        win.move((x, y))
        def start_perf(at):
            if not os.environ.get("QUORVEL_PERF") or os.environ.get("QUORVEL_PERF_AT", "drag") != at:
                return None
            p = subprocess.Popen(["perf", "record", "-g", "--call-graph", "dwarf,16384", "-F", "999", "-o",
                                  os.environ["QUORVEL_PERF"], "-p", str(app.pid)],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            return p

        perf = start_perf("drag")
        win.xdotool("mousedown", "1")
        action_frames.slowest_frame(c, 0.3)
        for k in range(1, STEPS + 1):
            win.xdotool("mousemove", "--window", win.wid, str(int(x + k * STEP_PX)), str(int(y + k * STEP_PX / 2)))
            steps.append(action_frames.slowest_frame(c, 0.12))
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
            perf = None
        rows.append(("drag step (slowest)", max(steps)))
        rows.append(("drag step (median)", statistics.median(steps)))
        win.xdotool("mouseup", "1")
        rows.append(("release", action_frames.slowest_frame(c, 0.6)))
        moved = (c.run("document.inspect") or {})["spreads"][0]["items"][0]["bounds"]
        control_client.check(abs(moved[0] - b[0] - STEPS * STEP_PX / zoom) < 1, f"the frame moved: {b} to {moved}")
        control_client.wait_for("the window drawn", lambda: c("ui.screenshot", path=os.path.join(out, "drag.png")).get("ok"))

        def act(name, method, **params):
            r = c(method, **params)
            control_client.check(r.get("ok"), f"{name}: {r}")
            rows.append((name, action_frames.slowest_frame(c, 0.6)))

        act("Ctrl+Z", "ui.key", key="Z", ctrl=True)
        act("Ctrl+Shift+Z", "ui.key", key="Z", ctrl=True, shift=True)
        c.run("selection.set", ids=[i["id"] for i in items])
        time.sleep(0.5)
        perf = start_perf("selected")
        rows.append(("idle, all frames selected", action_frames.slowest_frame(c, 0.6 if perf is None else 3)))
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
            perf = None
        control_client.wait_for("the window drawn", lambda: c("ui.screenshot", path=os.path.join(out, "all.png")).get("ok"))
    finally:
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
        control_client.quit_program(c, app)
        wm.terminate()
    print("the slowest interface pass after each action (ms):")
    for name, ms in rows:
        print(f"  {name:<36} {ms:7.2f}")
    print("  drag steps: " + " ".join(f"{ms:.1f}" for ms in steps))
    print(f"pictures in {out}")
    return action_frames.summary(max(ms for _, ms in rows[1:]))


if __name__ == "__main__":
    sys.exit(main())
