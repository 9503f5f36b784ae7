#!/usr/bin/env python3
"""Typing into a cell of a table of 200 rows by 5 columns as a person types, in the real program under
a virtual X server (run inside xvfb-run) with openbox: the click and every key given through the X
server (xdotool), what they did read back over the control channel.

Usage: table_typing_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER [--aim MS]

The type tool draws a frame on a letter page and "table.insert" makes a table of 200 rows of 5 columns
at the caret (most of its rows run over the frame). A click through the
X server puts the caret in the cell of the first row's third column, and 200 characters typed through
the X server at 20 a second land there, in order, and nowhere else. The program's slowest frame while
they were typed (ui.inspect's perf.slowestMs, from a reset as the typing begins until every key has
been drawn) is printed; with --aim it must stay under MS (bench/table_typing_frames.py runs the
optimised program so, against one frame of 16 ms: timings belong to the benches). The window is held
against its reviewed picture.
"""
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
AIM = float(sys.argv[sys.argv.index("--aim") + 1]) if "--aim" in sys.argv else None
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

ROWS, COLS = 200, 5
FRAME = (72, 72, 540, 720)  # left, top, right, bottom in page points
# 200 characters: words and spaces, as a person types them.
TYPED = ("table cells take keys as fast as a person types them " * 4)[:200]


def selection(c):
    return (c.run("document.inspect") or {}).get("selection") or {}


def caret_cell(c):
    """The caret's cell as [row, col], or None outside a cell."""
    cell = (selection(c).get("text") or {}).get("cell")
    return [cell["row"], cell["col"]] if cell else None


def cell_text(c, key, row, col):
    for cell in (c.run("table.get", table=key) or {}).get("cells", []):
        if cell["row"] == row and cell["col"] == col:
            return cell["text"]
    return None


def perf(c):
    return (c("ui.inspect").get("result") or {}).get("perf") or {}


def scenario(c):
    rect, _, at = control_client.letter_page(c, "Typing")
    if not rect:
        return 1
    act(c, "the type tool", "ui.key", key="T")
    a, b = at(FRAME[0], FRAME[1]), at(FRAME[2], FRAME[3])
    act(c, "a frame dragged", "ui.drag", x=a[0], y=a[1], toX=b[0], toY=b[1], steps=12)
    wait_for("the caret in the new frame", lambda: selection(c).get("text"))
    c.run("table.insert", rows=ROWS, cols=COLS)
    control_client.after_control_input(c)
    key = ((selection(c).get("text") or {}).get("cell") or {}).get("table")
    check(key is not None, f"the caret in the new table: {selection(c)}")
    if key is None:
        return 1
    report = c.run("table.get", table=key) or {}
    check(len(report.get("rows", [])) == ROWS and len(report.get("columns", [])) == COLS,
          f"{ROWS} rows of {COLS} cells: {len(report.get('rows', []))} x {len(report.get('columns', []))}")

    # The third cell of the first row, through the X server.
    w = control_client.XWindow(c)
    width = (FRAME[2] - FRAME[0]) / COLS
    w.click(at(FRAME[0] + width * 2.5, FRAME[1] + 6))
    check(caret_cell(c) == [0, 2], f"the click puts the caret in cell 0,2: {caret_cell(c)}")
    control_client.page_drawn(c)

    r = c("ui.inspect", resetSlowest=True)
    check(r.get("ok"), f"ui.inspect resetting the slowest frame: {r}")
    # xdotool types a character every half of its delay (26 ms a character for 50, 52 ms for 100):
    # 100 types 20 characters a second.
    subprocess.run(["xdotool", "type", "--delay", "100", TYPED], check=False)
    wait_for("every key typed in the cell", lambda: cell_text(c, key, 0, 2) == TYPED)
    control_client.page_drawn(c)
    slowest = perf(c).get("slowestMs")
    check(isinstance(slowest, (int, float)), f"the slowest frame reported: {perf(c)}")
    print(f"slowest frame typing {len(TYPED)} characters at 20 a second into a cell of a {ROWS} x {COLS} "
          f"table: {slowest} ms" + (f" (aim: under {AIM} ms)" if AIM else ""), file=sys.stderr)
    if AIM is not None and isinstance(slowest, (int, float)):
        check(slowest < AIM, f"the slowest frame {slowest} ms under {AIM} ms")
    check(cell_text(c, key, 0, 1) == "" and cell_text(c, key, 0, 3) == "" and cell_text(c, key, 1, 2) == "",
          "the typing lands in its cell only")
    check(caret_cell(c) == [0, 2], f"the caret stays in its cell: {caret_cell(c)}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "table-typing")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, control_client.SNAPPING_OFF))
