#!/usr/bin/env python3
"""The Attributes panel as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: attributes_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The Attributes panel is shown in the dock; two frames are selected on the canvas, one click and a
Shift-click. A click on Nonprinting makes both nonprinting in one undo step (held against the reviewed
picture, the box ticked) and a click on Overprint Fill gives both an overprinted fill; a second click
on Nonprinting takes it off both again. With nothing selected the panel asks for an object.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

REST = (700, 850)
# Window points of a 1440 by 900 window with the Attributes panel in the dock: Overprint Fill and
# Nonprinting, the left column's boxes of the first and second rows.
OVERPRINT_FILL = (1150, 84)
NONPRINTING = (1150, 112)


def flags(c, ids):
    """The output attributes that are on, for each of IDS in order, from document.inspect."""
    items = control_client.top_items(c)
    keys = ("nonprinting", "overprintFill", "overprintStroke", "overprintGap")
    return [sorted(k for k in keys if items.get(i, {}).get(k)) for i in ids]


def scenario(c):
    frames = control_client.two_frames_selected(c, "Attributes", "attributes")
    if frames is None:
        return 1
    a, b = frames

    click(c, "Nonprinting", NONPRINTING)
    wait_for("both frames nonprinting", lambda: flags(c, [a, b]) == [["nonprinting"], ["nonprinting"]])
    labels = control_client.undo_labels(c)
    check(labels[-1:] == ["Attributes"], f"one undo step: {labels}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "attributes")

    click(c, "Overprint Fill", OVERPRINT_FILL)
    wait_for("both fills overprinted",
             lambda: flags(c, [a, b]) == [["nonprinting", "overprintFill"], ["nonprinting", "overprintFill"]])
    click(c, "Nonprinting again", NONPRINTING)
    wait_for("both printing again", lambda: flags(c, [a, b]) == [["overprintFill"], ["overprintFill"]])


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
