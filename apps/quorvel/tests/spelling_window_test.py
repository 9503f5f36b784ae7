#!/usr/bin/env python3
"""Spelling and the User Dictionary dialog as a person meets them, in the real program under a virtual
X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control
channel.

Usage: spelling_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A text frame holds a story with two misspelled words; with Dynamic Spelling on the canvas underlines
them. Edit > Spelling > User Dictionary… opens the dialog; two hyphenation exceptions typed and added
with Add appear in its list at once, each one undo step (document.inspect); the first one's Remove
takes it away again, and OK closes the dialog with the other kept. The open dialog, with the
squiggles behind it, is held against the reviewed picture.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Edit menu's title, its "Spelling" entry, the submenu's
# "User Dictionary…" entry (reached along the Spelling row), and the dialog centred on the window
# (the word field and Add; with two rows listed, the first row's Remove; with one left, OK); a place on
# the pasteboard.
EDIT_MENU = (72, 18)
SPELLING = (72, 307)
SPELLING_RIGHT = (320, 307)
USER_DICTIONARY = (325, 350)
WORD = (629, 444)
ADD = (748, 445)
FIRST_REMOVE = (595, 461)
OK = (892, 515)
REST = (700, 850)

STORY = "Teh hyphenation exampel"


def listed(c):
    return c.run("hyphenation.list")


def scenario(c, shown):
    if not shown:
        return 1
    c.run("frame.create", rect=[60, 60, 540, 200], content="text", text=STORY)
    c.run("edit.deselectAll")  # no blinking caret in the picture
    c.run("edit.dynamicSpelling", on=True)
    found = c.run("spelling.check", suggestions=False) or []
    check([r.get("word") for r in found] == ["Teh", "exampel"], f"the misspelled words: {found}")

    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.act(c, "a click opens the Edit menu", "ui.click", x=EDIT_MENU[0], y=EDIT_MENU[1])
    control_client.act(c, "the pointer on Spelling", "ui.move", x=SPELLING[0], y=SPELLING[1])
    control_client.act(c, "along Spelling into its submenu", "ui.move", x=SPELLING_RIGHT[0], y=SPELLING_RIGHT[1])
    control_client.act(c, "the pointer on User Dictionary…", "ui.move", x=USER_DICTIONARY[0], y=USER_DICTIONARY[1])
    control_client.act(c, "User Dictionary… is chosen", "ui.click", x=USER_DICTIONARY[0], y=USER_DICTIONARY[1])
    wait_for("the User Dictionary dialog opens", lambda: control_client.open_dialog(c).get("id") == "userDictionary")

    for word, want in (("ex~am~ple", ["ex~am~ple"]), ("hy~phen~ation", ["ex~am~ple", "hy~phen~ation"])):
        control_client.act(c, "a click in the word field", "ui.click", x=WORD[0], y=WORD[1])
        control_client.act(c, f"{word} typed", "ui.text", text=word)
        control_client.act(c, "the pointer on Add", "ui.move", x=ADD[0], y=ADD[1])
        control_client.act(c, "Add", "ui.click", x=ADD[0], y=ADD[1])
        wait_for(f"Add lists {word}", lambda: listed(c) == want)
        check(control_client.open_dialog(c).get("fields", {}).get("word") == "", "Add empties the field")
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["Add Hyphenation Exception"] * 2, f"one undo step each: {labels}")

    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "user-dictionary")

    control_client.act(c, "the pointer on the first Remove", "ui.move", x=FIRST_REMOVE[0], y=FIRST_REMOVE[1])
    control_client.act(c, "Remove", "ui.click", x=FIRST_REMOVE[0], y=FIRST_REMOVE[1])
    wait_for("Remove takes the first exception away", lambda: listed(c) == ["hy~phen~ation"])
    check(control_client.undo_labels(c)[-1:] == ["Remove Hyphenation Exception"], "Remove is an undo step")
    control_client.act(c, "the pointer on OK", "ui.move", x=OK[0], y=OK[1])
    control_client.act(c, "OK", "ui.click", x=OK[0], y=OK[1])
    wait_for("OK closes the dialog", lambda: not control_client.open_dialog(c))
    check(listed(c) == ["hy~phen~ation"], "OK keeps what was added")
    status = (c("ui.inspect").get("result") or {}).get("status")
    check(not status, f"nothing in the status bar: {status}")


if __name__ == "__main__":
    sys.exit(control_client.run_on_drawing_page(scenario, BIN, OUT, "Spelling"))
