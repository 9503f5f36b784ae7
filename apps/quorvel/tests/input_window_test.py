#!/usr/bin/env python3
"""Input as a person gives it, drawn as a person sees it: the real program under a virtual X server (run
inside xvfb-run) with openbox, driven with xdotool through the X server; what the window shows is read
with ImageMagick's import of the window, without a request of the control channel in between (each
request runs a frame, which would hide a frame that never came).

Usage: input_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A press and release 10 ms apart on the start screen's "Open sample magazine" opens it. A click on the
dock's Pages tab and one on a rail icon are drawn with no further input (pictures held against reviewed
ones). Text typed at 40 ms a key into a frame the type tool drew is drawn whole with no further input,
and the story holds every character.
"""
import os
import subprocess
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Where a 1440 x 900 window shows them (the reviewed pictures show the window).
SAMPLE_BUTTON = (260, 181)
PAGES_TAB = (1220, 57)
RAIL_ICON = (1110, 91)


def xdotool(*args):
    subprocess.run(["timeout", "20", "xdotool", *map(str, args)], check=False)


def drawn_without_requests(name):
    """The window's picture as the X server holds it once it has settled (two in a row the same),
    taken without a control request, against the reviewed REVIEWED/NAME.png."""
    shot = os.path.join(OUT, name + ".png")
    check(control_client.settled_on_screen(shot) is not None, f"{name}: the window never settled")

    def take(path):
        return "" if control_client.on_screen(path) is not None else "no window picture"
    return control_client.matches_reviewed(take, shot, os.path.join(REVIEWED, name + ".png"))


def scenario(c):
    wid = control_client.activate_window()
    wait_for("the start screen", lambda: c("ui.inspect")["result"]["documents"] == [])
    control_client.after_input(c, 3)

    # A quick click: press and release 10 ms apart, within one frame.
    xdotool("mousemove", "--window", wid, *SAMPLE_BUTTON)
    control_client.after_input(c)
    xdotool("mousedown", "1", "sleep", "0.01", "mouseup", "1")
    wait_for("a 10 ms click opens the sample magazine", lambda: len(c("ui.inspect")["result"]["documents"]) == 1)
    control_client.after_input(c, 3)

    # Clicks on a tab and a rail icon, then no request at all until the window's picture settles.
    xdotool("mousemove", "--window", wid, *PAGES_TAB, "click", "1")
    drawn_without_requests("input-pages-tab")
    xdotool("mousemove", "--window", wid, *RAIL_ICON, "click", "1")
    drawn_without_requests("input-rail-icon")
    xdotool("key", "Escape")
    control_client.after_input(c, 3)

    # The type tool drags out a frame on a new page; typing at 40 ms a key, then no request until the
    # window's picture settles: every key drawn, none lost.
    _, _, at = control_client.letter_page(c, "Typing")
    if at is not None:
        c.run("tool.select", tool="type")
        x, y = at(100, 100)
        x2, y2 = at(400, 200)
        # The drag at a pace the frames keep up with (xdo waits on the frames): the typing is what
        # is timed here.
        control_client.pace_with(c)
        xdo = control_client.xdo
        xdo("mousemove", "--window", wid, x, y)
        xdo("mousedown", 1)
        for i in range(1, 5):
            xdo("mousemove", "--window", wid, x + (x2 - x) * i / 4, y + (y2 - y) * i / 4)
        xdo("mouseup", 1)
        made = wait_for("the drawn text frame", lambda: (c.run("document.inspect") or {}).get("stories"))
        control_client.after_input(c, 3)
    if at is not None and made:
        xdotool("type", "--delay", "40", "Hello, world at forty")
        drawn_without_requests("input-typed")
        stories = (c.run("document.inspect") or {}).get("stories", [])
        check([s["preview"] for s in stories] == ["Hello, world at forty"], f"the typed story: {stories}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
