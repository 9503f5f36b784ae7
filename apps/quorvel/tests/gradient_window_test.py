#!/usr/bin/env python3
"""Giving a rectangle a gradient in the Gradient panel as a person does it, in the real program under
a virtual X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.drag and ui.text
over the control channel; the gradient read back from the saved file.

Usage: gradient_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A rectangle filled with a colour: Apply Gradient gives it the white to black gradient (held against
the reviewed picture). A click in the marker strip at the middle adds a grey stop there, 25 typed into
Location moves it to 25 %, a drag of its marker far below the ramp takes it off again, and Reverse
runs the gradient from black to white.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Gradient panel in the dock, whose body starts at
# (1142, 78): Apply Gradient under its message; with a gradient, Reverse in the type row, the Location
# field, and the stop ramp's bar from x 1148 for 228 points with the marker strip at y 162.
APPLY = (1176, 103)
REVERSE = (1297, 88)
LOCATION = (1209, 113)
BAR_X, BAR_W, MARKERS_Y = 1148, 228, 162
REST = (700, 850)


def stops(c, fid):
    """The stops of the rectangle's fill as the saved file holds them: (location %, #rrggbb) pairs."""
    doc = control_client.saved_document(c, os.path.join(OUT, "gradient.quorvel"))
    fill = control_client.item_of(c, fid).get("fill")
    for s in doc.get("swatches", []):
        g = (s.get("value") or {}).get("gradient")
        if s.get("name") == fill and g:
            out = []
            for st in g.get("stops", []):
                col = st.get("color") or {}
                rgb = [round(col.get(k, 0) * 255) for k in ("r", "g", "b")]
                out.append((round(st.get("offset", 0) * 100), "#%02x%02x%02x" % tuple(rgb)))
            return out
    return None


def scenario(c):
    fid = control_client.rectangle_in_panel(c, "Gradient", "gradient", swatch="C=100 M=0 Y=0 K=0")
    control_client.after_input(c, 3)

    click(c, "Apply Gradient", APPLY)
    wait_for("the default gradient", lambda: stops(c, fid) == [(0, "#ffffff"), (100, "#000000")])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "gradient")

    click(c, "the middle of the marker strip", (BAR_X + BAR_W // 2, MARKERS_Y))
    wait_for("a grey stop in the middle", lambda: [s[0] for s in stops(c, fid) or []] == [0, 50, 100])
    middle = stops(c, fid)[1][1]
    check(middle in ("#808080", "#7f7f7f"), f"the stop takes the gradient's colour there: {middle}")

    click(c, "the Location field", LOCATION)
    act(c, "25 typed", "ui.text", text="25")
    act(c, "Enter", "ui.key", key="Enter")
    control_client.after_control_input(c)
    wait_for("the new stop at 25 %", lambda: [s[0] for s in stops(c, fid) or []] == [0, 25, 100])

    at = BAR_X + BAR_W // 4
    act(c, "the stop dragged far below the ramp", "ui.drag", x=at, y=MARKERS_Y, toX=at, toY=MARKERS_Y + 70,
        steps=10)
    control_client.after_control_input(c)
    wait_for("the stop taken off", lambda: stops(c, fid) == [(0, "#ffffff"), (100, "#000000")])

    click(c, "Reverse", REVERSE)
    wait_for("black to white", lambda: stops(c, fid) == [(0, "#000000"), (100, "#ffffff")])


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
