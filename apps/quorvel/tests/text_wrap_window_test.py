#!/usr/bin/env python3
"""A frame's text wrap as a person sets it, in the Text Wrap panel and in the Properties panel's Text
Wrap section, in the real program under a virtual X server (run inside xvfb-run) with openbox, driven
by ui.move, ui.click, ui.text and ui.key over the control channel.

Usage: text_wrap_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With a frame selected, Wrap Around Object Shape in the Text Wrap panel and 6 typed over the offset
field's 0 are in the saved document (an offset of 6 points on every side), and the field shows that
offset (held against the reviewed picture). Invert in the Properties panel's Text Wrap section then
inverts the wrap and keeps its mode.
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

# Window points of a 1440 by 900 window: the third mode button and the offset field of the Text Wrap
# panel in the dock, the Invert box of the Properties panel's Text Wrap section while one frame is
# selected, and a place on the pasteboard.
CONTOUR = (1219, 90)
OFFSET = (1197, 118)
INVERT = (1298, 620)
REST = (700, 850)


def sides(offsets):
    """The four offsets of a saved wrap, whatever their order."""
    if isinstance(offsets, dict):
        return sorted(offsets.values())
    return sorted(offsets) if isinstance(offsets, list) else offsets


def saved_wrap(c, fid):
    """The wrap of item FID in the document saved."""
    return control_client.saved_item(c, os.path.join(OUT, "wrap.quorvel"), fid).get("wrap") or {}


def scenario(c):
    fid = control_client.rectangle_in_panel(c, "Wrap", "textWrap", content="graphic")

    click(c, "Wrap Around Object Shape", CONTOUR)
    wait_for("the frame wraps around its shape", lambda: saved_wrap(c, fid).get("mode") == "contour")
    click(c, "the offset field", OFFSET)
    act(c, "an offset typed", "ui.text", text="6pt")
    act(c, "Enter", "ui.key", key="Enter")
    wait_for("an offset of 6 points on every side, around the shape still",
             lambda: (lambda w: w.get("mode") == "contour" and sides(w.get("offsets")) == [6.0] * 4)(saved_wrap(c, fid)))
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "text-wrap-panel")

    c.run("window.panel.activate", panel="properties")
    control_client.after_input(c)
    click(c, "Invert in the Properties panel", INVERT)
    wait_for("the wrap inverted, around the shape still",
             lambda: (lambda w: w.get("mode") == "contour" and w.get("invert") is True)(saved_wrap(c, fid)))
    labels = control_client.undo_labels(c)
    check(labels[-3:] == ["Text Wrap"] * 3, f"one undo step a change: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
