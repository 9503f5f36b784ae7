#!/usr/bin/env python3
"""The window chrome in the real program under a virtual X server (run inside xvfb-run) with openbox:
the start screen in the five brightnesses and in Arabic against reviewed pictures (compare -fuzz 2%);
"app.links" over the control channel; "Get support" clicked with xdotool reaches a stand-in xdg-open
first on PATH with the support address as its one argument; the Letter card opens a document and its
tab strip; the tab's "×" after an edit asks about the unsaved changes.

Usage: chrome_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
xdo = control_client.xdo


def stand_in_opener(folder):
    os.makedirs(folder)
    path = os.path.join(folder, "xdg-open")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s|%s\\n" "$#" "$1" >> {OUT}/xdg-open.log\n')
    os.chmod(path, 0o755)


def find_colour(shot, colour, below=0, run=12):
    """The first pixel (x, y) at or below row BELOW that starts a row of RUN pixels of exactly the colour
    ("#RRGGBB"), scanning rows top down: a filled shape, not a text's edge."""
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = control_client.rgb_of(shot)
    want = bytes.fromhex(colour.lstrip("#")) * run
    for y in range(below, height):
        at = raw.find(want, y * width * 3, (y + 1) * width * 3)
        while at >= 0 and (at - y * width * 3) % 3:
            at = raw.find(want, at + 1, (y + 1) * width * 3)
        if at >= 0:
            return (at - y * width * 3) // 3, y
    return None


def scenario(c):
    links = c.run("app.links") or {}
    check(sorted(links) == ["appPage", "discord", "github", "issues", "website"], f"the five links: {links}")
    check(all(v.startswith("https://") for v in links.values()), f"web addresses: {links}")

    # The start screen in every brightness, then in Arabic, the pointer on the empty backdrop.
    control_client.XWindow(c).move((600, 820))
    for brightness in ("dark", "mediumDark", "mediumLight", "light", "highContrast"):
        c.run("window.brightness", brightness=brightness)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, f"start-{brightness}")
    c.run("window.brightness", brightness="mediumDark")
    c.run("app.language", lang="ar")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "start-ar")
    c.run("app.language", lang="")

    win = control_client.XWindow(c)
    win.move((600, 820))
    shot = os.path.join(OUT, "find.png")
    # "Get support": the large chat-coloured button on the start screen (the bar's small one lies
    # above row 60), looked for in the window's pictures until the start screen in English shows it.
    support = wait_for("the Get support button is on the start screen", lambda: c(
        "ui.screenshot", path=shot).get("ok") and find_colour(shot, "#5866F2", below=60))
    if support:
        win.move((support[0] + 20, support[1] + 19))
        xdo("click", "1")
        log = os.path.join(OUT, "xdg-open.log")
        # The stand-in's shell makes its log before it writes the line: wait for the line. A second
        # start for the click would come in the frames after it, before an address opened later
        # (Help's website): once that one's line is there, the log holds all the click started.
        wait_for("xdg-open was started", lambda: os.path.exists(log) and open(log).read().endswith("\n"))
        r = c("ui.menu.invoke", command="help.website")
        check(r.get("ok"), f"help.website: {r}")
        website = "1|" + links.get("website", "")
        wait_for("the website opened after it", lambda: open(log).read().endswith(website + "\n"))
        lines = open(log).read().splitlines() if os.path.exists(log) else []
        check(lines == ["1|" + links.get("discord", ""), website], f"one argument, the support address, once: {lines}")

    # The Letter card, the first page preview on the screen, opens a document with its tab strip.
    paper = find_colour(shot, "#F5F5F5", below=60)
    check(paper is not None, "the Letter card's preview")
    if paper:
        win.move((paper[0] + 20, paper[1] + 20))
        xdo("click", "1")
        wait_for("the Letter card opens a document",
                 lambda: [d.get("title") for d in c("ui.inspect").get("result", {}).get("documents", [])] == ["Untitled-1"])
        # The canvas records its rectangle when it draws, a frame or more after the document opens.
        def canvas_rect():
            return c("ui.inspect").get("result", {}).get("canvasRect") or [0, 0, 0, 0]
        wait_for("the canvas drawn", lambda: canvas_rect()[3] > 0, seconds=10)
        canvas = canvas_rect()
        check(canvas[1] >= 43 + 28, f"the canvas under the application bar and the tab strip: {canvas}")
        c.run("frame.create", rect=[36, 36, 200, 200])
        # The tab's "×", 18 points into the strip at the tool bar's right edge.
        win.move((40 + 18, 43 + 14))
        xdo("click", "1")
        wait_for("× asks about the unsaved changes",
                 lambda: (c("ui.inspect").get("result", {}).get("dialog") or {}).get("id") == "closeDocument")


def main():
    config = control_client.fresh_run(OUT)
    stand_ins = os.path.join(OUT, "bin")
    stand_in_opener(stand_ins)
    return control_client.run_in_window(scenario, BIN, OUT, env=control_client.program_env(config, stand_ins))


sys.exit(main())
