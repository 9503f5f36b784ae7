#!/usr/bin/env python3
"""The Swatches panel as a new user meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox: clicks and typing with xdotool into the panel of the dock, the document read
back over the control channel.

Usage: swatches_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A rectangle is selected: a click on a swatch row makes it the rectangle's fill (document.inspect).
Text is selected and the proxy clicked: the same row becomes the text's stroke. 50 typed into Tint
gives the text's stroke a tint of 0.5. New Swatch appends "C=0 M=50 Y=100 K=0" at the end of the
swatch list. The panel in English and in Arabic is held against the reviewed pictures.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window: the dock's panel body begins 8 points inside
# the dock, which is 310 wide at the window's right edge. In the Swatches panel the header row's middle
# lies at y 98 (the proxy at its left, the Tint field after the two formatting buttons), the swatch
# rows are 22 high with the first one's middle at y 127, and the footer's buttons follow the list.
BODY = 1440 - 310 + 8
PROXY = (BODY + 15, 98)
TINT = (BODY + 140, 97)
ROW = lambda i: (BODY + 120, 127 + 22 * i)  # noqa: E731
NEW_SWATCH = (BODY + 39, 422)  # under the thirteen rows of a new document
REST = (700, 820)


def char_attrs(c):
    a = c.run("type.selectionAttrs") or {}
    return a.get("char", {})


def scenario(c):
    c.run("file.new", title="Swatches", width=612, height=792, pages=1, facingPages=False)
    c.run("window.panel.activate", panel="swatches")
    fid = (c.run("frame.create", rect=[100, 100, 300, 250]) or {}).get("id")
    c.run("selection.set", ids=[fid])
    w = control_client.XWindow(c)
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "swatches")

    # Row 4 of the list is the first process colour, "C=100 M=0 Y=0 K=0".
    cyan = ROW(4)
    w.click(cyan)
    wait_for("a click on C=100 M=0 Y=0 K=0 makes it the rectangle's fill",
             lambda: control_client.item_of(c, fid).get("fill") == "C=100 M=0 Y=0 K=0")

    # Selected text, the proxy clicked: the same row strokes the text.
    made = c.run("frame.create", rect=[100, 400, 400, 600], content="text", text="Swatches") or {}
    c.run("text.select", story=made.get("story"), anchor=0, focus=8)
    w.move(REST)
    control_client.after_input(c, 3)  # the panel shows the selection as it is now
    w.click(PROXY)
    w.click(cyan)
    wait_for("after a proxy click the row sets the stroke of the selected text",
             lambda: char_attrs(c).get("stroke") == "C=100 M=0 Y=0 K=0")

    # Tint 50 goes to the attribute in front: the text's stroke.
    w.type_into(TINT, "50")
    wait_for("Tint 50 gives the text's stroke a tint of 0.5",
             lambda: char_attrs(c).get("strokeTint") == 0.5)

    # New Swatch: "C=0 M=50 Y=100 K=0" at the end of the list.
    c.run("edit.deselectAll")
    w.move(REST)
    control_client.after_input(c, 3)  # the panel shows the selection as it is now
    w.click(NEW_SWATCH)
    wait_for("New Swatch adds C=0 M=50 Y=100 K=0 at the end",
             lambda: ((c.run("document.inspect") or {}).get("swatches") or [""])[-1] == "C=0 M=50 Y=100 K=0")

    c.run("app.language", lang="ar")
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "swatches-ar")
    c.run("app.language", lang="")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
