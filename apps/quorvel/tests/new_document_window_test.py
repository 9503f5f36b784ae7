#!/usr/bin/env python3
"""The New Document dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, every click and key given through the X server with xdotool.

Usage: new_document_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

File › New Document… opens the dialog on the Letter preset; its preset drop-down is opened and A4
chosen, which fills in 210 mm by 297 mm with facing pages. The dialog with A4 chosen is held against
the reviewed picture; OK makes a document of A4 pages, read back with document.inspect.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
widget = control_client.widget
centre = control_client.centre
A4 = (210 * 72 / 25.4, 297 * 72 / 25.4)
REST = (700, 860)


def scenario(c):
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)  # the record of what is drawn starts here
    control_client.dialog_from_drawn_menu(c, win, "File", "New Document…", "newDocument")
    check(dialog(c).get("fields", {}).get("preset") == "Letter", f"it opens on Letter: {dialog(c)}")

    face = widget(c, "the preset drop-down", "other", "Letter")
    if face:
        win.click(centre(face))
    a4 = widget(c, "A4 in the preset list", "menuItem", "A4")
    if a4:
        win.click(centre(a4))
    fields = dialog(c).get("fields", {})
    seen = {k: fields.get(k) for k in ("preset", "width", "height", "facingPages", "columns")}
    check(seen == {"preset": "A4", "width": "210 mm", "height": "297 mm", "facingPages": True, "columns": 1},
          f"A4 fills in the size and facing pages, and leaves the columns: {seen}")
    win.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "new-document-a4")

    ok = widget(c, "the dialog's OK", "button", "  OK  ")
    if ok:
        win.click(centre(ok))
    wait_for("OK closes the dialog", lambda: not dialog(c))
    doc = wait_for("a document made", lambda: (c("document.inspect").get("result") or None))
    if doc:
        settings = doc.get("settings") or doc
        size = (settings.get("pageWidth"), settings.get("pageHeight"))
        check(all(isinstance(v, (int, float)) for v in size)
              and abs(size[0] - A4[0]) < 0.01 and abs(size[1] - A4[1]) < 0.01,
              f"an A4 document: {size}")
        check(settings.get("facingPages") is True, f"in facing pages: {settings.get('facingPages')}")


def main():
    return control_client.run_in_window(scenario, BIN, OUT)


if __name__ == "__main__":
    sys.exit(main())
