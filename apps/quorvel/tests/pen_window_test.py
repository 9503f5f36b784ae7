#!/usr/bin/env python3
"""The pen, hand and zoom tools as a new user meets them, in the real program under a virtual X server
(run inside xvfb-run) with openbox managing its window, driven by the control channel's input methods.

Usage: pen_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json): ui.key P chooses the pen; three ui.click calls and ui.key Enter make a
three-anchor open path (document.inspect), and edit.undo takes it back one anchor at a time; a ui.drag
after a click gives a smooth anchor. A ui.click on the selected path's first anchor continues the path
from there. The window with the two paths matches the reviewed picture (compare -fuzz 2%). With the hand
tool a ui.drag moves ui.inspect's view origin by the drag over the zoom, and a zoom tool ui.click
doubles the zoom, the canvas point under the click staying there.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


def items(c):
    doc = c.run("document.inspect") or {}
    return [i for s in doc.get("spreads", []) for i in s.get("items", [])]


def paths(c):
    return [i for i in items(c) if "anchors" in i]


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def deselected(c):
    """The document's selection when nothing is selected, else None."""
    sel = (c.run("document.inspect") or {}).get("selection")
    return sel if sel is not None and sel.get("items", []) == [] else None


class Screen:
    """Spread points of the page (single, 600 wide: canvas x = spread x - 300) as screen points, for the
    view as it stands."""

    def __init__(self, c):
        ui = c("ui.inspect")["result"]
        self.rect = ui["canvasRect"]
        self.view = ui["view"]
        self.zoom = self.view["zoom"]

    def canvas_to_screen(self, cx, cy):
        o = self.view["origin"]
        return self.rect[0] + (cx - o["x"]) * self.zoom, self.rect[1] + (cy - o["y"]) * self.zoom

    def at(self, x, y):
        sx, sy = self.canvas_to_screen(x - 300, y)
        return {"x": round(sx), "y": round(sy)}

    def screen_to_canvas(self, sx, sy):
        o = self.view["origin"]
        return o["x"] + (sx - self.rect[0]) / self.zoom, o["y"] + (sy - self.rect[1]) / self.zoom


def count_is(c, n, anchors, what):
    """Waits for N paths, the last of ANCHORS anchors; gives the last (None for none)."""
    def probe():
        p = paths(c)
        return len(p) == n and (n == 0 or p[-1]["anchors"] == anchors) and (p[-1:] or [None])
    got = wait_for(what, probe)
    return got[0] if got else None


def scenario(c):
    c.run("file.new", title="Pen", width=600, height=800, pages=1, facingPages=False)
    if not wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"]):
        return 1
    control_client.activate_window()
    c("ui.focus")
    s = Screen(c)

    # P chooses the pen; three clicks and Enter make a three-anchor open path.
    check(c("ui.key", key="P").get("ok"), "ui.key P")
    wait_for("P chooses the pen", lambda: c("ui.inspect")["result"]["tool"] == "pen")
    for p in [(100, 100), (250, 100), (250, 250)]:
        check(c("ui.click", **s.at(*p)).get("ok"), f"ui.click at {p}")
    c("ui.key", key="Enter")
    path = count_is(c, 1, 3, "a three-anchor path")
    check(path and not path["closed"] and path["smoothAnchors"] == 0, f"an open path of corners: {path}")
    if path:
        check(near(path["bounds"], [100, 100, 250, 250], 1.01 / s.zoom), f"its bounds: {path['bounds']}")
    # The path stands from its third click; Enter, which ends it and selects nothing, may come a
    # frame or more later.
    sel = wait_for("Enter ends the path, leaving nothing selected", lambda: deselected(c))
    check(sel is not None and sel.get("items", []) == [], f"Enter leaves nothing selected: {sel}")

    # edit.undo steps back one anchor at a time; redo brings them again.
    c.run("edit.undo")
    count_is(c, 1, 2, "one undo: two anchors")
    c.run("edit.undo")
    count_is(c, 0, 0, "two undos: no path")
    c.run("edit.redo")
    c.run("edit.redo")
    first = count_is(c, 1, 3, "redone: three anchors")

    # A drag after a click gives a smooth anchor.
    c("ui.click", **s.at(100, 400))
    a, b = s.at(250, 400), s.at(300, 440)
    c("ui.drag", x=a["x"], y=a["y"], toX=b["x"], toY=b["y"])
    c("ui.key", key="Enter")
    curve = count_is(c, 2, 2, "a second path of two anchors")
    check(curve and curve["smoothAnchors"] == 1, f"the dragged anchor is smooth: {curve}")
    wait_for("Enter ends the second path", lambda: deselected(c))

    # A click on the selected path's first anchor continues it from there.
    if first:
        c.run("selection.set", ids=[first["id"]])
        c("ui.click", **s.at(100, 100))
        c("ui.click", **s.at(50, 50))
        c("ui.key", key="Enter")
        grown = wait_for("the first path continued", lambda: next(
            (p for p in paths(c) if p["id"] == first["id"] and p["anchors"] == 4), None))
        check(grown and len(paths(c)) == 2, f"continued, no new path: {paths(c)}")
        wait_for("Enter ends the continued path", lambda: deselected(c))
    c.run("tool.select", tool="selection")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "pen")

    # The hand tool: a drag moves the view's origin by the drag over the zoom.
    c.run("tool.select", tool="hand")
    s = Screen(c)
    o = s.view["origin"]
    x, y = round(s.rect[0] + s.rect[2] / 2), round(s.rect[1] + s.rect[3] / 2)
    check(c("ui.drag", x=x, y=y, toX=x + 120, toY=y + 60).get("ok"), "ui.drag with the hand")
    want = [o["x"] - 120 / s.zoom, o["y"] - 60 / s.zoom]
    wait_for(f"the hand drag moves the origin {o} to {want}", lambda: near(
        [c("ui.inspect")["result"]["view"]["origin"][k] for k in ("x", "y")], want, 1e-3))
    # The origin is reached at the drag's last step, before its release is delivered: a tool chosen
    # now would get that release (the zoom tool zooms on a release even without its press). Nor is
    # the queue's end enough: the frame that takes the release answers requests before its canvas
    # sees it, and a tool chosen in that frame would get it still; the frames after it come later.
    control_client.after_control_input(c)

    # The zoom tool: a click doubles the zoom about the point.
    c.run("tool.select", tool="zoom")
    s = Screen(c)
    px, py = round(s.rect[0] + s.rect[2] * 0.3), round(s.rect[1] + s.rect[3] * 0.4)
    under = s.screen_to_canvas(px, py)
    c("ui.click", x=px, y=py)
    zoomed = wait_for("the zoom doubles", lambda: abs(c("ui.inspect")["result"]["view"]["zoom"] - 2 * s.zoom)
                      <= 1e-9 * s.zoom)
    if zoomed:
        after = Screen(c)
        check(near(after.screen_to_canvas(px, py), under, 1e-6),
              f"the point under the click stays: {under} -> {after.screen_to_canvas(px, py)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
