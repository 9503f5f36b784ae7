#!/usr/bin/env python3
"""A cross-reference as a person inserts one, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: xref_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A frame holds a paragraph whose text holds "##", a heading in the paragraph style "Heading" and the
start of a sentence, the caret at its end. Type › Hyperlinks & Cross-References › Insert
Cross-Reference… opens the New Cross-Reference dialog on every paragraph; a click on "Heading" in the
style list leaves the heading alone at the top of the paragraph list, a click there chooses it, and
"[All Paragraphs]" lists every paragraph again with the heading still chosen: the open dialog, "##"
shown as typed, is held against the reviewed picture. OK inserts the cross-reference at the caret: xref.list
gives it with the heading's text and the default format, the heading's paragraph got the anchor it
points to, and the insertion is one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog

# Window points of a 1440 by 900 window: the Type menu's title, its "Hyperlinks & Cross-References"
# entry and that submenu's "Insert Cross-Reference…"; in the dialog, centred, "[All Paragraphs]" and
# "Heading" in the style list, the first row of the paragraph list and OK; a place on the pasteboard
# to rest the pointer.
TYPE_MENU = (131, 18)
HYPERLINKS = (150, 390)
INSERT_XREF = (400, 422)
ALL_PARAGRAPHS, HEADING_STYLE = (494, 337), (481, 382)
FIRST_PARAGRAPH = (677, 337)
OK = (962, 624)
REST = (700, 850)

HEADING, BODY, SENTENCE = "Chapter One", "Body text with a ## mark.", "See "


def scenario(c):
    c.run("file.new", title="Refs", width=612, height=792, pages=1, facingPages=False)
    c.run("style.paragraph.create", name="Heading", chars={"size": 20})
    c.run("frame.create", rect=[72, 72, 540, 400], content="text", text="", caret=True)
    c.run("text.insert", text=BODY + "\n" + HEADING)
    c.run("style.paragraph.apply", name="Heading")
    c.run("text.insert", text="\n")
    c.run("style.paragraph.apply", name="[Basic Paragraph]")
    c.run("text.insert", text=SENTENCE)
    caret = ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}
    story, end = caret.get("story"), len(BODY + HEADING + SENTENCE) + 2
    check(caret.get("focus") == end, f"the caret after the sentence: {caret}")
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    act(c, "the pointer goes to the Type menu", "ui.move", x=TYPE_MENU[0], y=TYPE_MENU[1])
    act(c, "a click opens the Type menu", "ui.click", x=TYPE_MENU[0], y=TYPE_MENU[1])
    act(c, "the pointer goes to Hyperlinks & Cross-References", "ui.move", x=HYPERLINKS[0] - 4, y=HYPERLINKS[1])
    act(c, "the submenu opens", "ui.move", x=HYPERLINKS[0], y=HYPERLINKS[1])
    act(c, "the pointer goes to Insert Cross-Reference…", "ui.move", x=INSERT_XREF[0] - 10, y=INSERT_XREF[1])
    act(c, "Insert Cross-Reference… is chosen", "ui.click", x=INSERT_XREF[0], y=INSERT_XREF[1])
    opened = wait_for("the New Cross-Reference dialog", lambda: dialog(c).get("id") == "insertXref")
    if opened:
        fields = dialog(c).get("fields", {})
        check(fields == {"linkTo": "paragraph", "style": "", "target": "", "format": "Full Paragraph & Page Number"},
              f"the dialog opens on every paragraph with the first format: {fields}")

    act(c, "the pointer goes to Heading", "ui.move", x=HEADING_STYLE[0] - 10, y=HEADING_STYLE[1])
    act(c, "Heading is clicked in the style list", "ui.click", x=HEADING_STYLE[0], y=HEADING_STYLE[1])
    act(c, "the pointer goes to the first paragraph listed", "ui.move", x=FIRST_PARAGRAPH[0] - 10, y=FIRST_PARAGRAPH[1])
    act(c, "the heading is clicked in the paragraph list", "ui.click", x=FIRST_PARAGRAPH[0], y=FIRST_PARAGRAPH[1])
    fields = dialog(c).get("fields", {})
    check((fields.get("style"), fields.get("target")) == ("Heading", f"{story}:1"),
          f"the filter and the heading, the story's second paragraph, chosen: {fields}")
    act(c, "the pointer goes to [All Paragraphs]", "ui.move", x=ALL_PARAGRAPHS[0] - 10, y=ALL_PARAGRAPHS[1])
    act(c, "[All Paragraphs] is clicked in the style list", "ui.click", x=ALL_PARAGRAPHS[0], y=ALL_PARAGRAPHS[1])
    fields = dialog(c).get("fields", {})
    check((fields.get("style"), fields.get("target")) == ("[All Paragraphs]", f"{story}:1"),
          f"every paragraph listed again, the heading still chosen: {fields}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "xref-dialog")

    act(c, "the pointer goes to OK", "ui.move", x=OK[0] - 10, y=OK[1])
    act(c, "OK is clicked", "ui.click", x=OK[0], y=OK[1])
    wait_for("the dialog closes", lambda: not dialog(c))
    refs = wait_for("the cross-reference listed", lambda: c.run("xref.list"))
    anchors = c.run("anchor.list") or []
    check([(a.get("story"), a.get("pos"), a.get("name")) for a in anchors] == [(story, len(BODY) + 1, HEADING)],
          f"the heading's paragraph got an anchor: {anchors}")
    target = anchors[0].get("id") if anchors else None
    # The anchor's marker (3 bytes) comes before the caret, which moved on by it.
    check([(r.get("story"), r.get("pos"), r.get("target"), r.get("format")) for r in refs or []]
          == [(story, end + 3, target, "Full Paragraph & Page Number")],
          f"one cross-reference at the caret to the heading's anchor: {refs}")
    check(HEADING in ((refs or [{}])[0].get("text") or ""), f"its text shows the heading: {refs}")
    history = control_client.undo_labels(c)
    check(history[-1:] == ["Insert Cross-Reference…"], f"the insertion is one undo step: {history}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
