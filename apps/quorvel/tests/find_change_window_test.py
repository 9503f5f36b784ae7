#!/usr/bin/env python3
"""The Find/Change dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.key, ui.drag, ui.text and ui.click over the control channel.

Usage: find_change_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A story typed into a new text frame; Edit > Find/Change… opens the dialog, "cat" typed into Find what
and "dog" into Change to, and Change All changes both words (document.inspect's story preview), says
so in the dialog's status line and makes one undo step. The dialog is held against the reviewed
picture; OK closes it.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Edit menu's title and its "Find/Change…" entry; the
# dialog centred on the window (Find what, Change to, Change All, OK); a place on the pasteboard.
EDIT_MENU = (72, 18)
FIND_CHANGE = (85, 258)
FIND_WHAT = (706, 402)
CHANGE_TO = (706, 429)
CHANGE_ALL = (607, 510)
OK = (894, 546)
REST = (700, 850)

STORY = "The cat sat by the cat flap"


def stories(c):
    return (c.run("document.inspect") or {}).get("stories") or []


def scenario(c, shown):
    at = control_client.page_points(c, 600)
    if not shown or not at or not control_client.choose_tool(c, "T", "type"):
        return 1
    a, b = at(72, 72), at(528, 300)
    control_client.act(c, "a frame dragged", "ui.drag", x=a[0], y=a[1], toX=b[0], toY=b[1], steps=12)
    control_client.act(c, "a story typed", "ui.text", text=STORY)
    wait_for("the story typed", lambda: [s.get("preview") for s in stories(c)] == [STORY])

    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.act(c, "a click opens the Edit menu", "ui.click", x=EDIT_MENU[0], y=EDIT_MENU[1])
    control_client.act(c, "Find/Change… is chosen", "ui.click", x=FIND_CHANGE[0], y=FIND_CHANGE[1])
    wait_for("the Find/Change dialog opens", lambda: control_client.open_dialog(c).get("id") == "findChange")

    control_client.act(c, "a click in Find what", "ui.click", x=FIND_WHAT[0], y=FIND_WHAT[1])
    control_client.act(c, "cat typed", "ui.text", text="cat")
    control_client.act(c, "a click in Change to", "ui.click", x=CHANGE_TO[0], y=CHANGE_TO[1])
    control_client.act(c, "dog typed", "ui.text", text="dog")
    fields = control_client.open_dialog(c).get("fields", {})
    check(fields.get("find") == "cat" and fields.get("change") == "dog", f"the typed fields: {fields}")
    control_client.act(c, "Change All", "ui.click", x=CHANGE_ALL[0], y=CHANGE_ALL[1])
    changed = "The dog sat by the dog flap"
    wait_for("Change All changes both words", lambda: [s.get("preview") for s in stories(c)] == [changed])
    status = control_client.open_dialog(c).get("fields", {}).get("status")
    check(status == "2 replacement(s) made", f"the status line: {status}")
    labels = control_client.undo_labels(c)
    check(labels[-1:] == ["Change All"], f"one undo step: {labels}")

    # A range rather than the caret for the picture: the caret blinks, a range stands still.
    c.run("text.select", story=stories(c)[0].get("id"), anchor=4, focus=7)
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "find-change")
    control_client.act(c, "OK", "ui.click", x=OK[0], y=OK[1])
    wait_for("OK closes the dialog", lambda: not control_client.open_dialog(c))
    check([s.get("preview") for s in stories(c)] == [changed], "OK finds nothing more to change")


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Find"))
