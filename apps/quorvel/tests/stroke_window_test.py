#!/usr/bin/env python3
"""A frame's stroke as a person sets it in the Stroke panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.text and ui.key over the
control channel.

Usage: stroke_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A new graphic frame has no stroke. [Black] from the colour picker and 3 typed into Weight give it a
3-point black stroke; Round from the cap buttons, Triangle from the end arrowhead list and Dashed from
the Type list are in the saved document, each its own undo step. The panel then is held against the
reviewed picture.
"""
import functools
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
# A click that returns once the frames after it have run.
click = functools.partial(control_client.move_and_click, settle=True)
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Stroke panel in the dock: its fields, buttons and
# drop-downs, the rows of the lists they open, and a place on the pasteboard.
WEIGHT = (1225, 91)
CAP_ROUND = (1243, 118)
COLOR = (1204, 330)
BLACK_ROW = (1240, 423)  # the fourth row of the swatch list
END = (1254, 280)
TRIANGLE_ROW = (1280, 379)  # the fourth row of the arrowhead list
TYPE = (1254, 226)
DASHED_ROW = (1215, 277)  # the second row of the Type list
REST = (700, 850)


def saved_stroke(c, fid):
    """The stroke of item FID in the document saved."""
    return control_client.saved_item(c, os.path.join(OUT, "stroke.quorvel"), fid).get("stroke") or {}


def scenario(c):
    fid = control_client.rectangle_in_panel(c, "Stroke", "stroke", content="graphic")
    stroke = lambda: control_client.item_of(c, fid).get("stroke") or {}  # noqa: E731

    click(c, "the colour picker", COLOR)
    click(c, "[Black]", BLACK_ROW)
    wait_for("a black stroke", lambda: stroke().get("swatch") == "[Black]")

    click(c, "the weight field", WEIGHT)
    act(c, "a weight typed", "ui.text", text="3")
    act(c, "Enter", "ui.key", key="Enter")
    wait_for("a stroke of 3 points", lambda: stroke().get("weight") == 3.0)

    click(c, "the cap's Round", CAP_ROUND)
    click(c, "the end arrowhead list", END)
    click(c, "Triangle", TRIANGLE_ROW)
    click(c, "the Type list", TYPE)
    click(c, "Dashed", DASHED_ROW)
    want = {"cap": "round", "end": "triangle", "kind": "dashed"}
    wait_for("round caps, a triangle at the end and dashes in the saved document",
             lambda: (lambda s: {"cap": s.get("cap"), "end": s.get("end"),
                                 "kind": (s.get("type") or {}).get("kind")})(saved_stroke(c, fid)) == want)
    labels = control_client.undo_labels(c)
    check(labels[-5:] == ["Stroke"] * 5, f"one undo step a change: {labels}")

    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "stroke-panel")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
