#!/usr/bin/env python3
"""The tool bar as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox managing its window: clicks, a held press and a right click with xdotool, the
window resized by the window manager, ui.inspect read back over the control channel.

Usage: toolbar_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A click on the Type Tool makes it the current tool; a press held 0.4 s on the pen group opens its
flyout (its picture against the reviewed one) and a click on a row chooses that tool; a right click on
the Line Tool opens nothing; a window too short for one column gets two (its picture against the
reviewed one), with the toggle inert, and
one again once it is tall enough; the toggle asks for two columns and back.
"""
import os
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of the one-column bar's buttons (the window is at 1 pixel a point), below the
# application bar's 43 points: the column's centre, and each row 25 points below the one above it.
BAR = 43
COLUMN = 20
TOGGLE = (20, BAR + 12)
TYPE = (COLUMN, BAR + 167)
LINE = (COLUMN, BAR + 192)
PEN = (COLUMN, BAR + 217)
# The pen group's flyout: rows of 24 points beside the button, the second one Add Anchor Point.
ADD_ANCHOR_ROW = (120, BAR + 248)
# A place on the canvas away from the page, where the pointer rests while pictures are taken.
REST = (1300, 450)


class Window(control_client.XWindow):
    def click(self, at, button=1):
        """A click at a window point, and the frames it changes (as XWindow.click, with any button)."""
        self.move(at)
        control_client.press_gap()
        self.xdotool("click", str(button))
        control_client.after_input(self.c, 3)

    def inspect(self):
        return self.c("ui.inspect").get("result", {})

    def bar_width(self):
        """The tool bar's width as the canvas sees it: the canvas starts 15 points right of it."""
        rect = self.inspect().get("canvasRect") or [None]
        return rect[0] - 15 if rect[0] is not None else None

    def matches(self, name):
        """The window's picture (ImageMagick's import of it) against the reviewed one."""
        def take(shot):
            # In the form matches_reviewed reads itself, leaving only a picture that differs to compare.
            return "" if control_client.import_window(self.wid, shot) else "import failed"
        return control_client.matches_reviewed(take, os.path.join(OUT, name + ".png"),
                                               os.path.join(REVIEWED, name + ".png"), tries=40)


def scenario(c):
    c.run("file.new", title="Tools", width=595.28, height=841.89, pages=1, facingPages=False)
    w = Window(c)
    wait_for("one column of 40 points at the start", lambda: w.bar_width() == 40)

    w.click(TYPE)
    wait_for("a click on the Type Tool makes it current", lambda: w.inspect().get("tool") == "type")

    # A press held 0.4 s on the pen group opens its flyout and chooses nothing. The window measures
    # the hold from the frame that saw the press: on a machine loaded by other tests that frame
    # may come late enough to make the hold look shorter than 0.35 s, which a click is; the
    # gesture is then tried again, from the Type Tool.
    for attempt in range(3):
        w.move(PEN)
        w.inspect()  # the window has seen the pointer arrive and waits for input
        w.xdotool("mousedown", "1")
        # xdotool returns once the X server has the press, and a frame answers the control
        # channel after reading the window's events: when inspect answers, the window has seen
        # the press, so the hold is timed from there (longer on each try, as a slower hand's).
        w.inspect()
        time.sleep(0.4 + 0.4 * attempt)
        w.xdotool("mouseup", "1")
        control_client.after_input(w.c, 3)  # the release and the frames it changes
        if w.inspect().get("tool") == "type":
            break
        print(f"the held press was taken as a click (attempt {attempt + 1})", file=sys.stderr)
        c.run("tool.select", tool="type")
    w.move(REST)
    w.matches("toolbar-pen-flyout")
    check(w.inspect().get("tool") == "type", "the held press chose a tool")
    w.click(ADD_ANCHOR_ROW)
    wait_for("a click on the flyout's second row chooses Add Anchor Point",
             lambda: w.inspect().get("tool") == "addAnchor")

    # The flyout closed with the choice, and the pen group shows the tool chosen; a right click on
    # the Line Tool, a group of one, opens nothing and leaves the picture as it was.
    w.move(REST)
    w.matches("toolbar-add-anchor")
    w.click(LINE, button=3)
    w.move(REST)
    w.matches("toolbar-add-anchor")
    check(w.inspect().get("tool") == "addAnchor", "a right click chose a tool")

    # Too short for one column (it needs 668 points and 2 more): two, forced, the toggle inert.
    w.xdotool("windowsize", w.wid, "1440", "640")
    wait_for("a window 640 points high forces two columns", lambda: w.bar_width() == 68)
    w.move(REST)
    w.matches("toolbar-two-columns")
    w.click(TOGGLE)
    ui = w.inspect().get("ui", {})
    check(ui.get("toolsDoubleColumn") is False, f"the disabled toggle changed the choice: {ui.get('toolsDoubleColumn')}")
    check(w.bar_width() == 68, "two columns while one does not fit")
    w.xdotool("windowsize", w.wid, "1440", "900")
    wait_for("a window 900 points high gets one column again", lambda: w.bar_width() == 40)

    # The toggle asks for two columns, and for one again.
    w.click(TOGGLE)
    wait_for("the toggle asks for two columns", lambda: w.inspect().get("ui", {}).get("toolsDoubleColumn") is True)
    wait_for("two columns as asked", lambda: w.bar_width() == 68)
    w.click((34, BAR + 12))
    wait_for("the toggle, in the middle of the wider bar, asks for one column",
             lambda: w.inspect().get("ui", {}).get("toolsDoubleColumn") is False and w.bar_width() == 40)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
