#!/usr/bin/env python3
"""Fading a rectangle with the Gradient Feather tool as a new user does it, in the real program under a
virtual X server (run inside xvfb-run) with openbox managing its window, driven by the control
channel's ui.key and ui.drag.

Usage: gradient_feather_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page: M and a drag draw a rectangle from (100, 150) to
(500, 450), filled black; Shift+G chooses the Gradient Feather tool, and a drag across the rectangle
from its left edge to its right switches the feather on with that vector, kept in the saved file; the
rectangle fades from black at the left to nothing at the right (the window held against the reviewed
picture, compare -fuzz 2%). Undo takes the feather off again.
"""
import math
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


def feather_of(c, item_id):
    """The rectangle's gradient feather as the saved file holds it ({} while it has the default)."""
    item = control_client.saved_item(c, os.path.join(OUT, "feather.quorvel"), item_id)
    return (item.get("effects") or {}).get("gradientFeather") or {}


def scenario(c, shown):
    if not shown:
        return 1
    at = control_client.page_pointer(c, 600)

    control_client.choose_tool(c, "M", "rectangle")
    control_client.drag_between(c, at(100, 150), at(500, 450), "ui.drag draws the rectangle")
    items = wait_for("a rectangle", lambda: list(control_client.top_items(c).values()))
    if not items:
        return 1
    rid = items[0]["id"]
    c.run("selection.set", ids=[rid])
    c.run("object.fill", swatch="[Black]")

    # Shift+G chooses the Gradient Feather tool; a drag across the rectangle fades it.
    check(c("ui.key", key="G", shift=True).get("ok"), "ui.key Shift+G")
    wait_for("Shift+G chooses the Gradient Feather tool",
             lambda: c("ui.inspect")["result"]["tool"] == "gradientFeather")
    control_client.drag_between(c, at(100, 300), at(500, 300), "ui.drag across the rectangle")
    got = wait_for("the feather on", lambda: (lambda f: f if f.get("on") else None)(feather_of(c, rid)))
    vector = (got or {}).get("vector") or []
    check(len(vector) == 4 and abs(math.hypot(vector[2] - vector[0], vector[3] - vector[1]) - 400) < 2 and
          abs(vector[1] - vector[3]) < 1, f"the feather's vector: {got}")
    check(control_client.undo_labels(c)[-1:] == ["Gradient Feather"], f"undo steps: {control_client.undo_labels(c)}")
    control_client.after_input(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "gradient-feather")

    c.run("edit.undo")
    wait_for("the feather off again", lambda: not feather_of(c, rid).get("on"))


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Gradient feather"))
