#!/usr/bin/env python3
"""What a person sees of the selection, in the real program under a virtual X server (run inside
xvfb-run) with openbox managing its window, driven over the control channel: ui.click and ui.key as a
person gives them, document.inspect to look, ui.screenshot against reviewed pictures.

Usage: selection_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A story of black text with a red stretch flows from frame A into frame B. A range across both colours
is selected: the window shows it in inverse video (black text white, red text cyan on black) and
matches the reviewed picture "selection-text". A click on A selects it: its box with eight handles,
its ports and the thread line to B show ("selection-frame"). Shift+Right moves it 10 points, Delete
removes it, edit.undo brings it back, Escape deselects. Before the click, requests that change
nothing leave the window's picture (as the X server holds it) as it was, and that picture is the one
the window's screenshot gives; after it, the selection reaches the screen.
"""
import os
import sys

import control_client

FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

TEXT = ("Selected text shows in inverse video on the canvas while the rest of the story stays as it is "
        "printed. This story runs from the first frame into the second one through their ports, and "
        "a thread line joins them while one of its frames is selected. More words follow here so that "
        "the text fills the first frame and carries on below it, into the second frame of the thread. "
        "There it goes on for a few lines more, set in the same paragraph, until the story has said all it "
        "has to say about the selection and the way the canvas shows it.")


def inspect(c):
    return c.run("document.inspect") or {}


def items(c):
    return {i["id"]: i for s in inspect(c).get("spreads", []) for i in s.get("items", [])}


def selection(c):
    return inspect(c).get("selection") or {}


def scenario(c):
    out, reviewed = sys.argv[2], sys.argv[3]
    c.run("file.new", title="Selection", width=600, height=800, pages=1, facingPages=False)
    c.run("swatch.create", name="Red", color="#ff0000")
    a = (c.run("frame.create", rect=[100, 100, 400, 220], content="text", text=TEXT) or {}).get("id")
    b = (c.run("frame.create", rect=[100, 300, 400, 420], content="text") or {}).get("id")
    c.run("text.thread", **{"from": a, "to": b})
    story = items(c).get(a, {}).get("story")
    check(a and b and story, f"the frames {a}, {b} and the story {story}")
    c.run("text.select", story=story, anchor=30, focus=60)
    c.run("type.char", attrs={"fill": "Red"})
    c.run("text.select", story=story, anchor=14, focus=120)
    # The canvas is laid out and the document's view fitted in the frames after file.new.
    ui = wait_for("the canvas rectangle and the view", lambda: (
        lambda r: r if r.get("canvasRect") and r.get("view") else None)(c("ui.inspect")["result"]))
    rect, origin, zoom = ui["canvasRect"], ui["view"]["origin"], ui["view"]["zoom"]

    def at(x, y):
        # Spread points of the 600-point page (canvas x = spread x - 300) as window points.
        return rect[0] + (x - 300 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

    text = selection(c).get("text") or {}
    check(text.get("anchor") == 14 and text.get("focus") == 120, f"the range: {text}")
    control_client.window_matches_reviewed(c, out, reviewed, "selection-text")

    def act(name, method, **params):
        r = c(method, **params)
        check(r.get("ok"), f"{name}: {r}")

    c.run("selection.set", ids=[])
    # Requests that change nothing are answered in frames that leave the picture on the screen as
    # it was, and it is the picture the window draws (its own screenshot, without taking the focus).
    screen = os.path.join(out, "screen-%s.png")
    before = control_client.settled_on_screen(screen % "before")
    check(before is not None, "the window settles before the idle requests")
    c("document.inspect")
    control_client.after_input(c)  # ui.inspect until two frames more have run
    check(control_client.on_screen(screen % "idle") == before, "idle requests keep the picture on the screen")
    shot = c("ui.screenshot", path=screen % "shot", focus=False)
    check(shot.get("ok") and control_client.rgb_of(screen % "shot") == before,
          f"the window's screenshot is the picture on the screen: {shot}")
    p = at(250, 160)
    act("a click on frame A", "ui.click", x=p[0], y=p[1])
    wait_for("A selected", lambda: selection(c).get("items") == [a])
    # What the click changed reaches the screen, and the screen then matches the window's screenshot.
    after = wait_for("the click's selection on the screen", lambda: (
        lambda now: now if now is not None and now != before else None)(
            control_client.settled_on_screen(screen % "clicked")))
    shot = c("ui.screenshot", path=screen % "clicked-shot", focus=False)
    check(shot.get("ok") and control_client.rgb_of(screen % "clicked-shot") == after,
          "the screenshot after the click is the picture on the screen")
    control_client.window_matches_reviewed(c, out, reviewed, "selection-frame")

    placed = items(c)[a]["bounds"]
    act("Shift+Right", "ui.key", key="right", shift=True)
    wait_for("A moved 10 points right",
             lambda: items(c)[a]["bounds"] == [placed[0] + 10, placed[1], placed[2] + 10, placed[3]])
    act("Delete", "ui.key", key="delete")
    wait_for("A removed", lambda: a not in items(c))
    c.run("edit.undo")
    wait_for("edit.undo brings A back", lambda: a in items(c) and items(c)[a]["bounds"][0] == placed[0] + 10)
    c.run("selection.set", ids=[a])
    act("Escape", "ui.key", key="escape")
    wait_for("Escape deselects", lambda: selection(c).get("items") == [])


def main():
    out = sys.argv[2]
    stopped = control_client.run_in_window(scenario, sys.argv[1], out, control_client.SNAPPING_OFF)
    # Frames the same as the picture on the screen were left undrawn (the idle requests' among them).
    err = open(os.path.join(out, "quorvel.err"), encoding="utf-8", errors="replace").read()
    line = [l for l in err.splitlines() if "left undrawn:" in l]
    check(bool(line) and int(line[-1].split("left undrawn:")[1].split()[0]) > 0,
          f"frames left undrawn: {line[-1:]}")
    return 1 if FAILURES or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
