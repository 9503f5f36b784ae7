#!/usr/bin/env python3
"""The sample magazine in the real program under a virtual X server (run inside xvfb-run) with openbox
managing its window, driven over the control channel.

Usage: sample_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

"Open sample magazine", clicked on the start screen with xdotool, builds the magazine away from the
frame: until it opens, the line over the start screen says "Opening Sample Document…" (held against the
reviewed picture) and the window answers each request frame after frame. It then opens "Quarterly —
Spring Issue" as a new document without a file: four pages in three spreads, two embedded pictures,
the feature story threaded through two frames. The window shows its cover and, after view.goToPage 2 and
view.fitSpread, the whole feature spread as in the reviewed pictures (compare -fuzz 2%). A second run given --sample opens the same
document at start-up, beside nothing else.
"""
import os
import struct
import subprocess
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1:4]
check = control_client.check
wait_for = control_client.wait_for
xdo = control_client.xdo
TITLE = "Quarterly \u2014 Spring Issue"
# The answers named the sample as running, asked for every 5 ms, after which click_while_watching asks
# every 50 ms.
SETTLED_ANSWERS = 20


def rgb_rows(shot):
    """A screenshot's rows: a function from Y to row Y as a list of (r, g, b), and the picture's
    width. The picture is read once, its pixels as convert gives them (control_client.rgb_of)."""
    with open(shot, "rb") as f:
        head = f.read(24)
    if head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR":
        width = struct.unpack(">I", head[16:20])[0]
    else:
        width = int(subprocess.run(["identify", "-format", "%w", shot], capture_output=True, text=True).stdout)
    raw = control_client.rgb_of(shot)

    def row(y):
        line = raw[y * width * 3:(y + 1) * width * 3]
        return [tuple(line[i:i + 3]) for i in range(0, len(line) - 2, 3)]
    return row, width


def sample_button(shot):
    """The window point inside "Open sample magazine": the start screen's three buttons stand in one
    row, the filled "New file" first; the sample's label is the last text on that row before a wide
    gap. None when no filled button shows."""
    rgb_row, width = rgb_rows(shot)
    accent = None
    for y in range(60, 400):
        row = rgb_row(y)
        # The primary button's fill: a run of 30 equal, strongly blue pixels.
        for x in range(40, 600 - 30):
            r, g, b = row[x]
            if b > 180 and r < 80 and all(row[x + k] == row[x] for k in range(30)):
                accent = (x, y)
                break
        if accent:
            break
    if not accent:
        return None
    mid = accent[1] + 14
    fill = rgb_row(accent[1])[accent[0]]
    row = rgb_row(mid)
    inside = [k for k in range(accent[0] - 40, accent[0] + 200) if row[k] == fill]
    if not inside:
        return None
    backdrop = row[inside[0] - 8]
    x = inside[-1] + 1
    marks = [k for k in range(x, min(width, x + 600)) if sum(abs(a - b) for a, b in zip(row[k], backdrop)) > 60]
    last = None
    for k in marks:
        if last is not None and k - last > 80:
            break
        last = k
    return (last - 30, mid) if last is not None else None


def shows_opening(shot):
    """Whether SHOT is the reviewed picture of the window while the sample is built (within the
    reviewed pictures' limit of 200 pixels apart)."""
    apart = control_client._pixels_apart(shot, os.path.join(REVIEWED, "sample-opening.png"))
    return apart is not None and apart <= 200


