#!/usr/bin/env python3
"""Object styles as a user meets them, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven through the control channel's ui.key and ui.drag and the keyboard.

Usage: object_styles_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page: F and a drag draw frame A, which gets a red fill
and an 8-point stroke of the stroke style "Rails" (two stripes); "style.object.create" makes the
object style "Red Rails" from it. F and a second drag draw frame B; with B selected, Ctrl+Return opens
the command palette, part of the style's name and Return apply it: one undo step "Apply Object Style",
B filled red with A's stroke (document.inspect) and naming the style in the saved document.json. The
window at the end matches the reviewed picture (compare -fuzz 2%).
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
items = control_client.top_items
undo_labels = control_client.undo_labels


def draw_frame(c, at, a, b):
    """F, then a drag from spread point A to B: the new frame's id (None, noted, when none came)."""
    if not control_client.choose_tool(c, "F", "rectangleFrame"):
        return None
    before = set(items(c))
    steps = len(undo_labels(c))
    p, q = at(*a), at(*b)
    r = c("ui.drag", x=p[0], y=p[1], toX=q[0], toY=q[1])
    check(r.get("ok"), f"ui.drag: {r}")
    # The frame shows while the drag is previewed; it is made once the release commits the gesture.
    if not wait_for("the drag's undo step", lambda: undo_labels(c)[steps:] == ["Create Rectangle Frame"]):
        return None
    made = set(items(c)) - before
    check(len(made) == 1, f"the drag draws one frame: {made}")
    return made.pop() if made else None


def scenario(c, shown):
    if not shown:
        return 1
    control_client.pace_with(c)
    at = control_client.page_points(c, 600)

    red = (c.run("swatch.create", name="Red", color="#e03020") or {}).get("name")
    c.run("strokeStyle.new", name="Rails", type="stripes", bands=[[0, 0.3], [0.7, 0.3]])
    a = draw_frame(c, at, (100, 120), (300, 320))
    if a is None:
        return 1
    c.run("object.fill", ids=[a], swatch=red)
    c.run("object.stroke", ids=[a], weight=8, type={"kind": "style", "name": "Rails"})
    c.run("selection.set", ids=[a])
    made = c.run("style.object.create", name="Red Rails") or {}
    check(made.get("name") == "Red Rails", f"the style made from A: {made}")

    b = draw_frame(c, at, (320, 420), (520, 680))
    if b is None:
        return 1
    c.run("selection.set", ids=[b])
    steps = len(undo_labels(c))
    c("ui.focus")
    control_client.xdo("key", "ctrl+Return")
    wait_for("Ctrl+Return opens the palette", lambda: c("ui.inspect")["result"].get("palette") == "")
    control_client.xdo("type", "--delay", "80", "red ra")
    wait_for("the search text", lambda: c("ui.inspect")["result"].get("palette") == "red ra")
    control_client.xdo("key", "Return")
    wait_for("Return closes the palette", lambda: c("ui.inspect")["result"].get("palette") is None)
    if not wait_for("one undo step Apply Object Style", lambda: undo_labels(c)[steps:] == ["Apply Object Style"]):
        print("undo steps:", undo_labels(c)[steps:], file=sys.stderr)

    got = items(c).get(b, {})
    check(got.get("fill") == red, f"B takes the style's fill: {got}")
    check(got.get("stroke") == {"swatch": "[Black]", "weight": 8.0}, f"B takes A's stroke: {got}")
    saved = os.path.join(OUT, "object-styles.quorvel")
    c.run("file.saveAs", path=saved)
    with zipfile.ZipFile(saved) as z:
        document = json.loads(z.read("document.json"))
    stored = {i.get("id"): i for s in document.get("spreads", []) for i in s.get("items", [])}
    check(stored.get(b, {}).get("objectStyle") == "Red Rails", f"B names the style: {stored.get(b)}")
    check(stored.get(b, {}).get("stroke", {}).get("type") == {"kind": "style", "name": "Rails"},
          f"B's stroke uses Rails: {stored.get(b)}")

    c.run("selection.set", ids=[])
    control_client.after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "object-styles")


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Object Styles"))
