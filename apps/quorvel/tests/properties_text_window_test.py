#!/usr/bin/env python3
"""The Properties panel's text sections as a new user meets them, in the real program under a virtual X
server (run inside xvfb-run) with openbox: clicks and typing with xdotool into the panel of the dock,
the text's attributes read back over the control channel.

Usage: properties_text_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A text frame's text is selected. The second alignment button centres the paragraph; the bulleted list
toggle makes it a bulleted list; a swatch picked from the text fill chip's menu becomes the text's
fill; 18 typed into the Character section's size field sets the text's size (all as
"type.selectionAttrs" then reports; document.inspect still counts the one page). The panel showing
what was set is held against a reviewed picture.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the dock's panel body begins 8 points inside the dock, which
# is 310 wide at the window's right edge; the text layout's rows lie at these heights.
BODY = 1440 - 310 + 8
FILL_CHIP = (BODY + 16, 312)
# The swatch menu's rows under the fill chip, 22 apart: the fifth is C=100 M=0 Y=0 K=0.
SWATCH_ROW = lambda i: (BODY + 90, 339 + 22 * i)  # noqa: E731
SIZE_FIELD = (BODY + 60, 462)
ALIGN_CENTER = (BODY + 47, 604)
BULLETS = (BODY + 15, 700)
REST = (700, 820)


def attrs(c):
    return c.run("type.selectionAttrs") or {}


def scenario(c):
    c.run("file.new", title="Text sections", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Sample text", caret=True)
    c.run("edit.selectAll")
    w = control_client.XWindow(c)
    w.move(REST)

    # Clicks first: the window has the keyboard's focus by the time the size is typed.
    w.click(ALIGN_CENTER)
    wait_for("the second alignment button centres the paragraph",
             lambda: attrs(c).get("para", {}).get("align") == "center")
    w.click(BULLETS)
    wait_for("the bulleted list toggle makes a bulleted list",
             lambda: attrs(c).get("para", {}).get("listType") == "bullets")
    w.click(FILL_CHIP)
    w.click(SWATCH_ROW(4))
    wait_for("C=100 M=0 Y=0 K=0 picked from the fill chip's menu is the text's fill",
             lambda: attrs(c).get("char", {}).get("fill") == "C=100 M=0 Y=0 K=0")
    w.type_into(SIZE_FIELD, "18")
    wait_for("18 typed into the size field sets the text's size",
             lambda: attrs(c).get("char", {}).get("size") == 18.0)
    check((c.run("document.inspect") or {}).get("pageCount") == 1, "the text sections changed the pages")

    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "properties-text-sections")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
