#!/usr/bin/env python3
"""Combining shapes and adding anchor points as a new user does it, in the real program under a virtual
X server (run inside xvfb-run) with openbox managing its window, driven by the control channel's
ui.key, ui.drag and ui.click.

Usage: path_edit_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page: M and two drags draw two overlapping rectangles; a
marquee drag of the selection tool selects both; the Add button of the Pathfinder row in the Properties
panel leaves one path of eight anchors over their union (document.inspect) and selected. With the Add
Anchor Point tool (=) a click on the middle of its top edge gives it a ninth anchor there; the window,
the tool showing the path's anchors, matches the reviewed picture (compare -fuzz 2%). Two edit.undo
calls bring back the two rectangles.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window: the Properties panel's body begins 8 points
# inside the dock, 310 wide at the window's right edge; with two objects selected the Pathfinder row's
# first button (Add) stands at this height.
BODY = 1440 - 310 + 8
PATHFINDER_ADD = (BODY + 15, 620)


def items(c):
    return list(control_client.top_items(c).values())


def selected(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("items", [])


def drag(c, a, b):
    control_client.drag_between(c, a, b, f"ui.drag {a} -> {b}")


def scenario(c, shown):
    if not shown:
        return 1
    at = control_client.page_pointer(c, 600)

    # M chooses the rectangle tool; two drags draw two overlapping rectangles.
    control_client.choose_tool(c, "M", "rectangle")
    drag(c, at(100, 150), at(300, 350))
    drag(c, at(200, 250), at(400, 450))
    wait_for("two rectangles", lambda: len(items(c)) == 2)

    # The selection tool's marquee around both selects them.
    control_client.choose_tool(c, "V", "selection")
    drag(c, at(60, 110), at(440, 490))
    ids = sorted(i["id"] for i in items(c))
    wait_for("both rectangles selected", lambda: sorted(selected(c)) == ids)

    # Add in the Properties panel's Pathfinder row: one path over the union, eight corners.
    check(c("ui.click", x=PATHFINDER_ADD[0], y=PATHFINDER_ADD[1]).get("ok"), "ui.click on Add")
    united = wait_for("one path left", lambda: (lambda i: i[0] if len(i) == 1 else None)(items(c)))
    if united:
        check(united.get("anchors") == 8 and united.get("closed"), f"the union's outline: {united}")
        bounds = united.get("bounds") or []
        check(len(bounds) == 4 and all(abs(a - b) <= 1.5 for a, b in zip(bounds, [100, 150, 400, 450])),
              f"the union's bounds: {bounds}")
        check(selected(c) == [united["id"]], f"the union is selected: {selected(c)}")

        # The Add Anchor Point tool: a click on the top edge adds a ninth anchor.
        control_client.choose_tool(c, "=", "addAnchor")
        check(c("ui.click", **at(200, 150)).get("ok"), "ui.click on the top edge")
        wait_for("a ninth anchor", lambda: (items(c) or [{}])[0].get("anchors") == 9)
        # The anchor tool shows the path's anchors, the new one among them.
        control_client.after_control_input(c)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "path-edit")

    # Undo takes the anchor and then the union back: the two rectangles return.
    c.run("edit.undo")
    c.run("edit.undo")
    wait_for("two rectangles again", lambda: sorted(i["id"] for i in items(c)) == ids)


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Paths"))
