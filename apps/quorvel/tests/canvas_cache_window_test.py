#!/usr/bin/env python3
"""The canvas's layers under the selection, kept by the window as a picture and copied while they do
not change, give the very pixels the canvas drawn in full gives: the same steps run twice in the real
program under a virtual X server (run inside xvfb-run) with openbox, once as it stands and once with
QUORVEL_CANVAS_CACHE=off (at the same time, on a second virtual X server of the test's own), and each
step's window is compared byte for byte (no fuzz).

Usage: canvas_cache_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The steps show the start screen, then change each thing the picture depends on: the document (guides
added and moved, a frame with text), the zoom, the page scrolled to, options shown (hidden
characters, frame edges, the baseline grid, guides), the selection drawn over it, the panels shown,
the colour theme (only the vertices' colours change) and the window's size; between changes the same
picture is copied again (a second screenshot of a settled window). The same comparison covers the
fills of the clear colour the window leaves out or cuts where nothing lies under them, and the
opaque fills of other colours it makes clears of their boxes there, or of what lies beside a band
drawn before them along one edge (the start screen's fill beside the application bar's border), and
the images drawn at one texel a pixel that it samples nearest rather than smoothly, or copies from
their texture where their texels are opaque (the page image's paper), and the window
under a dialog kept as one picture while the dialog is open (all also off with
QUORVEL_CANVAS_CACHE=off), and the cached run's window with the panels shown matches the reviewed
picture (compare -fuzz 2%). The cached run also draws every frame it draws in part (only the box
where its commands changed) whole a second time and compares the two (QUORVEL_PART_CHECK): no frame
may differ.
"""
import os
import subprocess
import sys
import threading

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check

A4 = (595.28, 841.89)


def pixels(path):
    """The picture's RGBA bytes."""
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout


def settled(c, out, name, tries=40):
    """A screenshot taken until two in a row are equal, each once the page image (drawn on a worker
    thread, it arrives some frames later) has no work still to come (page_drawn); the settled
    picture's path, or None when the window never settled.
    Both programs are one binary whose PNG writer gives equal files for equal pixels and keeps nothing
    else in them (no time, no name), so equal files are equal pictures and the files are compared."""
    previous = None
    for i in range(tries):
        control_client.page_drawn(c)
        shot = os.path.join(out, f"{name}-{i % 2}.png")
        r = c("ui.screenshot", path=shot)
        if not r.get("ok"):
            check(False, f"{name}: ui.screenshot: {r}")
            return None
        with open(shot, "rb") as f:
            now = f.read()
        if now == previous:
            kept = os.path.join(out, name + ".png")
            os.replace(shot, kept)
            return kept
        previous = now
    check(False, f"{name}: the window never settled")
    return None


def click_title(c, title):
    """A click on the open dialog's title, where no widget takes it."""
    heading = control_client.widget(c, f"the {title} dialog's title", "label", title)
    if heading:
        x, y = control_client.centre(heading)
        c("ui.click", x=x, y=y)
        control_client.after_control_input(c)


