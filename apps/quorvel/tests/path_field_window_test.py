#!/usr/bin/env python3
"""Writing files on a desktop without a chooser program: the real program under a virtual X server
(run inside xvfb-run) with openbox, with neither zenity nor kdialog on its PATH, driven with the
keyboard through the X server (xdotool) and read back over the control channel.

Usage: path_field_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The File menu, as it opens (Linux's shortcut notation, Quit at its end), against the reviewed picture.
A click on File and one on Export PDF; its dialog's OK opens the window's path field proposing the
document's title in the working folder; a path typed there and Return write the PDF, which pdftotext
reads. The same path again asks whether to replace the file (held against the reviewed picture), and
Return replaces it. A path in a missing folder shows the writer's message, and the field then proposes
the folder written before, not the missing one. Then one export of each
other kind through the field: a page as PNG, IDML, EPUB, HTML, Print Booklet, Save a Copy and Package.
"""
import os
import subprocess
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


key = control_client.key
type_text = control_client.type_text


def picker(c):
    return c("ui.inspect")["result"].get("pathPicker")


# The File menu's title and, once it is open, its entries' rows, as a 1440 x 900 window lays them out
# (the reviewed picture file-menu shows where).
FILE_MENU = (47, 19)
ENTRIES = {"Save a Copy": 117, "Export PDF": 185, "Package": 200, "Print Booklet": 215, "Export Page as PNG": 230,
           "Export IDML": 245, "Export EPUB": 260, "Export HTML": 305}


def from_file_menu(c, w, entry):
    """A click on File, then one on ENTRY in its drop-down."""
    w.click(FILE_MENU)
    w.click((70, ENTRIES[entry]))


def into_field(c, what, path):
    """The path field asking for WHAT: its text replaced by PATH (Ctrl+A, typing), then Return."""
    if not wait_for(f"{what}: the path field asks", lambda: picker(c)):
        return
    key(c, "ctrl+a")
    type_text(c, path)
    wait_for(f"{what}: the field shows the path", lambda: (picker(c) or {}).get("text") == path)
    key(c, "Return")


def exporting(c):
    """Whether exports still run in the background (the field hands them to workers)."""
    return bool(c("ui.inspect")["result"].get("exports"))


def written(c, path, what):
    return wait_for(f"{what} written to {path}", lambda: os.path.exists(path) and os.path.getsize(path) > 0 and
                    not exporting(c), seconds=60)


def pdf_text(path):
    r = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else ""


