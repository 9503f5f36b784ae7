#!/usr/bin/env python3
"""The File menu and its keys with no document open, as a person meets them: the real program under a
virtual X server (run inside xvfb-run) with openbox, clicked and typed at with xdotool and read back
over the control channel.

Usage: no_document_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On the start screen the File menu shows Save, Save As…, Save a Copy…, Place…, Export PDF… and
Package… greyed, New Document… and Open… not (held against its reviewed picture); a click on
the greyed Export PDF… opens nothing, and Ctrl+Alt+S, Ctrl+Alt+Shift+P, Ctrl+Shift+S and Ctrl+F open
no dialog or path field and put nothing into the status line. Outside the File menu the Object menu
shows Generate QR Code… greyed (held against its reviewed picture too), and a click on it opens nothing. Then a document made with Ctrl+N and Return, a Ctrl+G with nothing
selected puts its refusal into the status line, and the next document made the same way shows the
line empty again.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
widget = control_client.widget
centre = control_client.centre
key = control_client.key
inspect = control_client.inspect


def nothing_opened(c, what):
    ui = inspect(c)
    check(not control_client.open_dialog(c), f"{what}: a dialog opened: {control_client.open_dialog(c)}")
    check(not ui.get("pathPicker"), f"{what}: the path field asks: {ui.get('pathPicker')}")
    check(ui.get("status") == "", f"{what}: the status line says {ui.get('status')!r}")


def new_document(c, count):
    key(c, "ctrl+n")
    wait_for("Ctrl+N: the New Document dialog", lambda: control_client.open_dialog(c).get("id") == "newDocument")
    key(c, "Return")
    return wait_for(f"document {count} made", lambda: len(inspect(c).get("documents") or []) == count)


def scenario(c):
    wait_for("the start screen", lambda: inspect(c).get("documents") == [])
    win = control_client.XWindow(c)
    c("ui.focus")
    title = widget(c, "the File menu's title", "menuItem", "File")
    if title:
        win.click(centre(title))
    greyed = ["Save", "Save As…", "Save a Copy…", "Place…", "Export PDF…", "Package…"]
    for label in greyed + ["New Document…", "Open…"]:
        entry = widget(c, f"{label} in the File menu", "menuItem", label)
        check(entry is not None and entry.get("enabled") is (label not in greyed),
              f"{label}: {'greyed' if label in greyed else 'enabled'} with no document: {entry}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "file-menu-no-document")
    export = widget(c, "Export PDF… in the File menu", "menuItem", "Export PDF…")
    if export:
        win.click(centre(export))
    nothing_opened(c, "a click on the greyed Export PDF…")
    key(c, "Escape")
    for keys in ("ctrl+alt+s", "ctrl+alt+shift+p", "ctrl+shift+s", "ctrl+f"):
        key(c, keys)
        nothing_opened(c, keys)

    # A dialog that acts only on a document, outside the File menu: greyed, and a click opens nothing.
    title = widget(c, "the Object menu's title", "menuItem", "Object")
    if title:
        win.click(centre(title))
    qr = widget(c, "Generate QR Code… in the Object menu", "menuItem", "Generate QR Code…")
    check(qr is not None and qr.get("enabled") is False, f"Generate QR Code…: greyed with no document: {qr}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "object-menu-no-document")
    if qr:
        win.click(centre(qr))
    nothing_opened(c, "a click on the greyed Generate QR Code…")
    key(c, "Escape")

    # A refusal shown over the document it came with, gone once another document is made.
    if new_document(c, 1):
        key(c, "ctrl+g")
        said = wait_for("Ctrl+G with nothing selected says why", lambda: inspect(c).get("status"))
        check(said and "object.group" in said, f"the refusal: {said!r}")
        if new_document(c, 2):
            control_client.after_input(c, 3)
            check(inspect(c).get("status") == "", f"the new document's status line: {inspect(c).get('status')!r}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
