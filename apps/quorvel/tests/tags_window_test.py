#!/usr/bin/env python3
"""XML tags as a person makes and applies them in the Tags panel, in the real program under a virtual
X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control
channel.

Usage: tags_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A name typed with blanks around it and New make the tag without them. With a frame selected the
tag's button tags the frame, which the structure then lists in its row (the panel held against the
reviewed picture); with another frame selected, a click on that row selects the tagged frame. The
tag row's Delete deletes the tag and takes it off the frame; each change is one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Tags panel in the dock: the new tag's field and New,
# the first tag row's name and Delete, the first element of the structure; a place on the pasteboard.
FIELD = (1212, 88)
NEW = (1308, 88)
TAG = (1200, 113)
DELETE = (1410, 114)
ELEMENT = (1200, 211)
REST = (700, 850)
STORY = "Tagged words of the story"


def tags(c):
    return [t.get("name") for t in (c.run("xml.tags") or {}).get("tags") or []]


def elements(c):
    return [(e.get("tag"), e.get("id")) for e in (c.run("xml.structure") or {}).get("elements") or []]


def scenario(c):
    c.run("file.new", title="Tags", width=612, height=792, pages=1, facingPages=False)
    frame = (c.run("frame.create", rect=[72, 72, 400, 160], content="text", text=STORY) or {}).get("id")
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="tags")
    control_client.after_control_input(c)

    click(c, "the new tag's field", FIELD)
    act(c, "a name typed", "ui.text", text="  Story ")
    click(c, "New", NEW)
    wait_for("the new tag", lambda: tags(c) == ["Story"])
    check(elements(c) == [], f"nothing tagged yet: {elements(c)}")

    c.run("selection.set", ids=[frame])
    control_client.after_control_input(c)
    click(c, "the tag's button", TAG)
    wait_for("the frame tagged", lambda: elements(c) == [("Story", frame)])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "tags")

    other = (c.run("frame.create", rect=[72, 300, 400, 400]) or {}).get("id")
    c.run("selection.set", ids=[other])
    control_client.after_control_input(c)
    click(c, "the structure's element", ELEMENT)
    wait_for("the element's frame selected", lambda: control_client.selected_items(c) == [frame])

    click(c, "the tag's Delete", DELETE)
    wait_for("the tag deleted", lambda: tags(c) == [] and elements(c) == [])
    labels = control_client.undo_labels(c)
    check(labels[-4:] == ["New Tag", "Tag Frame", "Create Frame", "Delete Tag"], f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
