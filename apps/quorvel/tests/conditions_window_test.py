#!/usr/bin/env python3
"""Conditional text as a person works with it in the Conditional Text panel, in the real program under
a virtual X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the
control channel.

Usage: conditions_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A condition's name typed into the panel's field, with spaces around it, is made by New without them.
A click on its name with a word of a story selected applies it there: its box is ticked and Remove
Conditions from Selection appears (held against the reviewed picture). A second click takes it off
again; the eye hides the condition's text and shows it again; Delete Condition in the row's menu
removes the condition and leaves the text.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Conditional Text panel in the dock: the field for a
# new condition's name and the New button while the document has no condition, the first row's eye
# and name once it has one, and a place on the pasteboard.
FIELD = (1216, 113)
NEW = (1317, 113)
EYE = (1152, 89)
NAME = (1200, 89)
REST = (700, 850)

STORY = "Keep this sentence."


def stories(c):
    return (c.run("document.inspect") or {}).get("stories") or []


def applied(c):
    attrs = c.run("type.selectionAttrs") or {}
    return (attrs.get("char") or {}).get("conditions") or []


def conditions(c):
    return [(x.get("name"), x.get("visible")) for x in c.run("condition.list") or []]


def click(c, what, at, **more):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1], **more)


def scenario(c):
    c.run("file.new", title="Conditions", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 160], content="text", text=STORY)
    story = stories(c)[0].get("id")
    c.run("window.panel.activate", panel="conditions")

    click(c, "the name field", FIELD)
    act(c, "a name typed", "ui.text", text="  Draft ")
    click(c, "New", NEW)
    wait_for("the new condition", lambda: conditions(c) == [("Draft", True)])

    c.run("text.select", story=story, anchor=5, focus=9)
    click(c, "the condition's name", NAME)
    wait_for("the condition on the selected word", lambda: applied(c) == ["Draft"])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "conditions")
    click(c, "the condition's name again", NAME)
    wait_for("the condition taken off", lambda: applied(c) == [])

    click(c, "the eye", EYE)
    wait_for("the condition hidden", lambda: conditions(c) == [("Draft", False)])
    click(c, "the eye again", EYE)
    wait_for("the condition shown", lambda: conditions(c) == [("Draft", True)])

    click(c, "the condition's name with the secondary button", NAME, button="right")
    control_client.after_input(c)
    act(c, "the pointer goes to Delete Condition", "ui.move", x=NAME[0] + 30, y=NAME[1] + 14)
    act(c, "Delete Condition is chosen", "ui.click", x=NAME[0] + 30, y=NAME[1] + 14)
    wait_for("the condition deleted", lambda: conditions(c) == [])
    check([s.get("preview") for s in stories(c)] == [STORY], f"the text stays: {stories(c)}")
    labels = control_client.undo_labels(c)
    check(labels[-1:] == ["Delete Condition"], f"one undo step: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
