#!/usr/bin/env python3
"""The transform, pencil, gradient and eyedropper tools as a new user meets them, in the real program
under a virtual X server (run inside xvfb-run) with openbox managing its window, driven through the
control channel's ui.key and ui.drag as keys and a hand would.

Usage: drawing_tools_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page holding a 100-point square frame F selected: R then a
Shift drag around it turns it by 45 degrees (its box grows to 100 * sqrt 2) and one edit.undo puts it
back, and so does the drag with Shift named only in ui.drag; S then a drag from its centre + (40, 40) to + (80, 60) makes it 200 by 150, undone in one step;
a pencil drag makes a new path; a gradient drag across F, once it has a gradient fill, sets its vector
(read back from the saved document.json); the eyedropper's click on a red frame gives the selected F a
red fill. The window at the end matches the reviewed picture (compare -fuzz 2%).
"""
import json
import math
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


def size_of(item):
    b = item["bounds"]
    return b[2] - b[0], b[3] - b[1]


class Screen:
    """Spread points of the page (single, 600 wide: canvas x = spread x - 300) as screen points."""

    def __init__(self, c):
        ui = c("ui.inspect")["result"]
        self.rect = ui["canvasRect"]
        self.view = ui["view"]
        self.zoom = self.view["zoom"]

    def at(self, x, y):
        o = self.view["origin"]
        return (self.rect[0] + (x - 300 - o["x"]) * self.zoom, self.rect[1] + (y - o["y"]) * self.zoom)


def drag(c, screen, a, b, shift=False, keyboard=True):
    """ui.drag from spread point A to B; with SHIFT, Shift held on the keyboard throughout, as a hand
    holds it, or with KEYBOARD false only named in the request (its press holds it until its release)."""
    p, q = screen.at(*a), screen.at(*b)
    held = shift and keyboard
    if held:
        control_client.xdo("keydown", "shift")
    r = c("ui.drag", x=p[0], y=p[1], toX=q[0], toY=q[1], shift=shift)
    check(r.get("ok"), f"ui.drag: {r}")
    if held:
        wait_for("the drag taken in", lambda: len(undo_labels(c)) > drag.steps)
        control_client.xdo("keyup", "shift")


def scenario(c, shown):
    if not shown:
        return 1
    screen = Screen(c)
    px = 1.5 / screen.zoom  # what rounding to whole screen pixels may move a point by
    frame = c.run("frame.create", rect=[150, 200, 250, 300], shape="rectangle")["id"]
    c.run("swatch.create", name="Red", color="#ff0000")
    red = c.run("frame.create", rect=[350, 550, 450, 650], shape="rectangle")["id"]
    c.run("object.fill", ids=[red], swatch="Red")
    c.run("selection.set", ids=[frame])
    centre = (200, 250)

    # R, then a Shift drag sweeping 40 degrees counter-clockwise: a turn of 45 degrees.
    if control_client.choose_tool(c, "R", "rotate"):
        steps = drag.steps = len(undo_labels(c))
        end = (centre[0] + 80 * math.cos(math.radians(40)), centre[1] - 80 * math.sin(math.radians(40)))
        drag(c, screen, (centre[0] + 80, centre[1]), end, shift=True)
        check(undo_labels(c)[steps:] == ["Rotate"], f"one undo step: {undo_labels(c)}")
        w, h = size_of(items(c)[frame])
        check(abs(w - 100 * math.sqrt(2)) < 1e-6 and abs(h - w) < 1e-6, f"turned by 45 degrees: {w} x {h}")
        c.run("edit.undo")
        w, h = size_of(items(c)[frame])
        check(abs(w - 100) < 1e-6 and abs(h - 100) < 1e-6, f"edit.undo puts it back: {w} x {h}")
        # The same drag with Shift named only in ui.drag: its moves see it too, 45 degrees again.
        drag(c, screen, (centre[0] + 80, centre[1]), end, shift=True, keyboard=False)
        wait_for("the drag's undo step", lambda: undo_labels(c)[steps:] == ["Rotate"])
        w, h = size_of(items(c)[frame])
        check(abs(w - 100 * math.sqrt(2)) < 1e-6 and abs(h - w) < 1e-6, f"ui.drag's shift turns by 45 degrees: {w} x {h}")
        c.run("edit.undo")

    # S, then a drag from the centre + (40, 40) to + (80, 60): twice as wide, half again as tall.
    if control_client.choose_tool(c, "S", "scale"):
        steps = len(undo_labels(c))
        drag(c, screen, (centre[0] + 40, centre[1] + 40), (centre[0] + 80, centre[1] + 60))
        wait_for("the scale's undo step", lambda: undo_labels(c)[steps:] == ["Scale"])
        w, h = size_of(items(c)[frame])
        check(abs(w - 200) < 3 and abs(h - 150) < 3, f"scaled to {w} x {h}")
        c.run("edit.undo")
        check(abs(size_of(items(c)[frame])[0] - 100) < 1e-6, "edit.undo puts the size back")

    # The pencil's drag makes a new path.
    c.run("tool.select", tool="pencil")
    before = set(items(c))
    drag(c, screen, (100, 450), (500, 420))
    made = wait_for("the pencil's path", lambda: set(items(c)) - before)
    if made:
        check(items(c)[made.pop()]["kind"] in ("<path>", "<line>"), "the pencil made a path")

    # A gradient drag across the gradient-filled frame sets its vector.
    c.run("object.gradient", ids=[frame])
    c.run("selection.set", ids=[])
    c.run("tool.select", tool="gradientSwatch")
    steps = len(undo_labels(c))
    drag(c, screen, (160, 210), (240, 290))
    wait_for("the gradient's undo step", lambda: undo_labels(c)[steps:] == ["Gradient"])
    saved = os.path.join(OUT, "drawing.quorvel")
    c.run("file.saveAs", path=saved)
    with zipfile.ZipFile(saved) as z:
        document = json.loads(z.read("document.json"))
    fills = []

    def walk(node):
        if isinstance(node, dict):
            if node.get("id") == frame and isinstance(node.get("fill"), dict):
                fills.append(node["fill"])
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)
    walk(document)
    vector = fills[0].get("gradientVector") if fills else None
    check(vector is not None, f"the frame's fill has a gradient vector: {fills}")
    if vector:
        numbers = list(vector.values()) if isinstance(vector, dict) else vector
        check(len(numbers) == 4 and all(abs(a - b) <= px for a, b in zip(numbers, [160, 210, 240, 290])),
              f"the vector runs from the press to the release: {vector}")

    # The eyedropper's click on the red frame gives the selected frame its fill.
    c.run("selection.set", ids=[frame])
    c.run("tool.select", tool="eyedropper")
    p = screen.at(400, 600)
    r = c("ui.click", x=p[0], y=p[1])
    check(r.get("ok"), f"ui.click: {r}")
    wait_for("the frame takes the red fill", lambda: items(c)[frame]["fill"] == "Red")
    c.run("tool.select", tool="selection")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "drawing_tools")


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Drawing"))
