#!/usr/bin/env python3
"""A table edited as a person works with it in the Table panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.text and ui.key over the
control channel.

Usage: table_panel_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A 3 × 2 table in a text frame with the insertion point in its first cell. Insert Row adds a row below
it; 2 typed into Rows and Enter deletes the rows past the second; Center sets the cell's vertical
justification; Alternating Row Fills turns the fills on; Right to Left turns the table's direction.
The panel showing the table as it then is is held against the reviewed picture.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Table panel in the dock: Insert Row, the Rows field,
# Center, the Alternating Row Fills box and Right to Left; a place on the pasteboard.
INSERT_ROW = (1209, 423)
ROWS = (1226, 168)
CENTER = (1174, 301)
ALT_ROWS = (1148, 504)
RIGHT_TO_LEFT = (1252, 484)
REST = (700, 850)


def table(c):
    return c.run("table.get") or {}


def scenario(c):
    c.run("file.new", title="Table", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="", caret=True)
    made = c.run("table.insert", rows=3, cols=2) or {}
    check(made.get("table") is not None, f"the table is made: {made}")
    c.run("window.panel.activate", panel="table")
    control_client.after_input(c)

    click(c, "Insert Row", INSERT_ROW)
    wait_for("a row below the first", lambda: len(table(c).get("rows") or []) == 4)

    click(c, "the Rows field", ROWS)
    act(c, "2 typed", "ui.text", text="2")
    act(c, "Enter leaves the field", "ui.key", key="Enter")
    wait_for("two rows left", lambda: len(table(c).get("rows") or []) == 2)

    click(c, "Center", CENTER)
    wait_for("the cell centred", lambda: ((table(c).get("cells") or [{}])[0]).get("vj") == "center")
    click(c, "Alternating Row Fills", ALT_ROWS)
    wait_for("alternating fills on", lambda: ((table(c).get("options") or {}).get("altRows") or None) is not None)
    click(c, "Right to Left", RIGHT_TO_LEFT)
    wait_for("the table right to left", lambda: (table(c).get("options") or {}).get("direction") == "rightToLeft")

    sel = (c.run("document.inspect") or {}).get("selection") or {}
    check(((sel.get("text") or {}).get("cell") or {}).get("table") == made.get("table"),
          f"the insertion point stays in the table: {sel}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "table_panel")
    labels = control_client.undo_labels(c)
    check(len(labels) >= 5, f"an undo step for each change: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
