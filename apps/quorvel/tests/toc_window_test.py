#!/usr/bin/env python3
"""A table of contents as a person makes one, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.click, ui.key and ui.text over the control channel.

Usage: toc_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A document of four pages gets a heading typed into a new frame on each of pages 2 to 4, in the
paragraph styles "Chapter" and "Section". With page 1 shown, Layout > Table of Contents… opens the
dialog; "Chapter" and then "Section" are clicked in Other Styles and added ("Section" at level 2), and
OK makes the table in a new frame on page 1's margins: document.inspect finds its story with the
title and the headings with their page numbers, and the page is held against the reviewed picture.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Layout menu's title in the application bar and its
# "Table of Contents…" entry; in the dialog, centred, "Chapter" in Other Styles and "← Add" as it
# opens, then (the dialog grown by the selected row's section) "Section" in Other Styles, "← Add"
# and OK; a place on the pasteboard to rest the pointer.
LAYOUT_MENU = (88, 18)
TOC_ENTRY = (119, 130)
CHAPTER, FIRST_ADD = (769, 399), (711, 413)
SECTION, ADD = (767, 330), (711, 342)
OK = (944, 684)
REST = (700, 850)

HEADINGS = [("Chapter", "Beginnings"), ("Section", "A first step"), ("Chapter", "Further on")]


def dialog(c):
    return c("ui.inspect")["result"].get("dialog") or {}


def toc_text(c):
    """The text (its first 80 characters, as document.inspect previews it) of the story that begins with
    the table's title, or None."""
    for story in (c.run("document.inspect") or {}).get("stories") or []:
        if (story.get("preview") or "").startswith("Contents\n"):
            return story["preview"]
    return None


def scenario(c):
    c.run("file.new", title="Contents", width=612, height=792, pages=4, facingPages=False)
    c.run("style.paragraph.create", name="Chapter", chars={"size": 20})
    c.run("style.paragraph.create", name="Section", chars={"size": 14})
    c("ui.focus")
    for page, (style, text) in enumerate(HEADINGS, start=1):
        c.run("frame.create", rect=[72, 72, 540, 160], spread=page, content="text", caret=True)
        act(c, f"the heading of page {page + 1} typed", "ui.text", text=text)
        c.run("style.paragraph.apply", name=style)
    c.run("view.goToPage", page=1)
    act(c, "Escape leaves the text", "ui.key", key="escape")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    act(c, "a click opens the Layout menu", "ui.click", x=LAYOUT_MENU[0], y=LAYOUT_MENU[1])
    act(c, "Table of Contents… is chosen", "ui.click", x=TOC_ENTRY[0], y=TOC_ENTRY[1])
    opened = wait_for("the Table of Contents dialog", lambda: dialog(c).get("id") == "cmd:toc.generate")
    if opened:
        fields = dialog(c).get("fields", {})
        check(fields.get("title") == "Contents" and fields.get("included") == [] and fields.get("hasToc") is False,
              f"the dialog opens for a document without a table: {fields}")
    act(c, "Chapter is clicked in Other Styles", "ui.click", x=CHAPTER[0], y=CHAPTER[1])
    act(c, "Chapter is added", "ui.click", x=FIRST_ADD[0], y=FIRST_ADD[1])
    act(c, "Section is clicked in Other Styles", "ui.click", x=SECTION[0], y=SECTION[1])
    act(c, "Section is added", "ui.click", x=ADD[0], y=ADD[1])
    rows = dialog(c).get("fields", {}).get("included")
    check([(r.get("style"), r.get("level")) for r in rows or []] == [("Chapter", 1), ("Section", 2)],
          f"both styles included, Section a level below: {rows}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "toc-dialog")
    act(c, "OK is clicked", "ui.click", x=OK[0], y=OK[1])
    wait_for("the dialog closes", lambda: not dialog(c))
    made = wait_for("the table of contents story", lambda: toc_text(c))
    check(made == "Contents\nBeginnings\t2\nA first step\t3\nFurther on\t4",
          f"the title and the headings with their pages: {made!r}")
    history = control_client.undo_labels(c)
    check(history[-1:] == ["Table of Contents…"], f"the table is one undo step: {history}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "toc")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