def steps(c):
    """The scenario: (name, action) pairs, each action run before its screenshot."""
    added = {}  # the frame made on the page in view, selected next
    return [
        # The start screen's fill, cleared beside the application bar's border drawn before it.
        ("start-screen", lambda: None),
        ("document", lambda: (
            c.run("file.new", title="Cache", width=A4[0], height=A4[1], pages=2, facingPages=False, margins=36,
                  columns=3, bleed=9),
            c.run("document.preferences", baselineGrid={"start": 36, "increment": 12, "viewThreshold": 0.1}),
            c.run("guide.add", orientation="vertical", position=150, page=0),
            c.run("frame.create", rect=[72, 100, 400, 300], content="text", text="One two three four"),
            c.run("selection.set", ids=[]))),
        ("again", lambda: None),
        ("hidden-characters", lambda: c("ui.menu.invoke", command="view.hiddenCharacters")),
        ("guide-added", lambda: c.run("guide.add", orientation="horizontal", position=420, page=0)),
        ("guide-moved", lambda: c.run("guide.move", page=0, index=0, position=170)),
        ("zoom", lambda: c("ui.set", zoom=2.0)),
        ("scrolled", lambda: c("ui.set", page=2)),
        ("fit", lambda: c("ui.set", fit="spread")),
        ("frame-edges-off", lambda: c("ui.set", frameEdges=False)),
        ("baseline-grid", lambda: c("ui.set", baselineGrid=True)),
        ("guides-off", lambda: c("ui.set", guides=False)),
        # Made on the page in view, and left (no caret blinking in it, as in the first step).
        ("text-added", lambda: (
            added.update(c.run("frame.create", spread=1, rect=[72, 400, 300, 500], content="text", text="Five six") or {}),
            c.run("selection.set", ids=[]))),
        ("selected", lambda: c.run("selection.set", ids=[added.get("id")])),
        # The panels over their dock, each window filling its box with the clear colour: the fills the
        # window leaves out or cuts.
        ("panels-shown", lambda: c("ui.menu.invoke", command="window.hidePanelsExceptTools")),
        # Only the vertices' colours change: the backdrop's among them.
        ("light-theme", lambda: c("ui.set", brightness="light")),
        ("resized", lambda: c("ui.resize", width=1200, height=800)),
        ("resized-again", lambda: None),
        # A dialog over the window: the window under it, dimmed, kept as one picture and copied while
        # the dialog is open; then the document changed under it, and the dialog closed.
        # A click on its title takes the keyboard out of the field it opens with: no caret blinking there.
        ("dialog", lambda: (c("ui.menu.invoke", command="layout.documentSetup"), click_title(c, "Document Setup"))),
        ("dialog-again", lambda: None),
        # Left as text-added is: no caret blinking in it once the dialog is closed.
        ("dialog-over-a-change", lambda: (
            c.run("frame.create", spread=1, rect=[72, 560, 300, 640], content="text", text="Seven"),
            c.run("selection.set", ids=[]))),
        ("dialog-closed", lambda: c("ui.key", key="escape")),
    ]


def run(name, env_extra, display=None):
    """The scenario in a fresh program, on the X display DISPLAY when given (else this process's); each
    step's settled picture (its path) by step name."""
    out = os.path.join(OUT, name)
    env = control_client.program_env(control_client.fresh_run(out, '{"hiddenPanels": 2}\n'), **env_extra)
    if display:
        env["DISPLAY"] = display
    wm = control_client.start_window_manager(display)
    app, c = control_client.start_client(BIN, out, env)
    shots = {}
    try:
        for step, action in steps(c):
            action()
            shots[step] = settled(c, out, step)
        # Settled, the window draws nothing more until something changes, whether it keeps its
        # pictures or draws every frame in full: a question is answered between frames.
        control_client.wait_for(f"{name}: the window idle once settled",
                                lambda: (control_client.inspect(c).get("perf") or {}).get("idle"))
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
        wm.wait()
    return shots


