#!/usr/bin/env python3
"""Merging table cells and filling one as a person does it, in the real program under a virtual X server
(run inside xvfb-run) with openbox, driven by ui.click, ui.drag and ui.text over the control channel.

Usage: table_merge_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A 3 × 3 table in a text frame; with the Type tool a drag from the first cell to the middle one selects
the 2 × 2 block; the Table menu's Merge Cells joins it into one cell with the caret in it, where typed
text goes, and from where Tab moves on to the next cells. The merged cell and the last cell get a fill
through Cell Options ("table.setCell", which has no dialog yet). The page, with the merged cell's fill
across its whole area and no grid lines inside it, is held against the reviewed picture.
"""
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

# Window points of a 1440 by 900 window: the Table menu's title in the application bar and its Merge
# Cells entry; a place to rest the pointer on the pasteboard.
TABLE_MENU = (202, 18)
MERGE_CELLS = (205, 130)
REST = (700, 820)


def spans(c):
    """(row, col, rowSpan, colSpan) of every cell the table report lists, and their texts."""
    t = c.run("table.get", table=TABLE) or {}
    return [(x["row"], x["col"], x["rowSpan"], x["colSpan"]) for x in t.get("cells", [])], \
        {(x["row"], x["col"]): (x["text"], x["fill"]) for x in t.get("cells", [])}


TABLE = None


def scenario(c):
    global TABLE
    c.run("file.new", title="Cells", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="", caret=True)
    TABLE = (c.run("table.insert", rows=3, cols=3) or {}).get("table")
    check(TABLE is not None, "the table is made")
    view = wait_for("the page is fitted in the canvas",
                    lambda: (lambda v: v if v.get("canvasRect") and (v.get("view") or {}).get("fitted") else None)(
                        c("ui.inspect")["result"]))
    rect, origin, zoom = view["canvasRect"], view["view"]["origin"], view["view"]["zoom"]

    def at(x, y):
        # Spread points of the 612-point page (canvas x = spread x - 306) as window points.
        return rect[0] + (x - 306 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

    # Columns of 100 points from x 100; rows of about 20 points from y 100.
    first, middle = at(150, 110), at(250, 131)
    act(c, "the Type tool", "ui.tool.select", tool="type")
    act(c, "a drag from the first cell to the middle one", "ui.drag", x=first[0], y=first[1], toX=middle[0],
        toY=middle[1], steps=10)
    wait_for("the drag selects the 2 × 2 block",
             lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("cells", {}).get("range")
             == {"r0": 0, "c0": 0, "r1": 1, "c1": 1})
    act(c, "a click opens the Table menu", "ui.click", x=TABLE_MENU[0], y=TABLE_MENU[1])
    act(c, "Merge Cells is chosen", "ui.click", x=MERGE_CELLS[0], y=MERGE_CELLS[1])
    wait_for("the block is one cell over two rows and two columns",
             lambda: spans(c)[0] == [(0, 0, 2, 2), (0, 2, 1, 1), (1, 2, 1, 1), (2, 0, 1, 1), (2, 1, 1, 1),
                                     (2, 2, 1, 1)])
    sel = (c.run("document.inspect") or {}).get("selection") or {}
    check(not sel.get("cells") and (sel.get("text") or {}).get("cell") == {"table": TABLE, "row": 0, "col": 0},
          f"the caret is in the merged cell: {sel}")
    act(c, "text is typed into it", "ui.text", text="Merged")
    wait_for("the text goes into the merged cell", lambda: spans(c)[1].get((0, 0), ("",))[0] == "Merged")
    c.run("swatch.create", name="Sky", color="#8ec5ff")
    c.run("table.setCell", fill="Sky")
    c.run("table.setCell", table=TABLE, row=2, col=2, fill="Sky", tint=0.4)
    cells = spans(c)[1]
    check(cells.get((0, 0), ("", ""))[1] == "Sky" and cells.get((2, 2), ("", ""))[1] == "Sky",
          f"the fills are the cells': {cells}")
    # Tab, pressed through the X server after the menu's entry with the caret still in the merged cell,
    # goes on from cell to cell: the click on the menu's title had left the keyboard with the
    # application bar, whose Search box then took Tab.
    for want in ({"table": TABLE, "row": 0, "col": 2}, {"table": TABLE, "row": 1, "col": 2}):
        control_client.key(c, "Tab")
        wait_for(f"Tab moves the caret to the cell {want['row']}, {want['col']}",
                 lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("text", {}).get("cell")
                 == want)
    c.run("selection.set", ids=[])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "table-merged")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
