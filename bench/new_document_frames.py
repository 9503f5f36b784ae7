#!/usr/bin/env python3
"""The frames of a new document's first showing and of the window's resizes, in the real program with
openbox and QUORVEL_FRAME_TRACE=finish: four new letter documents made one after the other
("file.new" over the control channel; each first frame renders a page image the window has none of),
then the book of bench/enter_frames.py at page 100 and the window made smaller and larger four times
(xdotool windowsize, as bench/whole_frames.py does), each followed by the pointer moved over the
canvas twice (the frames after it, which keep the window's pictures at its new size), and last that book
saved as a native file and opened three times from the start screen ("file.open", every document closed
before), then three times more as a person opens it (Ctrl+O, a stand-in file dialog answering its path).
For each action its first frames with their
phases (input pass swap prepare draw flush copies-count copies-ms), undrawn frames included, and the
slowest frame with the clock its first frame began at (the steady clock's seconds, which
`perf record -k CLOCK_MONOTONIC` stamps its samples with); last the slowest of each kind over the run.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' taskset -c 6,7 python3 bench/new_document_frames.py [build]
(default build/release; compare builds by turns)
"""
import os, re, subprocess, sys, time
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))
import control_client, enter_frames, frame_trace  # noqa: E402
TRACE = re.compile(r"frame (\d+) at [\d.]+ \(([\d.]+)\): input ([\d.]+) pass ([\d.]+) \(uploads ([\d.]+), \d+ KB\) "
                   r"swap ([\d.]+) prepare ([\d.]+) draw ([\d.]+) flush ([\d.]+) copies (\d+) ([\d.]+)(.*)")
SIZES = [(1200, 800), (1400, 880), (1180, 760), (1400, 880)]
OPENS = 3


def main():
    binary = control_client.built_program(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if binary is None:
        return 1
    out, wm, app, c = frame_trace.start_traced(binary, "new_document_frames", control_client.repeating_zenity)
    marks = []
    try:
        time.sleep(1.5)
        for i in range(4):
            t0 = time.monotonic()
            c.run("file.new", title=f"Letter {i}", width=612, height=792, pages=1, facingPages=False)
            control_client.wait_for("canvas", lambda: control_client.inspect(c).get("canvasRect"))
            time.sleep(0.8)
            marks.append((f"new{i}", t0, time.monotonic()))
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        path = os.path.join(out, "book.txt")
        with open(path, "w") as f:
            f.write(enter_frames.book_text(20))
        c.run("file.place", path=path, autoflow=True)
        c.run("view.goToPage", page=100)
        control_client.after_control_input(c)
        time.sleep(1.5)
        win = control_client.XWindow(c)
        win.move((700, 990))  # below the canvas, so that nothing is hovered
        time.sleep(0.3)
        for i, (w, h) in enumerate(SIZES):
            t0 = time.monotonic()
            subprocess.run(["xdotool", "windowsize", win.wid, str(w), str(h)])
            time.sleep(0.6)
            marks.append((f"resize{i}", t0, time.monotonic()))
            # The pointer over the canvas and on: the rulers' markers follow it, and the second frame drawn
            # at the new size keeps the window's pictures, made at that size then.
            t0 = time.monotonic()
            for x in (500, 520, 540):
                win.move((x, 400))
                time.sleep(0.25)
            marks.append((f"after{i}", t0, time.monotonic()))
            win.move((700, 990))
            time.sleep(0.3)
        # The book saved as a native file and opened again from the start screen, closed between.
        saved = os.path.join(out, "book.quorvel")
        c.run("file.saveAs", path=saved)
        for i in range(OPENS):
            while control_client.inspect(c).get("documents"):
                c.run("file.close")
            time.sleep(0.8)
            t0 = time.monotonic()
            c.run("file.open", path=saved)
            control_client.wait_for("canvas", lambda: control_client.inspect(c).get("canvasRect"))
            time.sleep(1.0)
            marks.append((f"open{i}", t0, time.monotonic()))
        # The same book opened as a person opens it: Ctrl+O through the X server, the stand-in file dialog
        # answering its path at once (its own run, a few milliseconds, falls in the key's frame).
        control_client.choose_path(out, saved)
        for i in range(OPENS):
            while control_client.inspect(c).get("documents"):
                c.run("file.close")
            time.sleep(0.8)
            t0 = time.monotonic()
            win.xdotool("key", "ctrl+o")
            control_client.wait_for("the book", lambda: control_client.inspect(c).get("documents"))
            time.sleep(1.0)
            marks.append((f"picked{i}", t0, time.monotonic()))
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    frames = []
    for m in frame_trace.traced_frames(out, TRACE):
        g = [float(m.group(k)) for k in range(2, 12)]
        # total: input pass swap prepare draw flush copies-ms
        total = g[1] + g[2] + g[4] + g[5] + g[6] + g[7] + g[9]
        frames.append((g[0], total, g[1:], m.group(12).strip()))
    worst_of = {}
    for name, t0, t1 in marks:
        fs = [f for f in frames if t0 <= f[0] < t1]
        if not fs:
            print(name, "none")
            continue
        worst = max(fs, key=lambda f: f[1])
        kind = name.rstrip("0123456789")
        worst_of.setdefault(kind, []).append(worst[1])
        shown = lambda f: (f"{f[1]:.1f} [pass {f[2][1]:.1f} up {f[2][2]:.1f} swap {f[2][3]:.1f} prep {f[2][4]:.1f} "
                           f"draw {f[2][5]:.1f} copies {int(f[2][7])}/{f[2][8]:.1f}]{' ' + f[3] if f[3] else ''}")
        print(f"{name:8} n={len(fs):2} slowest {worst[1]:6.2f} at {fs[0][0]:.3f} | first frames: " +
              "  ".join(shown(f) for f in fs[:3]) +
              (f" | slowest: frame {fs.index(worst) + 1} {shown(worst)}" if worst not in fs[:3] else ""))
    for kind, ws in worst_of.items():
        print(f"slowest {kind}: " + " ".join(f"{w:.1f}" for w in ws))


if __name__ == "__main__":
    sys.exit(main())
