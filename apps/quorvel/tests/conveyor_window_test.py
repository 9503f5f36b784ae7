#!/usr/bin/env python3
"""The content conveyor as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.key, ui.move and ui.click over the control channel.

Usage: conveyor_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off, on one 600 x 800 page holding a cyan rectangle and a text frame: B chooses the
Content Collector, whose clicks put the rectangle and then the text frame on the conveyor, leaving the
document and its selection alone; the Library panel names them (held against the reviewed picture).
With the Content Placer, an Alt-click puts a copy of the rectangle with its top-left corner at the
clicked point and keeps it on the conveyor; a plain click puts another copy there and takes it off,
each placement one undo step. The panel's Clear empties the conveyor and shows the hint again.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

# The Library panel's Clear button, below the conveyor's names, in the 1440 by 900 window.
CLEAR = (1156, 114)
REST = (700, 850)


def conveyor(c):
    return c.run("conveyor.list")


def bounds(c, item_id):
    return control_client.item_of(c, item_id).get("bounds")


def near(a, b, slack):
    return a is not None and b is not None and all(abs(x - y) <= slack for x, y in zip(a, b))


def scenario(c, shown):
    if not shown:
        return 1
    rect = (c.run("frame.create", rect=[100, 100, 300, 250]) or {}).get("id")
    c.run("selection.set", ids=[rect])
    c.run("object.fill", swatch="C=100 M=0 Y=0 K=0")
    text = (c.run("frame.create", rect=[100, 400, 400, 480], content="text", text="Collected words",
                  caret=False) or {}).get("id")
    c.run("selection.set", ids=[text])
    c.run("window.panel.activate", panel="library")
    control_client.after_input(c)
    at = control_client.page_pointer(c, 600)
    zoom = c("ui.inspect")["result"]["view"]["zoom"]
    before = c.run("document.history")

    # B chooses the collector; a click on each object collects it.
    control_client.choose_tool(c, "B", "contentCollector")
    control_client.move_and_click(c, "the rectangle", tuple(at(200, 175).values()))
    wait_for("the rectangle collected", lambda: conveyor(c) == ["rectangle"])
    control_client.move_and_click(c, "the text frame", tuple(at(250, 440).values()))
    wait_for("the text frame collected", lambda: conveyor(c) == ["rectangle", "text frame"])
    check(control_client.selected_items(c) == [text], f"the selection stays: {control_client.selected_items(c)}")
    check(c.run("document.history") == before, "collecting makes no undo step")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.after_control_input(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "conveyor")

    # The placer: Alt keeps the entry, a plain click takes it off; the copy's top-left corner is
    # the clicked point (to within the pointer's rounding to whole pixels).
    c.run("tool.select", tool="contentPlacer")
    wait_for("the Content Placer", lambda: c("ui.inspect")["result"]["tool"] == "contentPlacer")
    slack = 1 / zoom + 0.01
    for where, alt, left in (((350, 120), True, ["rectangle", "text frame"]),
                             ((350, 560), False, ["text frame"])):
        control_client.move_and_click(c, f"the page at {where}", tuple(at(*where).values()), alt=alt)
        wait_for(f"the conveyor after the click at {where}", lambda: conveyor(c) == left)
        placed = control_client.selected_items(c)
        b = bounds(c, placed[0]) if len(placed) == 1 else None
        check(placed != [rect] and b is not None and near(b, [where[0], where[1], where[0] + 200, where[1] + 150],
                                                         slack),
              f"a copy of the rectangle at {where}: {placed} {b}")
        check(control_client.undo_labels(c)[-1:] == ["Place"], f"one undo step: {control_client.undo_labels(c)}")
    check(len(control_client.top_items(c)) == 4, f"two copies beside the two objects: {control_client.top_items(c)}")

    # The panel's Clear empties the conveyor.
    control_client.move_and_click(c, "Clear", CLEAR)
    wait_for("the conveyor cleared", lambda: conveyor(c) == [])
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.after_control_input(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "conveyor-cleared")


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Conveyor"))
