#!/usr/bin/env python3
"""A book as a person keeps it in the Book panel, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel; a stand-in
zenity is the file dialog, answering the paths a test lines up.

Usage: book_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With no book open the panel says so (against a reviewed picture). New Book… makes the book file chosen in the save dialog, and
Add Document… twice adds chapters of 12 and 8 pages, shown with the ranges 1–12 and 13–20 (the
panel held against the reviewed picture), and a third of 4 pages follows. The second row's diamond
makes it the style source, Update Numbering starts the second and third chapters at pages 13 and 21
in their files, Export PDF… writes one PDF of 24 pages, a cancelled dialog runs nothing, a
chapter's name opens it, and Remove on the first row leaves the other two with the second chapter,
now first, still the style source. A copy of the 12-page chapter saved onto the last one, and then
a new 20-page document saved as it, show at once as its ranges 9–20 and 9–28 (against reviewed
pictures).
"""
import json
import os
import subprocess
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Book panel in the dock: the top row's buttons, the
# chapter rows (their diamond, name and Remove) and the row of buttons under three of them; a place
# on the pasteboard.
NEW_BOOK = (1170, 88)
# The lower row moves down by a row for each chapter listed above it.
ADD_DOCUMENT = 1179
ADD_ROW = (122, 151, 180)
UPDATE = (1263, 209)
EXPORT = (1401, 209)
ROW1, ROW2 = 118, 147
DIAMOND = 1153
NAME = 1190
REMOVE = 1411
RANGE = (1192, 1252)
REST = (700, 850)

ANSWERS = os.path.join(OUT, "answers")


def stand_ins(folder):
    """A zenity that notes its arguments and answers the first line of OUT/answers (taking it off),
    or is cancelled when there is none."""
    os.makedirs(folder)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> {OUT}/zenity.log\n'
                f'line=$(head -n 1 {ANSWERS} 2>/dev/null)\n[ -n "$line" ] || exit 1\n'
                f'sed -i 1d {ANSWERS}\nprintf "%s\\n" "$line"\n')
    os.chmod(path, 0o755)


def answer(path):
    with open(ANSWERS, "a") as f:
        f.write(path + "\n")


def dialogs_asked():
    log = os.path.join(OUT, "zenity.log")
    return open(log).read().splitlines() if os.path.exists(log) else []


def listed(c):
    r = c("engine.execute", command="book.list", params={})
    return r.get("result") if r.get("ok") else None


def chapters(c):
    book = listed(c) or {}
    return [(os.path.basename(d["path"]), d["firstPage"], d["pages"]) for d in book.get("documents", [])]


def start_number(path):
    """The start number of the first section of the chapter file at PATH, as its document.json holds it."""
    with zipfile.ZipFile(path) as z:
        doc = json.loads(z.read("document.json").decode())
    sections = doc.get("sections") or [{}]
    return sections[0].get("startNumber")


def range_pixels(c, row):
    """The pixels of the page range on the chapter row at window height ROW, from a window screenshot."""
    shot = os.path.join(OUT, "range.png")
    check(c("ui.screenshot", path=shot).get("ok"), "a screenshot of the window")
    return subprocess.run(["convert", shot, "-crop", f"{RANGE[1] - RANGE[0]}x20+{RANGE[0]}+{row - 10}", "rgb:-"],
                          capture_output=True).stdout


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return None


