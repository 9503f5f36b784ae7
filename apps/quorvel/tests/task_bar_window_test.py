#!/usr/bin/env python3
"""The Contextual Task Bar as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven over the control channel: ui.click, ui.key and ui.text, then
document.inspect to look.

Usage: task_bar_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A rectangle clicked on the canvas shows the bar under it with the object controls (held against a
reviewed picture, compare -fuzz 2%); pinned at a known place, its Bring to Front puts the rectangle
last in its spread, as document.inspect reports. A text range selected in a text frame shows the text
controls under that frame (a reviewed picture); a size typed into the bar's size field is the size of
the selected text. In a document of 3000 frames the bar adds little to a frame (perf.frameMs), printed
for the record.
"""
import sys

import control_client

FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

REST = (700, 900)
# Where the bar is pinned, from the canvas's top-left corner, and the middles of its controls from the
# bar's top-left corner: the grip 4 points in, then each control 6 points after the last.
PIN = (40, 40)
BRING_TO_FRONT = (156, 18)  # object controls: fill chip, stroke chip, weight, a separator, then it
SIZE_FIELD = (333, 18)      # text controls: family, style, the size icon, then the field


def ui(c):
    return c("ui.inspect")["result"]


def inspect(c):
    return c.run("document.inspect") or {}


def item_ids(c):
    spreads = inspect(c).get("spreads", [])
    return [i.get("id") for i in spreads[0].get("items", [])] if spreads else []


def scenario(c):
    out, reviewed = sys.argv[2], sys.argv[3]
    rect, _, at = control_client.letter_page(c, "Task Bar")
    check(rect is not None, "the canvas shows")
    first = (c.run("frame.create", rect=[100, 100, 300, 250], content="unassigned") or {}).get("id")
    second = (c.run("frame.create", rect=[220, 180, 380, 300], content="unassigned") or {}).get("id")
    c.run("frame.create", rect=[100, 420, 420, 560], content="text", caret=False,
          text="The task bar follows the text that is selected.")
    c.run("selection.set", ids=[])

    # The first rectangle, clicked where only it lies: the bar under it with the object controls.
    f = at(130, 130)
    act(c, "a click on the first rectangle", "ui.click", x=f[0], y=f[1])
    wait_for("the click selects it", lambda: (inspect(c).get("selection") or {}).get("items") == [first])
    act(c, "the pointer at rest", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, out, reviewed, "task-bar-object")

    # Pinned where its controls are known, Bring to Front puts the rectangle last.
    c.run("selection.set", ids=[first])
    c.run("window.taskBarPin", at=list(PIN))
    check(ui(c)["ui"].get("taskBarPin") == list(PIN), f"the pin: {ui(c)['ui'].get('taskBarPin')}")
    check(item_ids(c).index(first) < item_ids(c).index(second), f"the first rectangle under the second: {item_ids(c)}")
    b = (rect[0] + PIN[0] + BRING_TO_FRONT[0], rect[1] + PIN[1] + BRING_TO_FRONT[1])
    act(c, "a click on Bring to Front", "ui.click", x=b[0], y=b[1])
    wait_for("Bring to Front puts the rectangle last", lambda: item_ids(c)[-1] == first)

    # A text range: the bar follows the text frame again, with the text controls.
    c.run("window.taskBarReset")
    story = (inspect(c).get("stories") or [{}])[0].get("id")
    c.run("text.select", story=story, anchor=4, focus=12)
    act(c, "the pointer at rest", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, out, reviewed, "task-bar-text")
    c.run("window.taskBarPin", at=list(PIN))
    s = (rect[0] + PIN[0] + SIZE_FIELD[0], rect[1] + PIN[1] + SIZE_FIELD[1])
    control_client.type_over(c, "the bar's size field", s, "14")
    wait_for("14 typed into the bar is the selected text's size",
             lambda: ((c.run("type.selectionAttrs") or {}).get("char") or {}).get("size") == 14)
    check(inspect(c).get("canUndo") is True, "the size is an undo step")

    # A long document: 3000 frames on 30 pages, one of them selected. The bar's frames cost about
    # what frames without it cost, whatever the document holds.
    c.run("file.new", title="Long", width=612, height=792, pages=30, facingPages=False)
    ids = control_client.hundred_frames_a_page(c, 30)
    check(len(ids) >= 3000, f"the frames made: {len(ids)}")
    c.run("selection.set", ids=ids[:1])
    on, off = control_client.frames_with_and_without(c, lambda: c.run("window.taskBar"), lambda: c.run("window.taskBar"))
    control_client.check_frame_cost(f"the task bar in a document of {len(ids)} frames", on, off)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, sys.argv[1], sys.argv[2]))
