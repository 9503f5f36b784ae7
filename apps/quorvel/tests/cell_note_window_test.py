#!/usr/bin/env python3
"""A table cell's footnote clicked and typed into, in the real program under a virtual X server (run
inside xvfb-run) with openbox, the click and the keys given through the X server (xdotool) and read
back over the control channel.

Usage: cell_note_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER PACKAGES_SCRIPT

An IDML package (written with PACKAGES_SCRIPT's helpers) holds one text frame whose story is a line
and a table of two by two cells; cell (0, 1) reads "a", a footnote reference and "b", and the note
stands at the frame's foot. With the type tool, a click in that note puts the caret in the note's text
(document.inspect: the cell and the note's key); typed text lands in the note and nowhere else, and
the page with the caret in the note is held against the reviewed picture.
"""
import importlib.util
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED, PACKAGES = sys.argv[1:5]
check = control_client.check
wait_for = control_client.wait_for
after_input = control_client.after_input

FRAME = (72, 72, 540, 300)  # left, top, right, bottom in page points
NOTE = "cell note"
TYPED = " typed"


def packages():
    spec = importlib.util.spec_from_file_location("packages", PACKAGES)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write_package(folder):
    p = packages()
    left, top, right, bottom = FRAME
    spread = p.spread_part('Spread', 's1', [p.page('p1', '0 0 792 612', '1 0 0 1 -306 -396'),
                                            p.text_frame('f1', 'u1', (top, left, bottom, right), '1 0 0 1 -306 -396')])

    def cell(name, body):  # IDML names a cell "column:row"
        return (f'<Cell Name="{name}"><ParagraphStyleRange><CharacterStyleRange>{body}'
                '</CharacterStyleRange></ParagraphStyleRange></Cell>')
    table = ('<Table><Row SingleRowHeight="20"/><Row SingleRowHeight="20"/>'
             '<Column SingleColumnWidth="150"/><Column SingleColumnWidth="150"/>' +
             cell('0:0', '<Content>one</Content>') +
             cell('1:0', '<Content>a</Content><Footnote><ParagraphStyleRange><CharacterStyleRange>'
                         f'<Content>{NOTE}</Content></CharacterStyleRange></ParagraphStyleRange></Footnote>'
                         '<Content>b</Content>') +
             cell('0:1', '<Content>two</Content>') + cell('1:1', '<Content>three</Content>') + '</Table>')
    story = ('<ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/$ID/NormalParagraphStyle">'
             '<CharacterStyleRange><Content>Before the table</Content><Br/>' + table +
             '</CharacterStyleRange></ParagraphStyleRange>')
    prefs = '<DocumentPreference PageWidth="612" PageHeight="792" FacingPages="false"/>'
    p.write(folder, 'cell-note', prefs, [], [spread], stories=[('u1', story)])
    return os.path.join(folder, 'cell-note.idml')


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def scenario(c):
    opened = c("app.open", path=write_package(OUT))
    check(opened.get("ok"), f"app.open of the package: {opened}")
    stories = (c.run("document.inspect") or {}).get("stories") or []
    check(len(stories) == 1, f"one story: {stories}")
    if len(stories) != 1:
        return 1
    story = stories[0]["id"]
    w = control_client.XWindow(c)
    page = control_client.page_points(c, 612)
    if not page:
        return 1

    w.move(page(300, 500))  # off the frame
    subprocess.run(["xdotool", "key", "t"], check=False)
    after_input(c)
    check(wait_for("the type tool", lambda: (c.run("document.inspect") or {}).get("tool") == "type"
                   or c("ui.inspect")["result"].get("tool") == "type"), "the T key chooses the type tool")

    # The cell's note is the frame's only one: it stands on the frame's last line.
    left, top, right, bottom = FRAME
    w.click(page(left + 40, bottom - 5))
    sel = wait_for("the caret in the cell's footnote", lambda: (lambda s: s if (s.get("cell") or {}).get("note")
                                                                 is not None else None)(text_selection(c)))
    if not sel:
        return 1
    cell = sel["cell"]
    check(sel.get("story") == story and (cell.get("row"), cell.get("col")) == (0, 1)
          and cell.get("table") != 2 ** 64 - 1, f"the caret in the footnote of cell (0, 1): {sel}")

    subprocess.run(["xdotool", "key", "End"], check=False)
    after_input(c)
    subprocess.run(["xdotool", "type", "--delay", "40", TYPED], check=False)
    after_input(c)
    end = len(NOTE) + len(TYPED)
    sel = wait_for("the typed text in the note", lambda: (lambda s: s if s.get("focus") == end else None)(text_selection(c)))
    check(sel and sel.get("cell") == cell and sel.get("anchor") == end, f"the caret after the typed text: {sel}")

    # The note's text read back: Shift+Home selects it within the note, and a copy gives it.
    subprocess.run(["xdotool", "key", "shift+Home"], check=False)
    after_input(c)
    sel = wait_for("the note's text selected", lambda: (lambda s: s if s.get("focus") == 0 else None)(text_selection(c)))
    check(sel and sel.get("cell") == cell and sel.get("anchor") == end, f"the note's text selected: {sel}")
    copied = c.run("edit.copy")
    check(copied == NOTE + TYPED or (isinstance(copied, dict) and copied.get("text") == NOTE + TYPED),
          f"the note's text: {copied}")
    preview = str(((c.run("document.inspect") or {}).get("stories") or [{}])[0].get("preview", ""))
    check(preview.startswith("Before the table") and TYPED.strip() not in preview,
          f"nothing typed into the story's own text: {preview}")
    subprocess.run(["xdotool", "key", "End"], check=False)
    after_input(c)

    w.move(page(300, 500))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "cell-note")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
