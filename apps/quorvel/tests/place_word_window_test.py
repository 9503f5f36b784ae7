#!/usr/bin/env python3
"""A long Word file placed through the menus in the real program under a virtual X server (run inside
xvfb-run) with openbox: File › Place… (Ctrl+D) with a stand-in zenity answering the file. The file is
read and parsed on a worker while the window keeps answering, the line over the canvas naming it;
then the story arrives in a new frame, what the import left out (a drawing) is told in an alert and
in the status line, and the window is drawn as the reviewed picture.

Usage: place_word_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import sys
import time
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
after_input = control_client.after_input
wait_for = control_client.wait_for
dialog = control_client.open_dialog

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
PARAGRAPHS = 20000  # and a heading every 40
DRAWING_WARNING = "Images and drawings in the Word file were not imported"


def word_file(path, paragraphs):
    """A Word file of PARAGRAPHS body paragraphs, each with a bold and an italic word, under a
    "Heading 1" every 40, and one drawing at the start."""
    body = ['<w:p><w:pPr><w:pStyle w:val="H1"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r><w:r><w:drawing/></w:r></w:p>']
    line = ("This program is free software: you can redistribute it and/or modify it under the terms of "
            "the licence as published by its authors, either version three or any later version.")
    for i in range(1, paragraphs):
        if i % 40 == 0:
            body.append(f'<w:p><w:pPr><w:pStyle w:val="H1"/></w:pPr><w:r><w:t>Chapter {i // 40 + 1}</w:t></w:r></w:p>')
        body.append(f'<w:p><w:r><w:t xml:space="preserve">{i}. </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r>'
                    f'<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve"> italic </w:t></w:r><w:r><w:t>{line}</w:t></w:r></w:p>')
    styles = (f'<w:styles {W}><w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
              '<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="Heading 1"/><w:basedOn w:val="Normal"/>'
              '<w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style></w:styles>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/document.xml", f'<w:document {W}><w:body>{"".join(body)}</w:body></w:document>')
        z.writestr("word/styles.xml", styles)


def scenario(c):
    path = os.path.join(OUT, "long letter.docx")
    word_file(path, PARAGRAPHS)
    win = control_client.XWindow(c)
    win.move((600, 860))
    c.run("file.new")
    after_input(c)
    stories_before = len((c.run("document.inspect") or {}).get("stories") or [])
    control_client.choose_path(OUT, path)
    win.xdotool("key", "ctrl+d")
    # While the worker parses, the window answers and names the file being placed.
    named = wait_for("the line naming the file being placed",
                     lambda: c("ui.inspect")["result"].get("exports") == ["long letter.docx"], seconds=20)
    check(named, "the file is named while it is parsed")
    came = wait_for("the import's warnings", lambda: dialog(c).get("id") == "alert", seconds=120)
    check(came, "an alert tells what the import left out")
    if not came:
        return
    fields = dialog(c).get("fields") or {}
    check(fields.get("title") == "Import Warnings" and fields.get("file") == "long letter.docx",
          f"the alert names the file: {fields}")
    check(DRAWING_WARNING in (fields.get("message") or ""), f"the alert tells of the drawing: {fields.get('message')!r}")
    status = c("ui.inspect")["result"].get("status") or ""
    check(status.startswith("long letter.docx: ") and DRAWING_WARNING in status, f"the status line tells it too: {status!r}")
    check(c("ui.inspect")["result"].get("exports") == [], "nothing is being placed any more")
    stories = (c.run("document.inspect") or {}).get("stories") or []
    check(len(stories) == stories_before + 1, f"one story arrived: {len(stories)} after {stories_before}")
    placed = stories[-1] if stories else {}
    check(placed.get("paragraphs") == PARAGRAPHS + (PARAGRAPHS - 1) // 40 and (placed.get("preview") or "").startswith("Chapter 1"),
          f"the story is the file's: {placed.get('paragraphs')} paragraphs, {placed.get('preview')!r}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "place-word")
    win.xdotool("key", "Return")
    after_input(c)
    check(wait_for("the alert closes", lambda: not dialog(c)), "Enter closes the alert")
    # The place is one step of undo.
    c.run("edit.undo")
    check(len((c.run("document.inspect") or {}).get("stories") or []) == stories_before, "undo takes the story out")


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.repeating_zenity(OUT))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
