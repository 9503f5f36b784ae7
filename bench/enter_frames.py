#!/usr/bin/env python3
"""The frames that editing a long story takes, in the real program under a virtual X server with
openbox: the book of bench/book_text.hpp (Debian's GPL-3, 20 times over by default) placed with
autoflow into a new A4 document (about 160 pages, a frame each), the type tool's caret put into the
text of page 100 by a click, then Enter (a paragraph break that moves every later line of the
thread), Ctrl+Z of those Enters, typing a character, and Enter followed by Backspace (which joins the
two paragraphs again), each given over the control channel; then KEYS characters typed one by one
("every key": the patch of one of them may be large, when its line's change moves later lines).
Actions whose patch was left to the render worker (page work still out in the answer right after
them) are counted, with those of them whose own frame drew nothing of the change. After each action the program's own
frame time ("perf"."frameMs" of ui.inspect: the whole frame on the window's thread, its logic step,
its interface pass and its drawing, the swap of the frame before included) is read for POLL seconds
and the slowest is kept. Prints each action's median
and slowest against the aim of one frame (16 ms); the idle frame is the first row. A program that
reports it ("perf"."keystrokeMs") has the engine's side of each keystroke printed too, with how many
keystrokes wrote the story's text in place and how many copied it (QUORVEL_TEXT_IN_PLACE=0 in the
environment has every one copy, for the figures beside it).

Usage: xvfb-run -a -s '-screen 0 1440x900x24' python3 bench/enter_frames.py [build folder or binary]
       [--repeats N] [--enters N] [--keys N] [--page N] [--poll SECONDS] [--shot PNG]
(default build/release, built with the release preset; --shot saves the window after the Enters)
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import action_frames  # noqa: E402
import control_client  # noqa: E402

BOOK_TEXT = "/usr/share/common-licenses/GPL-3"


def book_text(repeats):
    """The paragraphs of the book text as bench/book_text.hpp makes them: a file's lines joined by a
    space, a blank line ending a paragraph, the whole REPEATS times over."""
    paragraphs, para = [], ""
    with open(BOOK_TEXT) as f:
        for line in f.read().split("\n"):
            line = line.strip(" \t\r")
            if not line:
                if para:
                    paragraphs.append(para)
                para = ""
                continue
            para = f"{para} {line}" if para else line
    if para:
        paragraphs.append(para)
    return "\n".join(["\n".join(paragraphs)] * repeats)


def ui(c):
    return c("ui.inspect")["result"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--repeats", type=int, default=20, help="times the book text is repeated")
    ap.add_argument("--enters", type=int, default=30)
    ap.add_argument("--keys", type=int, default=150, help="characters typed one by one for the every-key row")
    ap.add_argument("--page", type=int, default=100, help="the page the caret goes to (1-based)")
    ap.add_argument("--poll", type=float, default=0.6, help="seconds each action's frames are read")
    ap.add_argument("--shot", help="a screenshot of the window after the Enters")
    args = ap.parse_args()
    started = action_frames.start(args.build, "enter_frames")
    if not started:
        return 1
    _, wm, app, c = started
    out = tempfile.mkdtemp(prefix="enter_frames.book.")
    rows = {}
    worker = {}
    engine = {}
    writes = {}
    pages = 0
    try:
        c.run("file.new", title="Book", width=595.28, height=841.89, pages=1, facingPages=False)
        control_client.wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"])
        path = os.path.join(out, "book.txt")
        with open(path, "w") as f:
            f.write(book_text(args.repeats))
        c.run("file.place", path=path, autoflow=True)
        doc = c.run("document.inspect") or {}
        pages = sum(len(s.get("pages", [])) for s in doc.get("spreads", []))
        c("ui.focus")
        c.run("view.goToPage", page=args.page)
        control_client.after_control_input(c)
        control_client.act(c, "the type tool", "ui.key", key="T")
        rect = ui(c)["canvasRect"]
        control_client.act(c, "a click into the page's text", "ui.click", x=(rect[0] + rect[2]) / 2,
                           y=rect[1] + (rect[3] - rect[1]) * 0.45)
        control_client.wait_for("the caret in the story",
                                lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("text"))
        time.sleep(1)
        rows["idle"] = [action_frames.slowest_frame(c, args.poll)]

        def act(name, method, **params):
            # Whether the action's patch was left to the worker, by the answer right after it (page work
            # still out), and whether its own frame drew nothing of it meanwhile (no patch drawn since).
            patches = (ui(c).get("perf") or {}).get("patches", 0)
            r = c(method, **params)
            control_client.check(r.get("ok"), f"{name}: {r}")
            perf = ui(c).get("perf") or {}
            if perf.get("pageWork"):
                late = worker.setdefault(name, [0, 0])
                late[0] += 1
                late[1] += perf.get("patches", 0) == patches
            rows.setdefault(name, []).append(action_frames.slowest_frame(c, args.poll))
            # The engine's side of a keystroke, as the program timed the command it ran (none from a
            # program that does not report it).
            if name != "Ctrl+Z of an Enter" and isinstance(perf.get("keystrokeMs"), (int, float)):
                engine.setdefault(name, []).append(perf["keystrokeMs"])

        for _ in range(args.enters):
            act("Enter", "ui.key", key="enter")
        if args.shot:
            time.sleep(1)
            control_client.check(c("ui.screenshot", path=args.shot).get("ok"), "the screenshot")
        for _ in range(min(5, args.enters)):
            act("Ctrl+Z of an Enter", "ui.key", key="z", ctrl=True)
        for _ in range(5):
            act("typing a character", "ui.text", text="x")
        for _ in range(5):
            act("Enter before a join", "ui.key", key="enter")
            act("Backspace joining", "ui.key", key="backspace")
        for i in range(args.keys):
            act("every key", "ui.text", text="abcdefgh "[i % 9])
        writes = ui(c).get("perf") or {}
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
        shutil.rmtree(out, ignore_errors=True)
    print(f"the book text {args.repeats} times over, {pages} pages, the caret on page {args.page}; "
          f"the slowest interface pass after each action (ms):")
    for name, values in rows.items():
        s = sorted(values)
        over = sum(1 for v in s if v > action_frames.AIM_MS)
        print(f"  {name:<22} median {s[len(s) // 2]:7.2f}  slowest {s[-1]:7.2f}  of {len(s)}, {over} over {action_frames.AIM_MS:.0f} ms")
    if engine:
        print("the engine's side of each keystroke (perf.keystrokeMs, the command's wall-clock time, ms):")
        for name, values in engine.items():
            s = sorted(values)
            print(f"  {name:<22} median {s[len(s) // 2]:7.3f}  slowest {s[-1]:7.3f}  of {len(s)}")
        print(f"  keystrokes written in place {writes.get('keystrokesInPlace')}, copied {writes.get('keystrokesCopied')}"
              f" (the last copy: {writes.get('lastCopyBecause')!r})")
    for name, (late, blank) in worker.items():
        print(f"  {name:<22} {late} left to the render worker, {blank} of them with nothing drawn in their own frame")
    return action_frames.summary(max(max(v) for name, v in rows.items() if name != "idle"))


if __name__ == "__main__":
    sys.exit(main())
