#!/usr/bin/env python3
"""The Properties panel as a new user meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox: clicks and typing with xdotool into the panel of the dock, the document
read back over the control channel.

Usage: properties_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A frame is drawn and stays selected. A swatch picked from the fill chip's menu becomes its fill, a
stroke weight typed becomes its weight (both as document.inspect reports them); "Dashed" from the
stroke type menu and "Bevel" from the corner shape menu are in the saved document; a width typed into
W resizes the frame, and the Lock quick action locks it. The three layouts (a frame selected, nothing
selected, a text caret) are held against the reviewed pictures. Then, with nothing selected, the
document sections: 3 typed as the page count makes three pages, Landscape turns the page, 6p typed
into the linked top margin sets all four margins of every page, the Insert Page quick action adds a
fourth page and the rulers switch hides the rulers; the panel showing what it set is held against a
reviewed picture.
"""
import json
import os
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window: the dock's panel body begins 8 points inside
# the dock, which is 310 wide at the window's right edge; the rows of the object layout lie at these
# heights while one frame is selected.
BODY = 1440 - 310 + 8
W_FIELD = (BODY + 167, 173)
FILL_CHIP = (BODY + 12, 366)
STROKE_WEIGHT = (BODY + 128, 391)
STROKE_TYPE = (BODY + 198, 391)
CORNER_SHAPE = (BODY + 198, 416)
# Rows of the menus below their buttons: the swatch menu's rows are 22 apart, the choice menus' 24.
SWATCH_ROW = lambda i: (BODY + 90, 393 + 22 * i)  # noqa: E731
STROKE_TYPE_ROW = lambda i: (BODY + 200, 420 + 24 * i)  # noqa: E731
CORNER_ROW = lambda i: (BODY + 200, 445 + 24 * i)  # noqa: E731
REST = (700, 820)
LOCK = (BODY + 217, 715)
# The document layout's controls while nothing is selected.
LANDSCAPE = (BODY + 167, 173)
PAGE_COUNT = (BODY + 187, 197)
MARGIN_TOP = (BODY + 73, 291)
RULERS = (BODY + 193, 490)
INSERT_PAGE = (BODY + 217, 634)


def saved_item_text(c, path):
    c.run("file.save", path=path)
    with zipfile.ZipFile(path) as z:
        return z.read("document.json").decode()


def scenario(c):
    c.run("file.new", title="Properties", width=612, height=792, pages=1, facingPages=False)
    fid = (c.run("frame.create", rect=[100, 100, 300, 250]) or {}).get("id")
    w = control_client.XWindow(c)
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "properties-object")

    # A swatch from the fill chip's menu: its fourth row is [Black].
    w.click(FILL_CHIP)
    w.click(SWATCH_ROW(3))
    wait_for("[Black] picked from the fill chip's menu is the frame's fill",
             lambda: control_client.item_of(c, fid).get("fill") == "[Black]")

    # A stroke weight typed.
    w.type_into(STROKE_WEIGHT, "4")
    wait_for("4 typed into the stroke weight is the frame's stroke weight",
             lambda: control_client.item_of(c, fid).get("stroke", {}).get("weight") == 4.0)

    # Dashed from the stroke type menu (its second row), Bevel from the corner shape menu (third).
    w.click(STROKE_TYPE)
    w.click(STROKE_TYPE_ROW(1))
    w.click(CORNER_SHAPE)
    w.click(CORNER_ROW(2))
    saved = os.path.join(OUT, "properties.quorvel")
    wait_for("Dashed and Bevel chosen in the panel in the saved document",
             lambda: all(word in saved_item_text(c, saved) for word in ('"dashed"', '"bevel"')))
    text = saved_item_text(c, saved)
    doc = json.loads(text)
    check('"dashed"' in text and '"bevel"' in text, "Dashed and Bevel chosen in the panel are not in the saved document")
    check("12.0" in json.dumps(doc) and "4.0" in json.dumps(doc), "the dashed stroke has no 12/4 pattern")

    # W typed resizes the frame (the document's unit is picas: the unit is typed with the number).
    # W counts the 4-point stroke, as the preferences have it at first; document.inspect gives the
    # path's box.
    w.type_into(W_FIELD, "300pt")
    wait_for("300pt typed into W makes the frame 300 points wide with its stroke",
             lambda: (lambda b: b and abs(b[2] - b[0] + 4.0 - 300.0) < 1e-6)(control_client.item_of(c, fid).get("bounds")))

    # Lock, a quick action.
    w.click(LOCK)
    wait_for("Lock locks the frame", lambda: control_client.item_of(c, fid).get("locked") is True)

    # The other two layouts: nothing selected, and a text caret.
    c.run("edit.deselectAll")
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "properties-document")
    c.run("frame.create", rect=[100, 400, 400, 600], content="text", text="Text", caret=True)
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "properties-text")

    # The document sections, nothing selected.
    c.run("edit.deselectAll")
    inspect = lambda: c.run("document.inspect") or {}  # noqa: E731
    w.type_into(PAGE_COUNT, "3")
    wait_for("3 typed as the page count makes three pages", lambda: inspect().get("pageCount") == 3)
    w.click(LANDSCAPE)
    wait_for("Landscape turns the page", lambda: inspect().get("settings", {}).get("pageWidth") == 792.0)
    w.type_into(MARGIN_TOP, "6p")
    wait_for("6p typed into the linked top margin sets the four margins of every page",
             lambda: all(set(p["margins"].values()) == {72.0}
                         for s in inspect().get("spreads", []) for p in s["pages"]))
    w.click(INSERT_PAGE)
    wait_for("Insert Page adds a page", lambda: inspect().get("pageCount") == 4)
    w.click(RULERS)
    wait_for("the rulers switch hides the rulers", lambda: c("ui.inspect")["result"]["ui"]["rulers"] is False)
    w.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "properties-document-set")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
