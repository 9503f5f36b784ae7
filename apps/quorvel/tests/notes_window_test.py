#!/usr/bin/env python3
"""Editorial notes as a person adds them, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move, ui.click and ui.text over the control channel.

Usage: notes_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A sentence is typed into a frame, which leaves the text caret at its end. In the Notes panel the note's
text is typed into the field, with spaces and a line break around it, and "New Note at Cursor" adds the
note at the caret without them; the field is empty again and the panel lists the note (held against
the reviewed picture). "Go To" selects the note's mark; "Convert to Text" puts the note's text in its
place, and the panel says the document has no notes.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Notes panel in the dock: its text field, the "New
# Note at Cursor" button, the first note's "Go To" and "Convert to Text" buttons (a note without an
# author), and a place on the pasteboard to rest the pointer.
FIELD = (1280, 93)
NEW_NOTE = (1181, 124)
GO_TO = (1164, 170)
CONVERT = (1220, 170)
REST = (700, 850)

SENTENCE = "Editors leave notes here."
NOTE = "Check the date."


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def click(c, what, at):
    control_client.act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    control_client.act(c, what + " is clicked", "ui.click", x=at[0], y=at[1])


def scenario(c):
    c.run("file.new", title="Notes", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 400, 300], content="text", text="", caret=True)
    c("ui.focus")
    control_client.act(c, "a sentence typed", "ui.text", text=SENTENCE)
    wait_for("the caret after the sentence", lambda: text_selection(c).get("focus") == len(SENTENCE))
    story = text_selection(c).get("story")
    c.run("window.panel.activate", panel="notes")

    click(c, "the note field", FIELD)
    control_client.act(c, "the note's text typed", "ui.text", text="  " + NOTE + " \n")
    click(c, "New Note at Cursor", NEW_NOTE)
    notes = wait_for("the panel's note", lambda: c.run("note.list"))
    check([(n.get("story"), n.get("at"), n.get("text"), n.get("author")) for n in notes or []]
          == [(story, len(SENTENCE), NOTE, "")],
          f"one note after the sentence, its text without the spaces and the line break: {notes}")
    text = control_client.story_preview(c, story)
    check(text == SENTENCE + "\ue010", f"the note's mark ends the text: {text!r}")
    check("New Note" in control_client.undo_labels(c), "the new note is an undo step")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "notes")

    click(c, "Go To", GO_TO)
    wait_for("Go To selects the note's mark",
             lambda: (lambda s: (s.get("anchor"), s.get("focus")) == (len(SENTENCE), len(SENTENCE) + 3))(
                 text_selection(c)))
    click(c, "Convert to Text", CONVERT)
    wait_for("the note's text in place of its mark",
             lambda: control_client.story_preview(c, story) == SENTENCE + NOTE)
    check(c.run("note.list") == [], "no note is left")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "notes-converted")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
