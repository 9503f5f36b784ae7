#!/usr/bin/env python3
"""Hyperlinks as a person makes them in the Hyperlinks panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control
channel.

Usage: hyperlinks_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With a word of a story selected, an address typed after the field's "https://" and New make a link
on that word, listed by its address (held against the reviewed picture). With the selection moved
elsewhere, a click on the row's name selects the linked word again; the row's Delete removes the
link, one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Hyperlinks panel in the dock: the end of the address
# field, New beside it, the first row's name and its Delete; a place on the pasteboard.
FIELD_END = (1290, 89)
NEW = (1330, 89)
NAME = (1200, 112)
DELETE = (1414, 112)
REST = (700, 850)

STORY = "Visit our site today."


def inspect(c):
    return c.run("document.inspect") or {}


def links(c):
    return [(h.get("name"), h.get("source"), h.get("dest")) for h in c.run("hyperlink.list") or []]


def click(c, what, at):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1])


def scenario(c):
    c.run("file.new", title="Links", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 160], content="text", text=STORY)
    story = (inspect(c).get("stories") or [{}])[0].get("id")
    c.run("window.panel.activate", panel="hyperlinks")
    c.run("text.select", story=story, anchor=10, focus=14)

    click(c, "the end of the address field", FIELD_END)
    act(c, "the rest of the address typed", "ui.text", text="example.org/")
    click(c, "New", NEW)
    want = [("https://example.org/", {"kind": "text", "story": story, "start": 10, "end": 14},
             {"kind": "url", "value": "https://example.org/"})]
    wait_for("the link on the selected word", lambda: links(c) == want)
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "hyperlinks")

    c.run("text.select", story=story, anchor=0, focus=0)
    click(c, "the link's name", NAME)
    wait_for("the linked word selected again",
             lambda: (inspect(c).get("selection") or {}).get("text", {}).get("anchor") == 10 and
             inspect(c)["selection"]["text"].get("focus") == 14)

    click(c, "the row's Delete", DELETE)
    wait_for("the link deleted", lambda: links(c) == [])
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["New Hyperlink…", "Delete Hyperlink"], f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
