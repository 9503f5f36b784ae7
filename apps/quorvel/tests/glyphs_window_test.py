#!/usr/bin/env python3
"""Inserting a character from the Glyphs panel as a person does, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control
channel.

Usage: glyphs_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret at the end of a story, the panel opened from Window > Glyphs browses the font at the
caret. "U+00E9" typed into its search field lists é beside the characters the query holds; a click on
é's cell puts it at the caret, and é then stands in the row of recently used characters (held against
the reviewed picture), whose button inserts it once more. Each insertion is one undo step of typing.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
move_and_click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Glyphs panel in the dock: the search field, the cell
# of the sixth glyph of the grid's first row while the recent row is empty, the first button of the
# recent row once it shows, and a place on the pasteboard.
SEARCH = (1250, 113)
SIXTH_CELL = (1300, 137)
RECENT = (1206, 138)
REST = (700, 850)

STORY = "Caf"


def story_text(c):
    stories = (c.run("document.inspect") or {}).get("stories") or []
    return stories[0].get("preview") if stories else None


def scenario(c):
    c.run("file.new", title="Glyphs", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 160], content="text", text=STORY)
    story = ((c.run("document.inspect") or {}).get("stories") or [{}])[0].get("id")
    c.run("text.select", story=story, anchor=len(STORY), focus=len(STORY))
    c.run("window.panel", panel="glyphs")
    control_client.after_input(c, 3)

    move_and_click(c, "the search field", SEARCH)
    act(c, "a code point typed", "ui.text", text="U+00E9")
    move_and_click(c, "the cell of é", SIXTH_CELL)
    wait_for("é at the caret", lambda: story_text(c) == STORY + "\u00e9")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "glyphs")

    move_and_click(c, "é in the recent row", RECENT)
    wait_for("é inserted again", lambda: story_text(c) == STORY + "\u00e9\u00e9")
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["Type", "Type"], f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