def scenario(c):
    ch1, ch2, ch3 = (os.path.join(OUT, name) for name in ("ch1.intro.quorvel", "ch2.quorvel", "ch3.quorvel"))
    book, pdf = os.path.join(OUT, "Book.qvbook"), os.path.join(OUT, "Book.pdf")
    for path, pages in ((ch1, 12), (ch2, 8), (ch3, 4)):
        c.run("file.new", title=os.path.basename(path), width=300, height=400, pages=pages, facingPages=False)
        c.run("file.saveAs", path=path)
        c.run("file.close")
    c.run("window.panel.activate", panel="book")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "book_none")

    answer(book)
    click(c, "New Book…", NEW_BOOK)
    # Asked only once the file is there: a query refused for want of a book would be the status.
    wait_for("the book made", lambda: os.path.exists(book) and listed(c) is not None)
    for n, path in enumerate((ch1, ch2)):
        answer(path)
        click(c, "Add Document…", (ADD_DOCUMENT, ADD_ROW[n]))
        wait_for(f"chapter {n + 1} added", lambda: len(chapters(c)) == n + 1)
    wait_for("two chapters added", lambda: chapters(c) == [("ch1.intro.quorvel", 1, 12), ("ch2.quorvel", 13, 8)])
    check(dialogs_asked()[:1] == ["--file-selection --save --confirm-overwrite --filename=Book.qvbook"],
          f"the save dialog proposes Book.qvbook: {dialogs_asked()}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "book")
    answer(ch3)
    click(c, "Add Document…", (ADD_DOCUMENT, ADD_ROW[2]))
    wait_for("the third chapter added", lambda: chapters(c)[2:] == [("ch3.quorvel", 21, 4)])

    click(c, "the second row's diamond", (DIAMOND, ROW2))
    wait_for("the second chapter is the style source", lambda: (listed(c) or {}).get("styleSource") == 1)
    click(c, "Update Numbering", UPDATE)
    # The chapters are saved one after another within a frame, and their files read here meanwhile:
    # the second may be written before the third.
    wait_for("the second and third chapters numbered from 13 and 21",
             lambda: (start_number(ch2), start_number(ch3)) == (13, 21))
    control_client.after_input(c)  # the frame that saved them has ended
    numbers = [start_number(path) for path in (ch1, ch2, ch3)]
    check(numbers == [1, 13, 21], f"the chapters numbered from 1, 13 and 21: {numbers}")

    asked = len(dialogs_asked())
    click(c, "Export PDF… cancelled", EXPORT, settle=True)
    check(len(dialogs_asked()) == asked + 1 and not os.path.exists(pdf), "a cancelled dialog exports nothing")
    answer(pdf)
    click(c, "Export PDF…", EXPORT)
    # The export runs on a worker, listed with the exports until it ends, however long a busy machine
    # takes for it; its file is written whole at the end.
    wait_for("the book's export ends",
             lambda: "Book.pdf" not in (control_client.inspect(c).get("exports") or []), seconds=600)
    check(os.path.exists(pdf), "the book exported")
    check(pdf_pages(pdf) == 24, f"the book's PDF has 24 pages: {pdf_pages(pdf)}")

    click(c, "the first chapter's name", (NAME, ROW1))
    # The chapter is read on a worker: until it opens there may be no document to inspect, which is
    # no failure of the command.
    wait_for("the first chapter opened", lambda: ((c("engine.execute", command="document.inspect", params={})
                                                   .get("result") or {}).get("title") or "").startswith("ch1.intro"))
    click(c, "the first row's Remove", (REMOVE, ROW1))
    wait_for("the first chapter removed", lambda: chapters(c) == [("ch2.quorvel", 1, 8), ("ch3.quorvel", 9, 4)])
    # Kept as the number 1, the source would now name ch3.
    check((listed(c) or {}).get("styleSource") == 0, f"the style source is still ch2: {listed(c)}")

    # Neither saving a copy of the open ch1 onto the last chapter, nor Save As of a document left
    # unedited, changes the documents' saved versions; the panel still shows the new ranges.
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    shown = range_pixels(c, ROW2)
    c.run("file.saveACopy", path=ch3)
    wait_for("the copy saved", lambda: chapters(c) == [("ch2.quorvel", 1, 8), ("ch3.quorvel", 9, 12)])
    wait_for("the copy's range shown", lambda: range_pixels(c, ROW2) != shown)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "book_copy")
    c.run("file.new", title="Template", width=300, height=400, pages=20, facingPages=False)
    control_client.after_input(c)
    shown = range_pixels(c, ROW2)
    c.run("file.saveAs", path=ch3)
    wait_for("saved as the last chapter", lambda: chapters(c) == [("ch2.quorvel", 1, 8), ("ch3.quorvel", 9, 20)])
    wait_for("the new range shown", lambda: range_pixels(c, ROW2) != shown)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "book_save_as")


def main():
    config = control_client.fresh_run(OUT)
    stand_ins(os.path.join(OUT, "bin"))
    env = control_client.program_env(config, path_first=os.path.join(OUT, "bin"))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
