#!/usr/bin/env python3
"""Tracked changes as a person reviews them, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control channel.

Usage: track_changes_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A sentence is typed into a frame. Type › Track Changes › Track Changes turns tracking on, and the text
typed after it is listed as one insertion and drawn marked (held against the reviewed picture).
Type › Track Changes › Reject All Changes takes the insertion out again: the story holds the first
sentence only, nothing is listed, and the rejection is one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Type menu's title, its "Track Changes" entry, the
# entries of that submenu, and a place on the pasteboard to rest the pointer.
TYPE_MENU = (131, 18)
TRACK_CHANGES = (150, 543)
TOGGLE, REJECT_ALL = (390, 542), (390, 572)
REST = (700, 850)

FIRST, SECOND = "Hello world.", " Again."


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def choose(c, what, at):
    """Type › Track Changes › WHAT, the pointer moved onto each entry before it is clicked."""
    act(c, "a click opens the Type menu", "ui.click", x=TYPE_MENU[0], y=TYPE_MENU[1])
    act(c, "the pointer goes to Track Changes", "ui.move", x=TRACK_CHANGES[0] - 4, y=TRACK_CHANGES[1])
    act(c, "the submenu opens", "ui.move", x=TRACK_CHANGES[0], y=TRACK_CHANGES[1])
    act(c, "the pointer goes to " + what, "ui.move", x=at[0] - 10, y=at[1])
    act(c, what + " is chosen", "ui.click", x=at[0], y=at[1])


def scenario(c):
    c.run("file.new", title="Track", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 400, 300], content="text", text="", caret=True)
    c("ui.focus")
    act(c, "a sentence typed", "ui.text", text=FIRST)
    story = wait_for("the caret after the sentence", lambda: text_selection(c).get("story"))

    choose(c, "Track Changes", TOGGLE)
    wait_for("tracking on", lambda: "Track Changes" in control_client.undo_labels(c))
    check(c.run("changes.list") == [], "the text typed before tracking is not a change")
    c("ui.focus")
    act(c, "more text typed", "ui.text", text=SECOND)
    changes = wait_for("the insertion listed", lambda: c.run("changes.list"))
    check([(x.get("story"), x.get("kind"), x.get("start"), x.get("text")) for x in changes or []]
          == [(story, "inserted", len(FIRST), SECOND)], f"one insertion of the text typed: {changes}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "track-changes")

    choose(c, "Reject All Changes", REJECT_ALL)
    wait_for("the insertion taken out", lambda: control_client.story_preview(c, story) == FIRST)
    check(c.run("changes.list") == [], "no change is left")
    check(control_client.undo_labels(c)[-1:] == ["Reject All Changes"], "the rejection is one undo step")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "track-changes-rejected")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
