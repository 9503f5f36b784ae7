#!/usr/bin/env python3
"""A person's everyday actions on a crowded document, in the real program under a virtual X server (run
inside xvfb-run) with openbox managing its window, given over the control channel as a person gives
them: ui.click, ui.drag, ui.key and ui.text, then document.inspect and ui.inspect to look.

Usage: actions_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On 20 pages of 100 frames each and a text frame at the foot of the first page (snapping off): a click
selects a frame and a Shift-click adds its neighbour; a drag moves both and Ctrl+Z puts them back
(the tool stays the selection tool); a marquee takes the 25 frames it covers, Delete removes them and
Ctrl+Z brings them back; a double click into the text frame places the caret, typed text and
Backspace change the story, Escape goes back to the frame; Ctrl+W asks about the unsaved changes and
Escape keeps the document; Shift+Right nudges the frame by ten times the keyboard increment and Ctrl+Z
puts it back. The window at the end matches the reviewed picture
(compare -fuzz 2%).

bench/action_frames.py runs the same actions on an optimised build and reports the slowest frame
each one takes.
"""
import json
import sys
import time

import control_client

FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

PAGES, PER_PAGE = 20, 100


def frame_rect(k):
    """Frame k of a page: ten columns of 40 x 50 points, 52 apart, in rows 70 apart."""
    x, y = 40 + (k % 10) * 52, 60 + (k // 10) * 70
    return [x, y, x + 40, y + 50]


def crowded_document(c):
    """The pages and their frames; gives the text frame's id and its story's id."""
    c.run("file.new", title="Crowded", width=600, height=800, pages=PAGES, facingPages=False)
    steps = ["frame.create " + json.dumps({"spread": p, "rect": frame_rect(k)})
             for p in range(PAGES) for k in range(PER_PAGE)]
    c.run("script.run", text="\n".join(steps))
    text = (c.run("frame.create", spread=0, rect=[40, 745, 560, 790], content="text",
                  text="Hello there, a person types here.") or {}).get("id")
    c.run("selection.set", ids=[])
    return text


def inspect(c):
    return c.run("document.inspect") or {}


def first_page_items(c):
    spreads = inspect(c).get("spreads", [])
    return {i["id"]: i for i in spreads[0].get("items", [])} if spreads else {}


def selected(c):
    return (inspect(c).get("selection") or {}).get("items", [])


def story(c, frame):
    return next((s for s in inspect(c).get("stories", []) if frame in s.get("frames", [])), {})


def ui(c):
    return c("ui.inspect")["result"]


def actions(c, text_frame, act):
    """The actions, each given to `act(name, method, **params)`, which sends it, and checked after it.
    The page is the first one, fitted in the window when the document was made."""
    view = ui(c)
    rect, origin, zoom = view["canvasRect"], view["view"]["origin"], view["view"]["zoom"]

    def at(x, y):
        # Spread points of the 600-point page (canvas x = spread x - 300) as window points.
        return rect[0] + (x - 300 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

    items = first_page_items(c)
    ids = sorted(i for i in items if i != text_frame)
    a_id, b_id = ids[0], ids[1]
    a, b = at(60, 85), at(112, 85)
    act("a click selects a frame", "ui.click", x=a[0], y=a[1])
    wait_for("the click selects the first frame", lambda: selected(c) == [a_id])
    act("a Shift-click adds its neighbour", "ui.click", x=b[0], y=b[1], shift=True)
    wait_for("Shift adds the second", lambda: selected(c) == [a_id, b_id])

    before = {i: items[i]["bounds"] for i in (a_id, b_id)}
    act("a drag moves both", "ui.drag", x=a[0], y=a[1], toX=a[0] + 60, toY=a[1] + 40, steps=12)
    want = {i: [before[i][0] + 60 / zoom, before[i][1] + 40 / zoom, before[i][2] + 60 / zoom, before[i][3] + 40 / zoom]
            for i in before}

    def dragged():
        now = first_page_items(c)
        return all(abs(p - q) <= 1.01 / zoom for i in before for p, q in zip(now[i]["bounds"], want[i]))

    if not wait_for("both frames moved with the pointer", dragged):
        now = first_page_items(c)
        for i in before:
            check(False, f"frame {i} moved to {now[i]['bounds']}, not {want[i]}")
    act("Ctrl+Z undoes the move", "ui.key", key="Z", ctrl=True)
    wait_for("undo puts them back", lambda: all(first_page_items(c)[i]["bounds"] == before[i] for i in before))
    check(ui(c)["tool"] == "selection", f"Ctrl+Z leaves the tool alone: {ui(c)['tool']}")

    e, f = at(20, 40), at(300, 400)
    act("a marquee over 25 frames", "ui.drag", x=e[0], y=e[1], toX=f[0], toY=f[1], steps=12)
    wait_for("the marquee takes the 25 frames it covers", lambda: len(selected(c)) == 25)
    act("Delete removes them", "ui.key", key="delete")
    wait_for("the page keeps 75 frames and the text", lambda: len(first_page_items(c)) == PER_PAGE - 25 + 1)
    act("Ctrl+Z brings them back", "ui.key", key="Z", ctrl=True)
    wait_for("undo brings them back", lambda: len(first_page_items(c)) == PER_PAGE + 1)

    t = at(200, 767)
    check(control_client.ui_double_click(c, t[0], t[1]), "a double click into the text chooses the type tool")
    wait_for("the type tool with the caret in the story",
             lambda: ui(c)["tool"] == "type" and (inspect(c).get("selection") or {}).get("text"))
    length = story(c, text_frame).get("length", 0)
    act("typing", "ui.text", text=" Again")
    wait_for("the typed text joins the story", lambda: story(c, text_frame).get("length") == length + 6)
    act("Backspace", "ui.key", key="backspace")
    wait_for("Backspace takes a character", lambda: story(c, text_frame).get("length") == length + 5)
    act("Escape goes back to the frame", "ui.key", key="escape")
    wait_for("the text frame selected", lambda: selected(c) == [text_frame])

    act("Ctrl+W asks about the changes", "ui.key", key="W", ctrl=True)
    wait_for("the question", lambda: ui(c)["dialog"] is not None)
    act("Escape keeps the document", "ui.key", key="escape")
    wait_for("the question gone, the document open",
             lambda: ui(c)["dialog"] is None and len(ui(c)["documents"]) == 1)

    placed = first_page_items(c)[text_frame]["bounds"]
    act("Shift+Right nudges the frame", "ui.key", key="right", shift=True)
    wait_for("the frame moved 10 points right",
             lambda: first_page_items(c)[text_frame]["bounds"] == [placed[0] + 10, placed[1], placed[2] + 10, placed[3]])
    act("Ctrl+Z puts it back", "ui.key", key="Z", ctrl=True)
    wait_for("the frame back", lambda: first_page_items(c)[text_frame]["bounds"] == placed)


def scenario(c):
    out, reviewed = sys.argv[2], sys.argv[3]
    text_frame = crowded_document(c)
    check(text_frame is not None, "the text frame")
    wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"])

    def act(name, method, **params):
        r = c(method, **params)
        check(r.get("ok"), f"{name}: {r}")

    actions(c, text_frame, act)
    c.run("selection.set", ids=[])
    control_client.window_matches_reviewed(c, out, reviewed, "actions")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, sys.argv[1], sys.argv[2], '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