def click_while_watching(c, shot):
    """Clicks where the pointer is through the X server without waiting on the program, then asks
    ui.inspect again and again, each answered in a frame run for it (frame=True), until a document is
    open: gives the frame counts of the answers that
    named the sample as running, and whether SHOT was taken while it ran (a picture asked for between
    two such answers)."""
    frames, pictured = [], False
    subprocess.Popen(["xdotool", "click", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until = time.time() + 60
    while time.time() < until:
        r = c("ui.inspect", frame=True).get("result") or {}
        if r.get("documents"):
            break
        if r.get("exports") == ["Sample Document"]:
            frames.append((r.get("perf") or {}).get("frames"))
            if not pictured:
                taken = c("ui.screenshot", path=shot).get("ok")
                after = c("ui.inspect", frame=True).get("result") or {}
                # A build that ends while the picture is read out may still have been pictured running:
                # the picture itself, the line over the canvas as reviewed, says so then.
                pictured = bool(taken) and (after.get("exports") == ["Sample Document"] or shows_opening(shot))
                if pictured:
                    frames.append((after.get("perf") or {}).get("frames"))
        # Once the picture is taken and a few answers have come, the rest of the wait asks less often:
        # the magazine is built at a lower priority, on two busy cores for seconds, and each answer is
        # a frame of its own taken from the build.
        time.sleep(0.05 if pictured and len(frames) >= SETTLED_ANSWERS else 0.005)
    return frames, pictured


def documents(c):
    return [d.get("title") for d in (c.run("document.list") or [])]


def check_sample(c, label):
    inspected = c("document.inspect").get("result") or {}
    spreads = inspected.get("spreads") or []
    pages = [len(s.get("pages") or []) for s in spreads]
    check(pages == [1, 2, 1], f"{label}: pages per spread {pages}")
    stories = inspected.get("stories") or []
    threaded = [s for s in stories if len(s.get("frames") or []) == 2]
    check(len(threaded) == 1 and str(threaded[0].get("preview", "")).startswith("Every page begins as"),
          f"{label}: the feature story through two frames: {threaded}")


def main():
    config = control_client.fresh_run(OUT)
    wm = control_client.start_window_manager()
    env = control_client.program_env(config)
    app, c = control_client.start_client(BIN, OUT, env)
    try:
        win = control_client.XWindow(c)
        win.move((600, 820))
        shot = f"{OUT}/start.png"
        # Looked for in the window's pictures until the start screen has drawn it.
        at = wait_for("the start screen's Open sample magazine button",
                      lambda: c("ui.screenshot", path=shot).get("ok") and sample_button(shot))
        if at:
            win.move(at)
            opening = f"{OUT}/sample-opening.png"
            # A machine fast enough to build it between two answers is given the click again.
            for _ in range(3):
                frames, pictured = click_while_watching(c, opening)
                wait_for("the sample opens", lambda: documents(c) == [TITLE])
                if pictured:
                    break
                c.run("file.close", force=True)
                wait_for("the start screen again", lambda: documents(c) == [])
            check(pictured, "the line named the sample being opened in a picture of the window")
            check(len(frames) >= 2 and frames[-1] > frames[0],
                  f"the window answered frame after frame while the sample was built: {frames}")
            if pictured:
                control_client.matches_reviewed(lambda _: "", opening, os.path.join(REVIEWED, "sample-opening.png"),
                                                tries=1)
            check_sample(c, "start screen")
            wait_for("the canvas drawn", lambda: ((c("ui.inspect").get("result") or {}).get("canvasRect") or [0] * 4)[3] > 0)
            win.move((600, 880))
            control_client.window_matches_reviewed(c, OUT, REVIEWED, "sample-cover")
            c.run("view.goToPage", page=2)
            c.run("view.fitSpread")
            control_client.window_matches_reviewed(c, OUT, REVIEWED, "sample-feature")
        control_client.quit_program(c, app)
    finally:
        if app.poll() is None:
            app.kill()

    # --sample at start-up.
    app, port, _ = control_client.start_program(BIN, OUT, "sample-arg", args=["--sample"], env=env)
    c = control_client.Client(port)
    try:
        wait_for("--sample opens the sample", lambda: documents(c) == [TITLE])
        check_sample(c, "--sample")
        control_client.quit_program(c, app)
    finally:
        if app.poll() is None:
            app.kill()
        wm.terminate()
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
