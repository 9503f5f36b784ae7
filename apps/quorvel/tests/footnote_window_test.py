#!/usr/bin/env python3
"""A footnote as a person makes one, in the real program under a virtual X server (run inside xvfb-run)
with openbox, driven by ui.key, ui.drag, ui.text and ui.click over the control channel.

Usage: footnote_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The type tool draws a frame and a sentence is typed into it. Type > Insert Footnote puts a reference
at the caret and the caret into the new footnote's text (a text selection whose cell is the
footnote's), where the note's text is typed. Type > Go to Footnote Reference puts the caret just after
the reference. Escape leaves the text, and the page, with the numbered note under its rule at the
frame's foot, is held against the reviewed picture.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Type menu's title in the application bar, its "Insert
# Footnote" and "Go to Footnote Reference" entries, and a place on the pasteboard to rest the pointer.
TYPE_MENU = (136, 18)
INSERT_FOOTNOTE = (148, 424)
GO_TO_REFERENCE = (166, 573)
REST = (700, 850)
FOOTNOTE_CELL = 2 ** 64 - 1  # the cell table of a caret in footnote text

SENTENCE = "Footnotes sit at the foot of the frame"
NOTE = "The note's own text, typed where the caret went."


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def from_menu(c, what, entry):
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.act(c, "a click opens the Type menu", "ui.click", x=TYPE_MENU[0], y=TYPE_MENU[1])
    control_client.act(c, what, "ui.click", x=entry[0], y=entry[1])


def scenario(c):
    c.run("file.new", title="Footnotes", width=612, height=792, pages=1, facingPages=False)
    c("ui.focus")
    at = control_client.page_points(c, 612)
    if not at:
        return 1
    control_client.act(c, "the type tool", "ui.key", key="T")
    a, b = at(72, 72), at(540, 400)
    control_client.act(c, "a frame dragged", "ui.drag", x=a[0], y=a[1], toX=b[0], toY=b[1], steps=12)
    control_client.act(c, "a sentence typed", "ui.text", text=SENTENCE)
    typed = wait_for("the caret after the sentence", lambda: text_selection(c).get("focus") == len(SENTENCE))
    story = text_selection(c).get("story")

    from_menu(c, "Insert Footnote is chosen", INSERT_FOOTNOTE)
    in_note = wait_for("the caret in the new footnote's text",
                       lambda: (text_selection(c).get("cell") or {}).get("table") == FOOTNOTE_CELL)
    if typed and in_note:
        sel = text_selection(c)
        check(sel.get("story") == story and sel.get("focus") == 0 and sel["cell"].get("row") == 1,
              f"the caret at the start of footnote 1 of the story: {sel}")
    control_client.act(c, "the note's text typed", "ui.text", text=NOTE)
    notes = c.run("footnote.list") or []
    # Typographer's quotes turn the apostrophe.
    check([(n.get("anchor"), n.get("text")) for n in notes] == [(len(SENTENCE), NOTE.replace("'", "\u2019"))],
          f"one footnote, referenced after the sentence, holding the typed text: {notes}")
    history = (c.run("document.history") or {}).get("undo", [])
    check("Insert Footnote" in history, f"the insertion is an undo step: {history}")

    from_menu(c, "Go to Footnote Reference is chosen", GO_TO_REFERENCE)
    back = len(SENTENCE) + 3  # after the reference mark's three bytes
    wait_for("the caret just after the reference",
             lambda: (lambda s: s.get("focus") == back and s.get("anchor") == back and "cell" not in s)(text_selection(c)))
    check((c.run("document.history") or {}).get("undo", []) == history, "going back is no undo step")

    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "footnote")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
