#!/usr/bin/env python3
"""Bookmarks as a person keeps them in the Bookmarks panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: bookmarks_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

In a document of three pages, New Bookmark for This Page bookmarks the first page, in view. A click
on the row of a bookmark of the third page brings that page into view, and the button then
bookmarks the third page (the panel held against the reviewed picture). The first row's Delete
removes that bookmark, one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Bookmarks panel in the dock: its button, the name of
# the first and the second row and the first row's Delete; a place on the pasteboard.
ADD = (1180, 89)
FIRST = (1200, 112)
SECOND = (1200, 127)
FIRST_DELETE = (1414, 112)
REST = (700, 850)


def marks(c):
    return [(b.get("name"), b.get("page")) for b in c.run("bookmark.list") or []]


def click(c, what, at):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1])


def scenario(c):
    c.run("file.new", title="Marks", width=612, height=792, pages=3, facingPages=False)
    c.run("window.panel.activate", panel="bookmarks")
    control_client.after_control_input(c)

    click(c, "New Bookmark for This Page", ADD)
    wait_for("the first page bookmarked", lambda: marks(c) == [("Bookmark 1", 0)])
    c.run("bookmark.add", page=3, name="Back")
    wait_for("a bookmark of the third page", lambda: marks(c) == [("Bookmark 1", 0), ("Back", 2)])
    before = c("ui.inspect")["result"].get("view")
    click(c, "the third page's bookmark", SECOND)
    wait_for("the view moves", lambda: c("ui.inspect")["result"].get("view") != before)
    check(marks(c) == [("Bookmark 1", 0), ("Back", 2)], f"going to a page changes no bookmark: {marks(c)}")
    click(c, "New Bookmark for This Page", ADD)
    wait_for("the third page bookmarked",
             lambda: marks(c) == [("Bookmark 1", 0), ("Back", 2), ("Bookmark 3", 2)])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "bookmarks")

    click(c, "the first row's Delete", FIRST_DELETE)
    wait_for("the first bookmark deleted", lambda: marks(c) == [("Back", 2), ("Bookmark 3", 2)])
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["New Bookmark", "Delete Bookmark"], f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
