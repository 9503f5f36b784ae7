#!/usr/bin/env python3
"""Colouring a rectangle in the Color panel as a person does it, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.drag, ui.text and ui.key
over the control channel.

Usage: color_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A cyan rectangle shows in CMYK (a print document; held against the reviewed picture). A drag on the
M bar to three quarters of its width gives it an unnamed colour of about 75 % magenta, once, on the
release. In RGB mode 128 typed into R and Enter give it R 128; Add to Swatches lists that colour (its
undo step). With the Stroke chip in front a click on the top edge of the ramp strokes it white.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Color panel in the dock, whose body starts at
# (1142, 78): the header's chips, the mode drop-down and the third entry of its list; the M bar
# under the tint slider of a listed swatch (the bars run from x 1160 for 211 points); for an unnamed
# colour, which has no tint row, the first channel row's number field and, in RGB mode, Add to
# Swatches; the top edge of the ramp under the message of a stroke of [None]; a place on the pasteboard.
STROKE = (1183, 89)
MODE = (1303, 89)
MODE_RGB = (1295, 163)
BAR_X, M_BAR_Y = 1160, 176
R_FIELD = (1401, 122)
ADD = (1170, 253)
RAMP_TOP = (1300, 127)
REST = (700, 850)


def fill_of(c, fid):
    return control_client.item_of(c, fid).get("fill")


def stroke_of(c, fid):
    return (control_client.item_of(c, fid).get("stroke") or {}).get("swatch")


def scenario(c):
    fid = control_client.rectangle_in_panel(c, "Color", "color", swatch="C=100 M=0 Y=0 K=0")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "color")

    # The M bar dragged to three quarters: one unnamed colour, C and Y and K as they were.
    steps = len(control_client.undo_labels(c))
    act(c, "a drag along the M bar", "ui.drag", x=BAR_X + 5, y=M_BAR_Y, toX=BAR_X + 158, toY=M_BAR_Y, steps=10)
    control_client.after_control_input(c)
    wait_for("the rectangle's new colour", lambda: fill_of(c, fid) == "C=100 M=75 Y=0 K=0")
    labels = control_client.undo_labels(c)
    check(labels[steps:] == ["Apply Color"], f"one step for the drag: {labels[steps:]}")

    # RGB mode, 128 typed into R.
    click(c, "the colour mode", MODE)
    click(c, "RGB in its list", MODE_RGB)
    click(c, "the R field", R_FIELD)
    act(c, "128 typed", "ui.text", text="128")
    act(c, "Enter", "ui.key", key="Enter")
    control_client.after_control_input(c)
    wait_for("R 128", lambda: (fill_of(c, fid) or "").startswith("R=128 "))
    click(c, "Add to Swatches", ADD)
    wait_for("Add to Swatches listed the colour",
             lambda: control_client.undo_labels(c)[-1:] == ["Add to Swatches"])

    # The stroke in front: the ramp's top edge strokes the rectangle white.
    click(c, "the Stroke chip", STROKE)
    click(c, "the top edge of the ramp", RAMP_TOP)
    wait_for("a white stroke", lambda: stroke_of(c, fid) == "R=255 G=255 B=255")
    check(fill_of(c, fid).startswith("R=128 "), f"the fill stays: {fill_of(c, fid)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
