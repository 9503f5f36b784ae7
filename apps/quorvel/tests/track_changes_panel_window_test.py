#!/usr/bin/env python3
"""The Track Changes panel as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: track_changes_panel_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With tracking on, "two" in a story is typed over with "2": the panel, shown in the dock, lists the
deletion (struck through) and the insertion, held against the reviewed picture. Reject on the
deletion brings "two" back unmarked; Reject All then takes the inserted "2" out, leaving the story as
it was and "No changes."; a click on the switch turns tracking off, so that text typed after it is no
change.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: in the dock (from x 1130), the panel's switch, the Reject
# button of its first row, and Reject All under the list once one of the two rows has gone; a place on
# the pasteboard.
SWITCH = (1150, 89)
FIRST_REJECT = (1408, 118)
REJECT_ALL = (1355, 151)
REST = (700, 820)

STORY = "one two three"


def stories(c):
    return (c.run("document.inspect") or {}).get("stories") or []


def changes(c):
    return [(ch.get("kind"), ch.get("text")) for ch in (c.run("changes.list") or [])]


def scenario(c):
    c.run("file.new", title="Changes", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 160], content="text", text=STORY)
    story = stories(c)[0].get("id")
    c.run("changes.track", on=True)
    c.run("text.select", story=story, anchor=4, focus=7)
    c.run("text.insert", text="2")
    check(changes(c) == [("deleted", "two"), ("inserted", "2")], f"the tracked changes: {changes(c)}")

    c.run("window.panel.activate", panel="trackChanges")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "track-changes-panel")

    control_client.act(c, "the pointer on the first row's Reject", "ui.move", x=FIRST_REJECT[0], y=FIRST_REJECT[1])
    control_client.act(c, "Reject the deletion", "ui.click", x=FIRST_REJECT[0], y=FIRST_REJECT[1])
    wait_for("the deleted word comes back", lambda: changes(c) == [("inserted", "2")])
    check([s.get("preview") for s in stories(c)] == ["one two2 three"], f"the story: {stories(c)}")

    control_client.act(c, "the pointer on Reject All", "ui.move", x=REJECT_ALL[0], y=REJECT_ALL[1])
    control_client.act(c, "Reject All", "ui.click", x=REJECT_ALL[0], y=REJECT_ALL[1])
    wait_for("the inserted text goes", lambda: changes(c) == [])
    check([s.get("preview") for s in stories(c)] == [STORY], f"the story as it was: {stories(c)}")
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["Reject Change", "Reject All Changes"], f"one undo step each: {labels}")

    control_client.act(c, "the pointer on the switch", "ui.move", x=SWITCH[0], y=SWITCH[1])
    control_client.act(c, "the switch turns tracking off", "ui.click", x=SWITCH[0], y=SWITCH[1])
    wait_for("tracking is off", lambda: control_client.undo_labels(c)[-1:] == ["Track Changes"])
    c.run("text.select", story=story, anchor=0, focus=0)
    c.run("text.insert", text="Just ")
    check(changes(c) == [], f"text typed with tracking off is no change: {changes(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