def scenario(c, empty, work):
    c.run("file.new", title="Field Export", width=612, height=792, pages=2, facingPages=False)
    c.run("frame.create", rect=[72, 72, 540, 300], content="text", text="Written without a chooser", caret=False)
    c.run("edit.deselectAll")
    w = control_client.XWindow(c)
    c("ui.focus")
    # The File menu as it opens: Linux's shortcut notation, Quit at its end.
    w.click(FILE_MENU)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "file-menu")
    key(c, "Escape")

    # Export PDF: the dialog, its OK (Return), the field proposing the title's name.
    from_file_menu(c, w, "Export PDF")
    wait_for("the Export PDF dialog", lambda: control_client.open_dialog(c).get("id") == "pdfExport")
    key(c, "Return")
    shown = wait_for("OK opens the path field", lambda: picker(c))
    check((shown or {}).get("title") == "Export PDF", f"the field's title: {shown}")
    check((shown or {}).get("text") == os.path.join(work, "Field Export.pdf"), f"the proposed path: {shown}")
    pdf = os.path.join(work, "exported.pdf")
    into_field(c, "Export PDF", "exported.pdf")
    if written(c, pdf, "the PDF"):
        check("Written without a chooser" in pdf_text(pdf), f"pdftotext reads the PDF: {pdf_text(pdf)!r}")
    check(picker(c) is None, "the field closed after the export")

    # The same path again: the field asks before it replaces the file, and Return replaces it.
    before = os.path.getmtime(pdf) if os.path.exists(pdf) else 0
    from_file_menu(c, w, "Export PDF")
    wait_for("the Export PDF dialog again", lambda: control_client.open_dialog(c).get("id") == "pdfExport")
    key(c, "Return")
    into_field(c, "Export PDF again", "exported.pdf")
    asked = wait_for("the field asks to replace the file", lambda: (picker(c) or {}).get("replace"))
    check(asked and (picker(c) or {}).get("error") == "\u201cexported.pdf\u201d already exists. Replace it?",
          f"the question: {picker(c)}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "path-field-replace")
    key(c, "Return")
    wait_for("the PDF replaced", lambda: os.path.exists(pdf) and os.path.getmtime(pdf) != before and
             not exporting(c), seconds=60)

    # A folder that is not there: the writer's message, in an alert.
    from_file_menu(c, w, "Export PDF")
    wait_for("the Export PDF dialog a third time", lambda: control_client.open_dialog(c).get("id") == "pdfExport")
    key(c, "Return")
    into_field(c, "Export PDF into a missing folder", os.path.join("missing", "x.pdf"))
    alert = wait_for("the failed write is shown", lambda: control_client.open_dialog(c).get("id") == "alert")
    if alert:
        fields = control_client.open_dialog(c).get("fields") or {}
        check("No such file or directory" in str(fields.get("message")), f"the alert: {fields}")
        key(c, "Escape")
        wait_for("Escape closes the alert", lambda: not control_client.open_dialog(c))
    # The field proposes the folder written last, not the one that failed.
    from_file_menu(c, w, "Export Page as PNG")
    shown = wait_for("the path field asks after the failed write", lambda: picker(c))
    check(os.path.dirname((shown or {}).get("text") or "") == work, f"the folder proposed after it: {shown}")
    key(c, "Escape")
    wait_for("Escape closes the path field", lambda: picker(c) is None)

    # One export of each other kind, each through the field.
    kinds = [
        ("Export Page as PNG", "page.png", lambda p: open(p, "rb").read(8) == b"\x89PNG\r\n\x1a\n"),
        ("Export IDML", "document.idml", zipfile.is_zipfile),
        ("Export EPUB", "book.epub", zipfile.is_zipfile),
        ("Export HTML", "page.html", lambda p: "Written without a chooser" in open(p, encoding="utf-8").read()),
        ("Print Booklet", "booklet.pdf", lambda p: subprocess.run(["qpdf", "--check", p],
                                                                  capture_output=True).returncode == 0),
        ("Save a Copy", "copy.quorvel", zipfile.is_zipfile),
        ("Package", "package", lambda p: os.path.isdir(p) and any(n.endswith(".quorvel") for n in os.listdir(p))),
    ]
    for search, name, valid in kinds:
        path = os.path.join(work, name)
        from_file_menu(c, w, search)
        into_field(c, search, name)
        if written(c, path, search):
            check(valid(path), f"{search}: {path} is not what it should be")
        check(not control_client.open_dialog(c), f"{search}: no dialog left open: {control_client.open_dialog(c)}")

    # The copy opened through the field keeps its file: a change and Ctrl+S write it there, unasked.
    copy = os.path.join(work, "copy.quorvel")
    key(c, "ctrl+o")
    into_field(c, "Open", "copy.quorvel")
    opened = wait_for("the copy opened", lambda: len(control_client.inspect(c).get("documents") or []) == 2)
    if opened:
        doc = c("document.inspect").get("result") or {}
        # The path as typed, relative to the program's working folder, which is this test's.
        check(os.path.abspath(doc.get("path") or "") == copy, f"the opened copy's file: {doc.get('path')!r}")
        before = os.path.getmtime(copy)
        c.run("frame.create", rect=[72, 400, 540, 500], content="text", text="Saved again", caret=False)
        c.run("edit.deselectAll")
        key(c, "ctrl+s")
        check(picker(c) is None, f"Ctrl+S asks where to save the opened copy: {picker(c)}")
        wait_for("Ctrl+S writes the opened copy", lambda: os.path.getmtime(copy) != before and not exporting(c),
                 seconds=60)
    check(not os.path.exists(os.path.join(empty, "zenity")), "no chooser came about")


def main():
    config = control_client.fresh_run(OUT)
    # A PATH holding no chooser program: a folder of its own, empty.
    empty = os.path.join(OUT, "no-choosers")
    os.makedirs(empty)
    env = control_client.program_env(config)
    env["PATH"] = empty
    work = os.path.join(OUT, "work")
    os.makedirs(work)
    # The program works in WORK, so that the paths typed are short (the reviewed picture shows one).
    os.chdir(work)
    return control_client.run_in_window(lambda c: scenario(c, empty, work), BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
