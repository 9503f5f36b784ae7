#!/usr/bin/env python3
"""A table made and filled as a person does, in the real program under a virtual X server (run inside
xvfb-run) with openbox.

Usage: table_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The type tool draws a frame and Ctrl+Alt+Shift+T makes a table of four rows and four columns at the
caret. Every cell is typed in turn, Tab going on to the next one (no tab character is typed); Tab
from the last cell appends a fifth row, the caret in its first cell, where a word is typed. Insert Row
Above from the Table menu then puts an empty row over the caret's row, and the caret stays in the word
it was typing. Shift+Tab and Tab from the keyboard (through the X server) then go back a cell and on
again. document.inspect and table.get are checked after each step, and the window against its
reviewed picture (compare -fuzz 2%).
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

WORDS = [["Fruit", "Colour", "Price", "Stock"],
         ["Apple", "red", "0.40", "120"],
         ["Banana", "yellow", "0.25", "80"],
         ["Cherry", "dark red", "3.10", "15"]]


def ui(c):
    return c("ui.inspect")["result"]


def selection(c):
    return (c.run("document.inspect") or {}).get("selection") or {}


def caret_cell(c):
    """The caret's cell as [row, col], or None outside a cell."""
    cell = (selection(c).get("text") or {}).get("cell")
    return [cell["row"], cell["col"]] if cell else None


def table_now(c, key):
    return c.run("table.get", table=key) or {}


def texts(report):
    """The table's cell texts, row by row, from a table.get report."""
    rows, cols = len(report.get("rows", [])), len(report.get("columns", []))
    grid = [[None] * cols for _ in range(rows)]
    for cell in report.get("cells", []):
        grid[cell["row"]][cell["col"]] = cell["text"]
    return grid


def scenario(c):
    rect, _, at = control_client.letter_page(c, "Table")
    if not rect:
        return 1

    act(c, "the type tool", "ui.key", key="T")
    a, b = at(72, 72), at(540, 400)
    act(c, "a frame dragged", "ui.drag", x=a[0], y=a[1], toX=b[0], toY=b[1], steps=12)
    wait_for("the caret in the new frame", lambda: selection(c).get("text"))
    act(c, "Ctrl+Alt+Shift+T makes a table", "ui.key", key="T", ctrl=True, alt=True, shift=True)
    doc = c.run("document.inspect") or {}
    stories = doc.get("stories") or []
    check(caret_cell(c) == [0, 0], f"the caret in the table's first cell: {selection(c)}")
    key = ((selection(c).get("text") or {}).get("cell") or {}).get("table")
    check(key is not None, f"a table at the caret: {stories}")
    if key is None:
        return 1
    report = table_now(c, key)
    check(len(report.get("rows", [])) == 4 and len(report.get("columns", [])) == 4,
          f"four rows of four cells: {report}")

    for r, row in enumerate(WORDS):
        for col, word in enumerate(row):
            check(caret_cell(c) == [r, col], f"the caret in cell {r},{col} before typing {word}: {caret_cell(c)}")
            act(c, f"typing {word}", "ui.text", text=word)
            act(c, f"Tab after {word}", "ui.key", key="tab")
    check(caret_cell(c) == [4, 0], f"Tab from the last cell goes to a new row: {caret_cell(c)}")
    report = table_now(c, key)
    check(texts(report) == WORDS + [["", "", "", ""]], f"every word in its cell, no tab typed: {texts(report)}")
    check([r["kind"] for r in report.get("rows", [])] == ["body"] * 5, f"five body rows: {report.get('rows')}")
    act(c, "typing in the new row", "ui.text", text="Date")

    r = c("ui.menu.invoke", command="table.insertRowAbove")
    check(r.get("ok") and r.get("result") == {"dialog": None}, f"Table › Insert › Insert Row Above: {r}")
    control_client.after_control_input(c)
    report = table_now(c, key)
    check(texts(report) == WORDS + [["", "", "", ""], ["Date", "", "", ""]],
          f"an empty row above the caret's: {texts(report)}")
    text = selection(c).get("text") or {}
    check(caret_cell(c) == [5, 0] and text.get("focus") == 4, f"the caret stays after Date: {text}")
    act(c, "typing on", "ui.text", text="s")
    check(texts(table_now(c, key))[5][0] == "Dates", f"typing goes on where it was: {texts(table_now(c, key))}")
    # The same keys from the keyboard: Shift+Tab goes back a cell, Tab on again, and neither types.
    control_client.activate_window()
    control_client.pace_with(c)
    control_client.xdo("key", "shift+Tab")
    check(caret_cell(c) == [4, 3], f"Shift+Tab goes back to the last cell of the row above: {caret_cell(c)}")
    control_client.xdo("key", "Tab")
    check(caret_cell(c) == [5, 0], f"Tab goes on to the cell after it: {caret_cell(c)}")
    check(texts(table_now(c, key))[4:] == [["", "", "", ""], ["Dates", "", "", ""]],
          f"no tab typed in either cell: {texts(table_now(c, key))}")
    act(c, "Escape leaves the text", "ui.key", key="escape")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "table-typed")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
