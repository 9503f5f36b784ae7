#!/usr/bin/env python3
"""The frames drawn whole, in the real program with openbox and QUORVEL_FRAME_TRACE=finish, on the
book of bench/enter_frames.py at page 100: Document Setup opened three times as a person does (a click
on File, then on its entry, through xdotool; Escape between), the window resized four times
(xdotool windowsize) and the saved book opened twice. For each, every frame of the dialog's opening
(the menu's frame, the dialog's first, which keeps the dimmed picture, and those after it) and of its
closing (the frame the Escape key takes the dialog away in, and those after it) with its
phases (input pass swap prepare draw flush copies-count copies-ms), and the slowest frame of each case,
frames left undrawn among them (their swap shows the frame before and copies it into its kept
picture); last the median copy time per frame.

Usage: xvfb-run -a -s '-screen 0 1440x900x24' taskset -c 12,13 python3 bench/whole_frames.py [build]
(default build/release; compare builds by turns)
"""
import os, re, statistics, subprocess, sys, time
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))
import control_client, enter_frames, frame_trace  # noqa: E402
TRACE = re.compile(r"frame (\d+) at [\d.]+ \(([\d.]+)\): input ([\d.]+) pass ([\d.]+) \(uploads [\d.]+, \d+ KB\) "
                   r"swap ([\d.]+) prepare ([\d.]+) draw ([\d.]+) flush ([\d.]+) copies (\d+) ([\d.]+)(.*)")


def main():
    binary = control_client.built_program(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if binary is None:
        return 1
    out, wm, app, c = frame_trace.start_traced(binary, "whole_frames")
    marks = []
    try:
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        control_client.wait_for("canvas", lambda: control_client.inspect(c).get("canvasRect"))
        path = os.path.join(out, "book.txt")
        with open(path, "w") as f:
            f.write(enter_frames.book_text(20))
        c.run("file.place", path=path, autoflow=True)
        c.run("view.goToPage", page=100)
        saved = os.path.join(out, "book.qvd")
        c.run("file.saveAs", path=saved)
        control_client.after_control_input(c)
        time.sleep(1.5)
        win = control_client.XWindow(c)
        for i in range(3):
            title = control_client.widget(c, "File", "menuItem", "File")
            win.click(control_client.centre(title))
            time.sleep(0.3)
            entry = control_client.widget(c, "entry", "menuItem", "Document Setup…")
            win.move(control_client.centre(entry))
            time.sleep(0.3)
            t0 = time.monotonic()
            subprocess.run(["xdotool", "click", "1"])
            control_client.wait_for("dialog", lambda: control_client.open_dialog(c).get("id"))
            time.sleep(0.5)
            marks.append((f"dialog{i}", t0, time.monotonic()))
            t0 = time.monotonic()
            subprocess.run(["xdotool", "key", "Escape"])
            time.sleep(0.6)
            marks.append((f"close{i}", t0, time.monotonic()))
        # window resizes
        for i, (w, h) in enumerate([(1200, 800), (1400, 880), (1180, 760), (1400, 880)]):
            t0 = time.monotonic()
            subprocess.run(["xdotool", "windowsize", win.wid, str(w), str(h)])
            time.sleep(0.6)
            marks.append((f"resize{i}", t0, time.monotonic()))
        for i in range(2):
            t0 = time.monotonic()
            c.run("file.open", path=saved)
            time.sleep(0.8)
            marks.append((f"open{i}", t0, time.monotonic()))
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    frames = []
    # Undrawn frames too: such a frame's swap shows the frame before, and copies that frame into its
    # kept picture first (after a resize that copy was the slowest frame of all).
    for m in frame_trace.traced_frames(out, TRACE):
        g = [float(m.group(k)) for k in range(2, 11)]
        frames.append((g[0], sum(g[1:7]), g[1:], m.group(11).strip()))
    for name, t0, t1 in marks:
        fs = [f for f in frames if t0 <= f[0] < t1]
        if not fs:
            print(name, "none"); continue
        worst = max(fs, key=lambda f: f[1])
        ph = worst[2]
        if name.startswith(("dialog", "close")):
            for f in fs: print("   ", f"{f[1]:6.2f}", " ".join(f"{v:.2f}" for v in f[2]), f[3])
        print(f"{name:9} n={len(fs):2} worst total {worst[1]:6.2f} [in {ph[0]:.2f} pass {ph[1]:.2f} swap {ph[2]:.2f} prep {ph[3]:.2f} draw {ph[4]:.2f} flush {ph[5]:.2f} copies {int(ph[6])} {ph[7]:.2f}] {worst[3]}"
              f" | whole-frames: " + " ".join(f"{f[1]:.1f}/c{f[2][7]:.2f}" for f in fs[:4]))
    allc = [f[2][7] for f in frames]
    print("copies ms per frame: median %.3f mean %.3f n=%d" % (statistics.median(allc), statistics.mean(allc), len(allc)))


if __name__ == "__main__":
    sys.exit(main())
