#!/usr/bin/env python3
"""The older panel arrangement as a person meets it at first start, in the real program under a
virtual X server (run inside xvfb-run) with openbox, driven over the control channel: with no layout
stored the dock column and the icon column are drawn (reviewed); a click on the Swatches icon opens
its fly-out (reviewed) and a second click closes it; the fly-out's float button stores a layout with
Swatches in a floating window at (858, 150), and the docking surface takes over.

Usage: older_dock_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

# Window points of a 1440 by 900 window: the fly-out 262 points left of the icon column
# (control_client.older_icon gives the column's icons).
ICONS_LEFT = control_client.OLDER_ICONS_LEFT
FLYOUT_LEFT = ICONS_LEFT - 262
icon = control_client.older_icon


def state(c):
    return c("ui.inspect").get("result", {}).get("ui", {})


def main():
    wm, app, c = control_client.start_in_window(BIN, OUT)
    control_client.pace_with(c)
    try:
        c.run("file.new", title="Older dock", width=595.28, height=841.89, pages=1, facingPages=False)
        wait_for("the canvas is drawn", lambda: c("ui.inspect").get("result", {}).get("canvasRect"))
        check(state(c).get("docking") is None, "a layout stored at first start")
        rect = c("ui.inspect").get("result", {}).get("canvasRect", [0, 0, 0, 0])
        check(abs(rect[0] + rect[2] - ICONS_LEFT) < 0.5, f"the canvas does not end at the icon column: {rect}")
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "older-dock-first-start")

        # The Swatches icon (the second) opens its fly-out; no layout is stored.
        swatches = icon(1)
        act(c, "a click on the Swatches icon", "ui.click", x=swatches[0], y=swatches[1])
        wait_for("the fly-out opens", lambda: state(c).get("openPanel") == "swatches")
        check(state(c).get("docking") is None, "opening the fly-out stored a layout")
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "older-dock-flyout")
        act(c, "a second click on the Swatches icon", "ui.click", x=swatches[0], y=swatches[1])
        wait_for("the fly-out closes", lambda: state(c).get("openPanel") is None)

        # Open again and float it with the fly-out's float button.
        act(c, "a click on the Swatches icon", "ui.click", x=swatches[0], y=swatches[1])
        wait_for("the fly-out opens again", lambda: state(c).get("openPanel") == "swatches")
        act(c, "the fly-out's float button", "ui.click", x=FLYOUT_LEFT + 256 - 44 + 9, y=120 + 4 + 9)
        wait_for("floating stores a layout", lambda: state(c).get("docking") is not None)
        s = state(c)
        check(s.get("floating") == [["swatches", [858.0, 150.0]]], f"the floating window: {s.get('floating')}")
        check(s.get("openPanel") is None, f"the fly-out stayed: {s.get('openPanel')}")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    return len(control_client.FAILURES)


if __name__ == "__main__":
    sys.exit(main())
