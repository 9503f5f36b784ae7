#!/usr/bin/env python3
"""The drawing tools as a new user meets them, in the real program under a virtual X server (run inside
xvfb-run) with openbox managing its window: xdotool drags and clicks, the control channel to look.

Usage: tools_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json): a rectangle frame dragged 150 by 90 screen points shows in document.inspect
at that size in points (the drag divided by the zoom), undoes in one step, and with Shift held is
square; the line tool's click draws a level line of 72 points from the click, with no dialog; the type
tool drags out a text frame, xdotool types "Hello, world" into it and its story holds the text. The
window with the square, the line and the text frame matches the reviewed picture (compare -fuzz 2%).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


xdo = control_client.xdo
window_id = control_client.window_id


def items(c):
    doc = c.run("document.inspect") or {}
    return [i for s in doc.get("spreads", []) for i in s.get("items", [])]


def size_of(item):
    b = item["bounds"]
    return b[2] - b[0], b[3] - b[1]


def near(a, b, tolerance):
    return abs(a - b) <= tolerance


def drag(wid, x, y, dx, dy, keys=()):
    """A press, four steps and a release, with `keys` held throughout."""
    xdo("mousemove", "--window", wid, x, y)
    for k in keys:
        xdo("keydown", k)
    xdo("mousedown", 1)
    for i in range(1, 5):
        xdo("mousemove", "--window", wid, x + dx * i / 4, y + dy * i / 4)
    xdo("mouseup", 1)
    for k in keys:
        xdo("keyup", k)


def scenario(c):
    c.run("file.new", title="Tools", width=600, height=800, pages=1, facingPages=False)
    rect = wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
    wid = window_id()
    if not wid or not rect:
        return 1
    wid = wid[0]
    control_client.activate_window()
    control_client.after_input(c)
    c("ui.focus")
    zoom = c("ui.inspect")["result"]["view"]["zoom"]
    x, y = round(rect[0] + rect[2] * 0.45), round(rect[1] + rect[3] * 0.3)

    # A rectangle frame at the dragged size, undone in one step.
    c.run("tool.select", tool="rectangleFrame")
    before = len(items(c))
    drag(wid, x, y, 150, 90)
    made = wait_for("the dragged frame", lambda: len(items(c)) == before + 1 and items(c)[-1])
    if made:
        w, h = size_of(made)
        check(near(w, 150 / zoom, 1.01 / zoom) and near(h, 90 / zoom, 1.01 / zoom),
              f"the frame is {w} x {h} for a drag of 150 x 90 at zoom {zoom}")
    undo = (c.run("document.history") or {}).get("undo", [])
    check(undo[-1:] == ["Create Rectangle Frame"], f"one undo step: {undo}")
    c.run("edit.undo")
    check(len(items(c)) == before, "the frame undone in one step")
    drag(wid, x, y, 150, 90, keys=("shift",))
    made = wait_for("the square frame", lambda: len(items(c)) == before + 1 and items(c)[-1])
    if made:
        w, h = size_of(made)
        check(near(w, h, 1e-6) and near(w, 150 / zoom, 1.01 / zoom), f"Shift makes it square: {w} x {h}")

    # The line tool's click draws a level line of the default 72 points, asking nothing.
    c.run("tool.select", tool="line")
    before = len(items(c))
    xdo("mousemove", "--window", wid, x, y + 200)
    xdo("click", 1)
    made = wait_for("the clicked line", lambda: len(items(c)) == before + 1 and items(c)[-1])
    check(c("ui.inspect")["result"]["dialog"] is None, "no dialog for a line-tool click")
    if made:
        w, h = size_of(made)
        check(near(w, 72, 1e-6) and near(h, 0, 1e-6), f"the clicked line is {w} x {h}")

    # The type tool draws a text frame and takes typing.
    c.run("tool.select", tool="type")
    before = len(items(c))
    drag(wid, x - 250, y, 200, 100)
    made = wait_for("the text frame", lambda: len(items(c)) == before + 1 and items(c)[-1])
    check(made and "story" in made, f"a text frame: {made}")
    xdo("type", "--delay", "60", "Hello, world")
    if made:
        story = made.get("story")
        text = wait_for("the story holds the typing", lambda: next(
            (s["preview"] for s in (c.run("document.inspect") or {}).get("stories", [])
             if s["id"] == story and s["preview"] == "Hello, world"), None))
        check(text == "Hello, world", f"the story: {text}")
    c.run("tool.select", tool="selection")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "tools")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
