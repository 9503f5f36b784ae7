#!/usr/bin/env python3
"""Setting type on a path as a new user does it, in the real program under a virtual X server (run
inside xvfb-run) with openbox managing its window, driven by the control channel's ui.key, ui.drag,
ui.click and ui.text.

Usage: path_type_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With snapping off (ui.json), on one 600 x 800 page: L and a drag draw a circle of radius 150; Shift+T
chooses the Type on a Path tool, whose click on the circle's left edge puts a new story on it and
hands over to the type tool with the caret in that story; the words typed run along the circle from
its left point over the top (the window held against the reviewed picture, compare -fuzz 2%). With
the selection tool, a drag of the bracket at the circle's left point up to its top moves that bracket
a quarter of the way round. Undo takes the bracket, the words and then the story off the circle.
"""
import math
import os
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

WORDS = "Type runs along the circle"
RADIUS = 150


def items(c):
    return list(control_client.top_items(c).values())


def path_setting(c, item_id):
    """The circle's type-on-path settings as the saved file holds them ({} without)."""
    item = control_client.saved_item(c, os.path.join(OUT, "path-type.quorvel"), item_id)
    content = item.get("content") or {}
    text = content.get("text") or content
    return (text.get("options") or {}).get("path") or {}


def scenario(c, shown):
    if not shown:
        return 1
    at = control_client.page_pointer(c, 600)

    # L chooses the ellipse tool; a drag draws a circle about (300, 400).
    control_client.choose_tool(c, "L", "ellipse")
    a, b = at(300 - RADIUS, 400 - RADIUS), at(300 + RADIUS, 400 + RADIUS)
    control_client.drag_between(c, a, b, "ui.drag draws the circle")
    circle = wait_for("a circle", lambda: (lambda i: i[0] if len(i) == 1 else None)(items(c)))
    if not circle:
        return 1
    cid = circle["id"]

    # Shift+T chooses the Type on a Path tool; a click on the circle's left edge puts a story on it
    # and leaves the type tool with the caret in the new story.
    check(c("ui.key", key="T", shift=True).get("ok"), "ui.key Shift+T")
    wait_for("Shift+T chooses the Type on a Path tool", lambda: c("ui.inspect")["result"]["tool"] == "typeOnPath")
    check(c("ui.click", **at(300 - RADIUS, 400)).get("ok"), "ui.click on the circle")
    wait_for("the type tool takes over", lambda: c("ui.inspect")["result"]["tool"] == "type")
    control_client.after_control_input(c)
    clicked = time.monotonic()  # the click's release has reached the program's frames
    text = wait_for("a caret in a new story", lambda: ((c.run("document.inspect") or {}).get("selection") or {})
                    .get("text"))
    story = (text or {}).get("story")
    check(text and text.get("frame") == cid and text.get("focus") == 0, f"the caret: {text}")
    check(path_setting(c, cid) == {"start": 0.0, "flip": False, "align": "baseline"},
          f"the circle's settings: {path_setting(c, cid)}")

    # The words typed go on the circle.
    check(c("ui.text", text=WORDS).get("ok"), "ui.text types the words")
    wait_for("the words on the circle", lambda: control_client.story_preview(c, story) == WORDS)
    control_client.after_control_input(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "path-type")

    # The selection tool drags the bracket at the circle's left point up to its top: the bracket
    # lies a quarter of the way round.
    c.run("tool.select", tool="selection")
    wait_for("the selection tool", lambda: c("ui.inspect")["result"]["tool"] == "selection")
    c.run("selection.set", ids=[cid])
    control_client.after_input(c)
    a, b = at(300 - RADIUS, 400), at(300, 400 - RADIUS)
    # The drag presses where the click on the circle let go: within the program's double-click time
    # of that release (0.3 s, as the frames that see them tell it) the press is the click's second,
    # which puts the caret in the text instead of taking the bracket. The steps between take about
    # that long (0.29-0.51 s measured beside other window tests), so the press waits out the time.
    time.sleep(max(0.0, clicked + control_client.PRESS_GAP - time.monotonic()))
    control_client.drag_between(c, a, b, "ui.drag moves the bracket")
    quarter = math.pi * RADIUS / 2

    def moved():
        s = path_setting(c, cid)
        return s if any(abs((s.get(k) or 0) - quarter) < 3 for k in ("start", "end")) else None
    check(wait_for("the bracket a quarter of the way round", moved), f"the settings: {path_setting(c, cid)}")

    # Undo takes back the bracket, the typing and the story on the path.
    labels = control_client.undo_labels(c)
    check(labels[-1:] == ["Move Bracket"] or labels[-1:] == ["Type on a Path Options…"], f"undo steps: {labels}")
    while control_client.undo_labels(c) and control_client.undo_labels(c)[-1] != "Type on a Path":
        c.run("edit.undo")
    c.run("edit.undo")
    wait_for("the circle empty again", lambda: path_setting(c, cid) == {} and
             control_client.story_preview(c, story) is None)


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Type on a path"))
