#!/usr/bin/env python3
"""The Import Options dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, every click given through the X server with xdotool.

Usage: import_options_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER DATA_FOLDER

A Word file made by LibreOffice (DATA_FOLDER/import_styles.docx, with the paragraph styles "Heading
Text" and "Pull Quote"; the program runs in that folder) is placed with File › Place with Import Options… into a document that has a
"Quotation" style of its own; the file picker is a stand-in zenity that answers the file's path. The
dialog lists the file's styles; "Pull Quote" is mapped to "Quotation" with its drop-down, the dialog
is held against the reviewed picture, and OK places the text: its quoted paragraph carries the
document's "Quotation" and the heading keeps the file's own style.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED, DATA = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
widget = control_client.widget
centre = control_client.centre
REST = (700, 860)


def paragraphs_and_styles(c):
    """(text, paragraph style) of every paragraph of the active document's stories, as its saved file
    holds them."""
    doc = control_client.saved_document(c, os.path.join(OUT, "placed.quorvel"))
    out = []
    for story in (doc.get("stories") or {}).values():
        texts = story.get("text", "").split("\n")
        out.extend(zip(texts, [p.get("style") for p in story.get("paras") or []]))
    return out


def scenario(c):
    c.run("file.new", title="Notes", width=612, height=792, pages=1, facingPages=False)
    c.run("style.paragraph.create", name="Quotation")
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)
    # The path as the picker gives it, relative to the program's folder: the dialog shows it, and
    # its picture must not depend on where the sources are.
    control_client.answer_dialog(OUT, "import_styles.docx")
    opened = control_client.dialog_from_drawn_menu(c, win, "File", "Place with Import Options…",
                                                   "importOptions")
    if opened:
        styles = dialog(c).get("fields", {}).get("styles") or []
        check("Pull Quote" in styles and "Heading Text" in styles, f"the file's styles listed: {styles}")

    face = widget(c, "the drop-down of Pull Quote", "other", "map:Pull Quote")
    if face:
        win.click(centre(face))
    target = widget(c, "Quotation in its list", "menuItem", "Quotation")
    if target:
        win.click(centre(target))
    mapped = dialog(c).get("fields", {}).get("map")
    check(mapped == {"Pull Quote": "Quotation"}, f"Pull Quote mapped to Quotation: {mapped}")
    win.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "import-options-map")

    ok = widget(c, "the dialog's OK", "button", "  OK  ")
    if ok:
        win.click(centre(ok))
    wait_for("OK closes the dialog", lambda: not dialog(c))
    placed = wait_for("the file's text placed", lambda: [p for p in paragraphs_and_styles(c) if p[0]])
    if placed:
        by_text = dict(placed)
        check(by_text.get("Gardens grow in quiet rows.") == "Quotation",
              f"the quote carries the document's style: {placed}")
        check(by_text.get("Spring notes") == "Heading Text", f"the heading keeps the file's style: {placed}")


def main():
    config = control_client.fresh_run(OUT)
    os.chdir(DATA)  # the program's working folder, which it inherits
    stand_in = control_client.answering_zenity(OUT)
    env = control_client.program_env(config, path_first=stand_in)
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