def main():
    # The two programs run at once, the full one on an X server of its own: a screenshot is taken some
    # frames and 120 ms after it is asked for, and each program works while the other waits so.
    x, display = control_client.start_display()
    full, fault = {}, []

    def run_full():
        try:
            full.update(run("full", {"QUORVEL_CANVAS_CACHE": "off"}, display))
        except BaseException as e:  # told once the thread is joined
            fault.append(e)
    beside = threading.Thread(target=run_full)
    beside.start()
    try:
        cached = run("cached", {"QUORVEL_PART_CHECK": "1"})
    finally:
        beside.join()
        x.terminate()
        x.wait()
    if fault:
        raise fault[0]
    # The window with its panels shown, as a person sees it once the clear colour's fills are left out.
    if cached.get("panels-shown"):
        control_client.matches_reviewed(lambda shot: "", cached["panels-shown"],
                                        os.path.join(REVIEWED, "canvas-cache-panels.png"), tries=1)
    if cached.get("text-added") and cached.get("selected"):
        with open(cached["text-added"], "rb") as fa, open(cached["selected"], "rb") as fb:
            check(fa.read() != fb.read(), "the selection is drawn where the canvas shows it")
    for step, _ in steps(None):
        a, b = cached.get(step), full.get(step)
        if a is None or b is None:
            continue
        with open(a, "rb") as fa, open(b, "rb") as fb:
            if fa.read() == fb.read():
                continue
        # Different files: the pixels decoded, and the count of those that differ (a walk over each).
        a, b = pixels(a), pixels(b)
        check(len(a) == len(b), f"{step}: the pictures differ in size")
        differ = sum(1 for i in range(0, min(len(a), len(b)), 4) if a[i:i + 4] != b[i:i + 4])
        check(differ == 0, f"{step}: {differ} pixels differ between the copied and the full canvas")
    # The picture is kept and copied (not drawn every frame): the program says how often it drew it.
    err = open(os.path.join(OUT, "cached", "quorvel.err"), encoding="utf-8", errors="replace").read()
    line = [l for l in err.splitlines() if "canvas pictures:" in l]
    check(bool(line), "the cached run reports its canvas pictures")
    if line:
        words = line[-1].split("canvas pictures:")[1].split()
        copied, drawn = int(words[0]), int(words[3])
        check(copied > drawn > 0, f"canvas pictures copied more often than drawn: {line[-1]}")
    # Frames drawn in part, each drawn whole as well: none differed.
    part = [l for l in err.splitlines() if "frames drawn in part checked against the whole:" in l]
    check(bool(part), "the cached run reports its frames drawn in part checked against the whole")
    if part:
        words = part[-1].split("checked against the whole:")[1].replace(",", " ").split()
        check(int(words[0]) > 0 and int(words[-1]) == 0, f"frames drawn in part equal the frames drawn whole: {part[-1]}")
    differing = [l for l in err.splitlines() if "pixels differ from the frame drawn whole" in l]
    check(not differing, f"frames drawn in part differ from the whole: {differing[:3]}")
    # Fills of the clear colour over untouched pixels were left out or cut, and none in the full run.
    fills = [l for l in err.splitlines() if "fills of the clear colour left out:" in l]
    check(bool(fills), "the cached run reports the fills it left out")
    if fills:
        words = fills[-1].split("left out:")[1].replace(",", " ").split()
        check(int(words[0]) > 0 and int(words[2]) > 0, f"fills left out and cut: {fills[-1]}")
        check("made clears:" in fills[-1] and int(words[-1]) > 0, f"opaque fills of other colours made clears: {fills[-1]}")
    beside = [l for l in err.splitlines() if "opaque fills cleared beside a band drawn before them:" in l]
    check(bool(beside) and int(beside[-1].split(":")[-1]) > 0, f"the start screen's fill cleared beside the bar's border: {beside}")
    nearest = [l for l in err.splitlines() if "images drawn at one texel a pixel, sampled nearest:" in l]
    check(bool(nearest) and int(nearest[-1].split(":")[-1]) > 0, f"the page image sampled nearest: {nearest}")
    # And copied from its texture where its texels are opaque (the paper), drawn around that.
    copied = [l for l in err.splitlines() if "images drawn at one texel a pixel, copied where their texels are opaque:" in l]
    check(bool(copied) and int(copied[-1].split(":")[-1]) > 0, f"the page image copied: {copied}")
    # The window under the dialog was kept and copied.
    below = [l for l in err.splitlines() if "the window under a dialog:" in l]
    check(bool(below), "the cached run reports the window kept under the dialog")
    if below:
        words = below[-1].split("the window under a dialog:")[1].split()
        check(int(words[0]) > 0 and int(words[3]) > 0, f"the window under the dialog kept and copied: {below[-1]}")
    if cached.get("dialog-again") and cached.get("dialog-over-a-change"):
        with open(cached["dialog-again"], "rb") as fa, open(cached["dialog-over-a-change"], "rb") as fb:
            check(fa.read() != fb.read(), "a change under the dialog is drawn")
    full_err = open(os.path.join(OUT, "full", "quorvel.err"), encoding="utf-8", errors="replace").read()
    check("fills of the clear colour left out" not in full_err, "the full run draws every fill")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
