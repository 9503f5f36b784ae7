#!/usr/bin/env python3
"""A docked panel dragged out over the canvas and dropped, in the real program under a virtual X server
(run inside xvfb-run) with openbox, the drag given through the X server (xdotool) and read back over
the control channel (ui.widgets).

Usage: float_drop_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The Pages tab of the dock, dragged to the middle of the canvas and let go there, floats where it was
dropped: its tab stays under the pointer, and its window is no taller than a panel's floating size
rather than the dock's whole height pushed to the top (a reviewed picture).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
DROP = (520, 300)
TALLEST = 420  # a floated panel's greatest height


def pages_tab(c):
    return [w for w in control_client.widgets(c) if w.get("role") == "tab" and w.get("label") == "Pages"]


def scenario(c):
    c.run("file.new", title="Float", width=612, height=792, pages=1, facingPages=False)
    w = control_client.XWindow(c)
    control_client.widgets(c)  # turns the record on
    tab = control_client.widget(c, "the dock's Pages tab", "tab", "Pages")
    if not tab:
        return 1
    w.drag(control_client.centre(tab), DROP, 10)

    moved = wait_for("the Pages tab away from the dock", lambda: (lambda t: t if t and t[0]["rect"][0] < 1000 else None)(pages_tab(c)))
    if moved:
        x, y, width, height = moved[0]["rect"]
        check(abs(x + width / 2 - DROP[0]) < width and abs(y + height / 2 - DROP[1]) < height,
              f"the floated panel's tab under the drop point {DROP}: {moved[0]['rect']}")
    # The window reaches from its tab no further down than a panel's floating height.
    window = [r for r in control_client.widgets(c) if r.get("label") == "Resize panel window"]
    if window and moved:
        bottom = window[0]["rect"][1] + window[0]["rect"][3]
        check(bottom - moved[0]["rect"][1] <= TALLEST + 2, f"the floated window's height: {window[0]['rect']}")
    w.move((300, 800))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "float-drop")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
