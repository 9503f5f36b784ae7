#!/usr/bin/env python3
"""A dialog takes the keyboard in its first field as it opens, in the real program under a virtual X
server (run inside xvfb-run) with openbox, every key given through the X server with xdotool at a
person's pace.

Usage: dialog_focus_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

In a document of 120 pages, Ctrl+J opens Go to Page; "100" typed at once replaces the "1" its field
shows, and Return goes to page 100 (ui.inspect's currentPage); opened again, "7" typed replaces what
the field shows and Return goes to page 7. Then, with the caret in a text frame, Table › Create Table…
opens on four body rows and four columns; "7" typed at once replaces the body rows, Tab goes on to the
columns, "3" replaces them, and Return makes a table of seven rows of three cells at the caret
(table.get). Each dialog is held against its reviewed picture with what was typed.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
REST = (700, 860)
# Milliseconds between keys: a person typing, not a script.
PACE = 150


def current_page(c):
    return control_client.inspect(c).get("currentPage")


def typed(c, text):
    control_client.type_text(c, text, delay=PACE)


def pressed(c, *keys):
    control_client.key(c, *keys, delay=PACE, frames=3)


def go_to_page(c, win):
    c.run("file.new", title="Long", width=420, height=595, pages=120, facingPages=False)
    if not control_client.shown_canvas(c):
        return
    c("ui.focus")
    win.move(REST)
    check(current_page(c) == 0, f"the document opens on its first page: {current_page(c)}")
    pressed(c, "ctrl+j")
    if not wait_for("Ctrl+J opens Go to Page", lambda: dialog(c).get("id") == "goToPage"):
        return
    typed(c, "100")
    fields = dialog(c).get("fields", {})
    check(fields.get("page") == "100", f"the digits typed replace the field's 1: {fields}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "go-to-page-typed")
    pressed(c, "Return")
    wait_for("Return closes Go to Page", lambda: not dialog(c))
    wait_for("page 100 in view", lambda: current_page(c) == 99)
    check(current_page(c) == 99, f"page 100 in view: {current_page(c)}")
    # Opened again, the field shows the last page gone to, selected: "7" replaces it.
    pressed(c, "ctrl+j")
    if not wait_for("Ctrl+J opens Go to Page again", lambda: dialog(c).get("id") == "goToPage"):
        return
    typed(c, "7")
    pressed(c, "Return")
    wait_for("page 7 in view", lambda: current_page(c) == 6)
    check(current_page(c) == 6, f"page 7 in view: {current_page(c)}")


def create_table(c, win):
    c.run("file.new", title="Table", width=612, height=792, pages=1, facingPages=False)
    if not control_client.shown_canvas(c):
        return
    c.run("frame.create", rect=[72, 72, 540, 400], content="text", text="", caret=True)
    c("ui.focus")
    win.move(REST)
    if not control_client.dialog_from_drawn_menu(c, win, "Table", "Create Table…", "insertTable"):
        return
    win.move(REST)
    typed(c, "7")
    pressed(c, "Tab")
    typed(c, "3")
    fields = dialog(c).get("fields", {})
    seen = {k: fields.get(k) for k in ("bodyRows", "columns", "headerRows", "footerRows")}
    check(seen == {"bodyRows": "7", "columns": "3", "headerRows": 0, "footerRows": 0},
          f"the typed numbers replace the body rows and columns: {seen}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "create-table-typed")
    pressed(c, "Return")
    wait_for("Return closes Create Table", lambda: not dialog(c))
    sel = (c.run("document.inspect") or {}).get("selection") or {}
    key = ((sel.get("text") or {}).get("cell") or {}).get("table")
    check(key is not None, f"a table at the caret: {sel}")
    if key is None:
        return
    report = c.run("table.get", table=key) or {}
    shape = (len(report.get("rows", [])), len(report.get("columns", [])))
    check(shape == (7, 3), f"seven rows of three cells: {shape}")


def scenario(c):
    win = control_client.XWindow(c)
    control_client.widgets(c)  # the record of what is drawn starts here
    go_to_page(c, win)
    create_table(c, win)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
