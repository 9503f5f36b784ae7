#!/usr/bin/env python3
"""The frames that typing into the book takes as a person types, in the optimised program under a
virtual X server with openbox: the book of bench/enter_frames.py (Debian's GPL-3 placed with
autoflow into a new A4 document, a frame on each page), a click through the X server into the text of
page PAGE, then KEYS letters and spaces typed through the X server (xdotool) at each pace asked for,
every key taken and drawn before the next pace begins. For each pace it prints the slowest frame the
program reports over the typing (ui.inspect's perf.slowestMs, the whole frame, reset as the typing
begins and read once every key has been drawn, before the bench asks for the story's text to check
it) and, from the program's frame trace (QUORVEL_FRAME_TRACE, without waiting for the rasteriser),
the interface passes of the frames run meanwhile: their median, the slowest few, and how many went
over the aim of one frame (16 ms); and the interface thread's time on a core and waiting for one
(its schedstat), a key, from the start of the typing until every key was drawn.

Under load as the aim is set: --cores 8,9 starts the program on those cores only (taskset, before it
starts, so that the rasteriser sizes its threads to them) and --busy 2 runs two busy loops on the same
cores while it types. Compare two builds by running this by turns with each (the figures move with the
machine's load), e.g. with the old program copied aside.

Usage: xvfb-run -a -s '-screen 0 1440x900x24' python3 bench/book_typing_frames.py [build folder or binary]
       [--repeats N] [--page N] [--keys N] [--pace MS ...] [--cores LIST] [--busy N] [--shot PNG]
(default build/release, built with the release preset; --shot saves the window after the last pace)
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import action_frames  # noqa: E402
import control_client  # noqa: E402
import enter_frames  # noqa: E402

TRACE = re.compile(r"frame \d+ at [\d.]+ \(([\d.]+)\): input [\d.]+ pass ([\d.]+) ")
# Letters and spaces only: keys the keyboard map has, so that xdotool never remaps one while typing.
WORDS = "the quick brown fox jumps over the lazy dog while the book takes every key "


def traced_passes(err, start):
    """(seconds, pass ms) of each frame traced in the error file ERR from byte START on; where it ends."""
    err.seek(start)
    data = err.read()
    passes = [(float(m.group(1)), float(m.group(2)))
              for m in TRACE.finditer(data.decode(errors="replace"))]
    return passes, start + len(data)


def schedstat(pid):
    """Nanoseconds the process's first thread (the interface's) has run and has waited for a core."""
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            ran, waited, _ = f.read().split()
        return int(ran), int(waited)
    except (OSError, ValueError):
        return 0, 0


def pinned_program(binary, cores, out):
    """BINARY, or a script in OUT that runs it on CORES only (the process's id is the program's)."""
    if not cores:
        return binary
    wrapper = os.path.join(out, "pinned-quorvel")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec taskset -c {cores} "{binary}" "$@"\n')
    os.chmod(wrapper, 0o755)
    return wrapper


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--repeats", type=int, default=40, help="times the book text is repeated")
    ap.add_argument("--page", type=int, default=100, help="the page clicked into (1-based)")
    ap.add_argument("--keys", type=int, default=190, help="letters and spaces typed at each pace")
    ap.add_argument("--pace", type=float, nargs="+", default=[40, 10], help="milliseconds a key")
    ap.add_argument("--cores", help="the cores the program runs on (taskset -c), e.g. 8,9")
    ap.add_argument("--busy", type=int, default=0, help="busy loops run on those cores while typing")
    ap.add_argument("--shot", help="a screenshot of the window after the last pace")
    ap.add_argument("--record", help="perf record of the program over the typing, into this file (call stacks "
                    "by DWARF, stamped with the steady clock the frame trace gives each frame's start by)")
    ap.add_argument("--keep", help="a copy of the program's standard error (its frame trace) in this file")
    args = ap.parse_args()
    binary = control_client.built_program(args.build)
    if binary is None:
        return 1
    base = tempfile.mkdtemp(prefix="book_typing_frames.")
    out = os.path.join(base, "run")
    os.environ["QUORVEL_FRAME_TRACE"] = "1"
    config = control_client.fresh_run(out, '{"smartGuides": false, "snapToGuides": false, '
                                           '"snapToDocumentGrid": false}\n')
    wm = control_client.start_window_manager()
    app, c = control_client.start_client(pinned_program(binary, args.cores, base), out,
                                         control_client.program_env(config))
    err = open(os.path.join(out, "quorvel.err"), "rb")
    busy = []
    rows = []
    late_figures = 0  # paces whose figures were read after the check of the story's text
    pages = 0
    try:
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        control_client.wait_for("the canvas rectangle", lambda: control_client.inspect(c).get("canvasRect"))
        path = os.path.join(base, "book.txt")
        with open(path, "w") as f:
            f.write(enter_frames.book_text(args.repeats))
        c.run("file.place", path=path, autoflow=True)
        doc = c.run("document.inspect") or {}
        pages = sum(len(s.get("pages", [])) for s in doc.get("spreads", []))
        c.run("view.goToPage", page=args.page)
        control_client.after_control_input(c)
        control_client.act(c, "the type tool", "ui.key", key="T")
        rect = control_client.inspect(c)["canvasRect"]
        w = control_client.XWindow(c)
        w.click(((rect[0] + rect[2]) / 2, rect[1] + (rect[3] - rect[1]) * 0.45))
        control_client.wait_for("the caret in the story", lambda: control_client.caret_story(c)[0] or None)
        control_client.page_drawn(c)
        if args.cores:
            busy = [subprocess.Popen(["taskset", "-c", args.cores, "sh", "-c", "while :; do :; done"])
                    for _ in range(args.busy)]
        recording = None
        if args.record:
            recording = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf,16384", "-F", "2000",
                                          "-k", "CLOCK_MONOTONIC", "-o", os.path.abspath(args.record),
                                          "-p", str(app.pid)], stdout=subprocess.DEVNULL)
        for pace in args.pace:
            sel, before = control_client.caret_story(c)
            text, at = before.get("text", ""), sel.get("focus", 0)
            typed = (WORDS * (args.keys // len(WORDS) + 1))[:args.keys]
            want = text[:at] + typed + text[at:]
            counts = control_client.inspect(c).get("perf") or {}
            _, mark = traced_passes(err, 0)
            ran0, waited0 = schedstat(app.pid)
            r = c("ui.inspect", resetSlowest=True)
            control_client.check(r.get("ok"), f"ui.inspect resetting the slowest frame: {r}")
            # xdotool waits half its delay after a key's press and half after its release.
            subprocess.run(["xdotool", "type", "--delay", str(int(2 * pace)), typed], check=False)
            # The figures are read once every key has been taken in and drawn, and before the story's
            # text is asked for: over a megabyte of it, whose answer takes a frame of its own far
            # slower than any key's, and a frame of the bench's, not of the typing.
            control_client.page_drawn(c)
            figures = lambda: (schedstat(app.pid), control_client.inspect(c).get("perf") or {},  # noqa: E731
                               traced_passes(err, mark)[0])
            (ran1, waited1), perf, passes = figures()
            # Every key, in order, at the caret. One that came after the page work had ended leaves the
            # figures to be read again once it is in, the checks' frames among them (marked).
            checked = control_client.caret_story(c)[1].get("text") == want
            if not checked:
                control_client.wait_for(f"every key typed at {pace:g} ms at the caret",
                                        lambda: control_client.caret_story(c)[1].get("text") == want)
                control_client.page_drawn(c)
                (ran1, waited1), perf, passes = figures()
            late_figures += 0 if checked else 1
            rows.append((pace, perf.get("slowestMs"), [ms for _, ms in passes],
                         perf.get("keystrokesCopied", 0) - counts.get("keystrokesCopied", 0),
                         perf.get("keysAfterMapChange", 0) - counts.get("keysAfterMapChange", 0),
                         (ran1 - ran0) / 1e6 / len(typed), (waited1 - waited0) / 1e6 / len(typed)))
        if recording:
            recording.send_signal(signal.SIGINT)
            recording.wait()
        for p in busy:
            p.terminate()
        if args.shot:
            control_client.check(c("ui.screenshot", path=os.path.abspath(args.shot)).get("ok"), "the screenshot")
    finally:
        for p in busy:
            p.terminate()
            p.wait()
        control_client.quit_program(c, app)
        wm.terminate()
        err.close()
        if args.keep:
            shutil.copyfile(os.path.join(out, "quorvel.err"), args.keep)
        shutil.rmtree(base, ignore_errors=True)
    load = (f", the program on cores {args.cores}" + (f" with {args.busy} busy loops" if args.busy else "")
            if args.cores else "")
    print(f"the book text {args.repeats} times over, {pages} pages, typed into page {args.page}{load}:")
    for pace, slowest, passes, copied, remapped, ran, waited in rows:
        s = sorted(passes, reverse=True)
        over = sum(1 for v in s if v > action_frames.AIM_MS)
        print(f"  {args.keys} keys at {pace:g} ms: slowest frame {slowest:.2f} ms; {len(s)} passes, median "
              f"{statistics.median(s) if s else 0:.2f}, slowest {' '.join(f'{v:.1f}' for v in s[:5])}, "
              f"{over} over {action_frames.AIM_MS:.0f} ms; the interface thread ran {ran:.2f} ms a key and waited "
              f"{waited:.2f} ms a key for a core; {copied} keystrokes copied the story"
              + (f"; {remapped} keys read after a keyboard map change" if remapped else ""))
    if late_figures:
        print(f"  ({late_figures} of the paces read after a key came late: their figures count the frames "
              "that answered the check of the story's text)")
    return action_frames.summary(max((r[1] or 0) for r in rows)) if rows else 1


if __name__ == "__main__":
    sys.exit(main())
