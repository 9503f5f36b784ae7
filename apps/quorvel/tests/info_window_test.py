#!/usr/bin/env python3
"""The Info panel as a person reads it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: info_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On a one-page document in inches, a click on a frame 1 in from the page's left edge and 0.5 in from its
top, 2 by 1 in, selects it and the Info panel shows X: 1 in, Y: 0.5 in, W: 2 in and H: 1 in with its
fill and stroke (held against the reviewed picture); a click on the pasteboard leaves nothing selected
and the panel counts the document's pages, stories and items instead. The render time under them
changes from run to run, so its line is covered in both pictures.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

REST = (700, 850)
# The Info panel's render-time line in a 1440 by 900 window, under the three lines of a selection and
# under the one line of the document's counts.
RENDER_UNDER_SELECTION = (1130, 121, 1440, 137)
RENDER_UNDER_COUNTS = (1130, 91, 1440, 107)


def selected(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("items", [])


def click(c, what, at):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1])


def matches(c, name, render_line):
    """The window against the reviewed picture with the render-time line covered in both."""
    def take(shot):
        r = c("ui.screenshot", path=shot)
        if not r.get("ok"):
            return str(r)
        x0, y0, x1, y1 = render_line
        subprocess.run(["convert", shot, "-fill", "black", "-draw", f"rectangle {x0},{y0} {x1},{y1}", shot],
                       check=True)
        return ""
    return control_client.matches_reviewed(take, os.path.join(OUT, name + ".png"),
                                           os.path.join(REVIEWED, name + ".png"))


def scenario(c):
    c.run("file.new", title="Info", width=612, height=792, pages=1, facingPages=False)
    c.run("document.preferences", horizontalUnits="inches")
    made = c.run("frame.create", rect=[72, 36, 216, 108]) or {}
    c.run("frame.create", rect=[300, 400, 400, 500], content="text", text="A story.")
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="info")
    to_window = control_client.page_points(c, 612)
    if to_window is None:
        return 1
    click(c, "the frame", to_window(144, 72))
    wait_for("the frame selected", lambda: selected(c) == [made.get("id")])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    matches(c, "info-selection", RENDER_UNDER_SELECTION)

    click(c, "the pasteboard", REST)
    wait_for("nothing selected", lambda: selected(c) == [])
    matches(c, "info-document", RENDER_UNDER_COUNTS)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
