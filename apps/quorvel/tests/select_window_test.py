#!/usr/bin/env python3
"""The selection tool as a new user meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox managing its window: xdotool clicks and drags, the control channel to look.

Usage: select_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page holding frames A and B, a locked frame L, a text
frame T and an empty text frame E: a click selects A, Shift-clicks add B and take A out again, a marquee
over A, B and L takes A and B; dragging A moves it by the drag over the zoom and edit.undo puts it back;
a press on its bottom-right handle off the handle's centre moves nothing until the pointer moves, and
a drag from there moves the corner by the drag; that handle resizes it; a double click into T makes "type" the tool and puts the caret into
T's story; with T selected, a click on its out port and then on E threads them (the story lists both
frames). The window at the end matches the reviewed picture (compare -fuzz 2%).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
xdo = control_client.xdo


def inspect(c):
    return c.run("document.inspect") or {}


def items(c):
    return {i["id"]: i for s in inspect(c).get("spreads", []) for i in s.get("items", [])}


def selected(c):
    return (inspect(c).get("selection") or {}).get("items", [])


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Screen:
    """Spread points of the page (single, 600 wide: canvas x = spread x - 300) as screen points."""

    def __init__(self, c, wid):
        ui = c("ui.inspect")["result"]
        self.rect = ui["canvasRect"]
        self.view = ui["view"]
        self.zoom = self.view["zoom"]
        self.wid = wid

    def at(self, x, y):
        o = self.view["origin"]
        return (round(self.rect[0] + (x - 300 - o["x"]) * self.zoom),
                round(self.rect[1] + (y - o["y"]) * self.zoom))

    def move(self, p):
        xdo("mousemove", "--window", self.wid, p[0], p[1])

    def click(self, p, keys=(), repeat=1):
        self.move(p)
        for k in keys:
            xdo("keydown", k)
        if repeat > 1:
            xdo("click", "--repeat", repeat, "--delay", 60, 1)
        else:
            xdo("click", 1)
        for k in keys:
            xdo("keyup", k)

    def drag(self, p, dx, dy, keys=()):
        """A press, four steps and a release, with `keys` held throughout."""
        self.move(p)
        for k in keys:
            xdo("keydown", k)
        xdo("mousedown", 1)
        for i in range(1, 5):
            xdo("mousemove", "--window", self.wid, round(p[0] + dx * i / 4), round(p[1] + dy * i / 4))
        xdo("mouseup", 1)
        for k in keys:
            xdo("keyup", k)


def scenario(c):
    c.run("file.new", title="Select", width=600, height=800, pages=1, facingPages=False)
    made = {}
    for name, rect, extra in (("A", [100, 100, 200, 180], {}), ("B", [300, 100, 400, 180], {}),
                              ("L", [100, 250, 200, 330], {}),
                              ("T", [100, 450, 300, 550], {"content": "text", "text": "Hello"}),
                              ("E", [350, 450, 500, 550], {"content": "text"})):
        made[name] = (c.run("frame.create", rect=rect, **extra) or {}).get("id")
    c.run("object.lock", ids=[made["L"]])
    c.run("selection.set", ids=[])
    check(all(made.values()), f"the frames: {made}")
    A, B, L, T, E = (made[k] for k in "ABLTE")
    wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
    wid = (control_client.window_id() or [""])[0]
    if not wid:
        return 1
    control_client.activate_window()
    control_client.after_input(c)
    c("ui.focus")
    c.run("tool.select", tool="selection")
    s = Screen(c, wid)

    # Clicks and Shift-clicks.
    s.click(s.at(150, 140))
    wait_for("a click selects A", lambda: selected(c) == [A])
    s.click(s.at(350, 140), keys=("shift",))
    wait_for("Shift adds B", lambda: selected(c) == [A, B])
    s.click(s.at(150, 140), keys=("shift",))
    wait_for("Shift takes A out", lambda: selected(c) == [B])

    # A marquee over A, B and the locked L takes A and B.
    s.click(s.at(50, 600))
    wait_for("a click on empty canvas clears", lambda: selected(c) == [])
    s.drag(s.at(50, 50), round(400 * s.zoom), round(320 * s.zoom))
    wait_for("the marquee takes A and B, not L", lambda: sorted(selected(c)) == sorted([A, B]))
    check(L not in selected(c), f"the locked frame is not taken: {selected(c)}")

    # Dragging A moves it; undo puts it back.
    s.click(s.at(50, 600))
    s.click(s.at(150, 140))
    wait_for("A selected", lambda: selected(c) == [A])
    before = items(c)[A]["bounds"]
    s.drag(s.at(150, 140), 40, 30)
    moved = wait_for("A moved", lambda: items(c)[A]["bounds"] != before and items(c)[A]["bounds"])
    if moved:
        want = [before[0] + 40 / s.zoom, before[1] + 30 / s.zoom, before[2] + 40 / s.zoom, before[3] + 30 / s.zoom]
        check(near(moved, want, 1.01 / s.zoom), f"A moved to {moved}, not {want}")
    undo = (c.run("document.history") or {}).get("undo", [])
    check(undo[-1:] == ["Move"], f"one undo step: {undo}")
    c.run("edit.undo")
    check(items(c)[A]["bounds"] == before, f"undo puts A back: {items(c)[A]['bounds']}")

    # A press that grabs the bottom-right handle off its centre moves nothing, held or released; a
    # drag from there moves the corner by the drag, not to the pointer.
    corner = s.at(200, 180)
    grab = (corner[0] - 3, corner[1] + 2)
    # Each looked at once the program has run the frames after it: asked at once, a press not yet
    # taken in would pass whatever it did.
    s.move(grab)
    xdo("mousedown", 1)
    control_client.after_input(c)
    check(items(c)[A]["bounds"] == before, f"a press on the handle moves nothing: {items(c)[A]['bounds']}")
    xdo("mouseup", 1)
    control_client.after_input(c)
    check(items(c)[A]["bounds"] == before, f"its release moves nothing: {items(c)[A]['bounds']}")
    undo = (c.run("document.history") or {}).get("undo", [])
    check(undo[-1:] != ["Resize"], f"no resize step: {undo}")
    s.drag(grab, 20, 12)
    resized = wait_for("A resized from off the handle's centre", lambda: items(c)[A]["bounds"] != before and items(c)[A]["bounds"])
    if resized:
        want = [before[0], before[1], before[2] + 20 / s.zoom, before[3] + 12 / s.zoom]
        check(near(resized, want, 0.01 / s.zoom), f"A resized to {resized}, not by the drag to {want}")
    c.run("edit.undo")
    check(items(c)[A]["bounds"] == before, f"undo gives A its size back: {items(c)[A]['bounds']}")

    # The bottom-right handle resizes it.
    s.drag(s.at(200, 180), 50, 20)
    resized = wait_for("A resized", lambda: items(c)[A]["bounds"] != before and items(c)[A]["bounds"])
    if resized:
        want = [before[0], before[1], before[2] + 50 / s.zoom, before[3] + 20 / s.zoom]
        check(near(resized, want, 1.01 / s.zoom), f"A resized to {resized}, not {want}")
    undo = (c.run("document.history") or {}).get("undo", [])
    check(undo[-1:] == ["Resize"], f"one undo step: {undo}")
    c.run("edit.undo")
    check(items(c)[A]["bounds"] == before, f"undo gives A its size back: {items(c)[A]['bounds']}")

    # A double click into the text frame: the type tool, the caret in its story.
    tool = control_client.double_click(c, lambda: s.click(s.at(200, 500), repeat=2))
    check(tool, "the type tool")
    text = (inspect(c).get("selection") or {}).get("text")
    story = items(c)[T].get("story")
    check(tool and text and text.get("story") == story, f"the caret in T's story {story}: {text}")
    c.run("tool.select", tool="selection")

    # T selected, a click on its out port (12 pixels above its bottom-right corner) and one on E
    # thread them.
    s.click(s.at(50, 600))
    s.click(s.at(200, 500))
    wait_for("T selected", lambda: selected(c) == [T])
    corner = s.at(300, 550)
    s.click((corner[0], corner[1] - 12))
    s.click(s.at(425, 500))
    frames = wait_for("the story lists both frames", lambda: next(
        (st["frames"] for st in inspect(c).get("stories", []) if st["id"] == story and len(st["frames"]) == 2), None))
    check(frames == [T, E], f"the thread: {frames}")
    c.run("selection.set", ids=[])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "select")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
