#!/usr/bin/env python3
"""The frames of zooming out and in on a long document, in the real program with openbox and
QUORVEL_FRAME_TRACE=finish: the book of bench/enter_frames.py (GPL-3 twenty times over, placed with
autoflow, some 300 pages) shown at page 100, then Ctrl+- pressed through the X server (xdotool) five
times, a zoom step each, and Ctrl+= five times back, half a second between keys; last, for a frame
that moves the whole canvas without scaling its page image, the wheel turned five notches down and
five up. For each input the slowest frame from it until the next, with its phases (input pass swap
prepare draw flush), and the slowest zoom frame against one frame (16 ms); the settled window after
the zooms out is written to the folder named on the last line, so that two builds' pictures can be
compared (md5sum). --repeats 1 places the text once (a dozen pages), to tell what grows with the
document from what grows with the window.

Usage: xvfb-run -a -s '-screen 0 1440x900x24' taskset -c 8,9 python3 bench/zoom_frames.py [build]
       [--repeats N]
(default build/release; compare builds by turns)
"""
import argparse, os, re, subprocess, sys, tempfile, time
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))
import control_client, enter_frames, frame_trace  # noqa: E402

AIM_MS = 16.0
TRACE = re.compile(r"frame (\d+) at [\d.]+ \(([\d.]+)\): input ([\d.]+) pass ([\d.]+) \(uploads [\d.]+, \d+ KB\) "
                   r"swap ([\d.]+) prepare ([\d.]+) draw ([\d.]+) flush ([\d.]+) copies \d+ [\d.]+(.*)")
STEPS = 5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--repeats", type=int, default=20)
    args = parser.parse_args()
    binary = control_client.built_program(args.build)
    if binary is None:
        return 1
    out, wm, app, c = frame_trace.start_traced(binary, "zoom_frames")
    kept = tempfile.mkdtemp(prefix="zoom_frames_pictures.")
    marks = []
    try:
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        control_client.wait_for("canvas", lambda: control_client.inspect(c).get("canvasRect"))
        path = os.path.join(out, "book.txt")
        with open(path, "w") as f:
            f.write(enter_frames.book_text(args.repeats))
        c.run("file.place", path=path, autoflow=True)
        pages = sum(control_client.spreads_of(c))
        c.run("view.goToPage", page=min(100, pages))
        win = control_client.XWindow(c)
        win.move((700, 500))
        control_client.page_work_caught_up(c)
        time.sleep(1.0)
        for name, key in [("out", "ctrl+minus")] * STEPS + [("in", "ctrl+equal")] * STEPS:
            t0 = time.monotonic()
            subprocess.run(["xdotool", "key", key])
            time.sleep(0.5)
            marks.append((f"zoom {name}", t0, time.monotonic()))
            if name == "out" and len([m for m in marks if m[0] == "zoom out"]) == STEPS:
                control_client.page_work_caught_up(c)
                time.sleep(1.0)
                c("ui.screenshot", path=os.path.join(kept, "zoomed-out.png"))
        for name, button in [("scroll", "5")] * STEPS + [("scroll", "4")] * STEPS:
            t0 = time.monotonic()
            subprocess.run(["xdotool", "click", button])
            time.sleep(0.5)
            marks.append((name, t0, time.monotonic()))
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    frames = []
    for m in frame_trace.traced_frames(out, TRACE):
        g = [float(m.group(k)) for k in range(2, 9)]
        frames.append((g[0], sum(g[1:7]), g[1:7], m.group(9).strip()))
    worst_of_all = 0.0
    print(f"{pages} pages, shown at page {min(100, pages)}: zoomed out {STEPS} steps and in again, then scrolled; "
          "the slowest frame of each input (ms):")
    for name, t0, t1 in marks:
        fs = [f for f in frames if t0 <= f[0] < t1]
        if not fs:
            print(f"  {name:9} no frame traced")
            continue
        worst = max(fs, key=lambda f: f[1])
        if name.startswith("zoom"):
            worst_of_all = max(worst_of_all, worst[1])
        ph = worst[2]
        print(f"  {name:9} {worst[1]:7.2f} [input {ph[0]:.2f} pass {ph[1]:.2f} swap {ph[2]:.2f} prepare {ph[3]:.2f} "
              f"draw {ph[4]:.2f} flush {ph[5]:.2f}] {worst[3]}")
    print(f"slowest zoom frame: {worst_of_all:.2f} ms against the aim of {AIM_MS:.0f} ms ({worst_of_all / AIM_MS:.2f} of it)")
    print(f"settled picture: {os.path.join(kept, 'zoomed-out.png')}")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
