#!/usr/bin/env python3
"""The Keyboard Shortcuts dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.click, ui.key and ui.text over the control channel.

Usage: keyboard_shortcuts_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Edit › Keyboard Shortcuts… opens the dialog; "zoom in" typed into the search leaves the Zoom In row.
A click on its shortcut button and Cmd+Shift+S record that chord, which Save As already uses: the
dialog says so, and shows Default beside the row. That is held against the reviewed picture. The button
again and F9 give Zoom In a chord of its own; OK closes, and F9 pressed over the page zooms in.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
click = control_client.move_and_click

# Window points of a 1440 by 900 window: the Edit menu's title and its "Keyboard Shortcuts…" entry; in
# the dialog, centred, the search field (the whole list showing), then with one row left its shortcut
# button, before a chord is set and after (the message line makes the dialog taller, so it is centred
# anew), and OK then; the page, to press keys over; a place on the pasteboard to rest the pointer.
EDIT_MENU = (68, 18)
KEYBOARD_SHORTCUTS = (104, 407)
SEARCH = (718, 250)
ZOOM_IN_BUTTON = (837, 442)
ZOOM_IN_BUTTON_AFTER = (805, 434)
OK = (894, 517)
PAGE = (560, 600)
REST = (700, 850)


def zoom(c):
    return ((c("ui.inspect").get("result") or {}).get("view") or {}).get("zoom")


def scenario(c):
    c.run("file.new", title="Keys", width=612, height=792, pages=1, facingPages=False)
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    opened = control_client.dialog_from_menu(c, "Edit", EDIT_MENU, KEYBOARD_SHORTCUTS, "Keyboard Shortcuts…",
                                             "keyboardShortcuts")
    if opened:
        check(dialog(c).get("fields") == {"query": "", "recording": ""}, f"the dialog's fields: {dialog(c)}")

    click(c, "the search field", SEARCH)
    act(c, "typing the search", "ui.text", text="zoom in")
    click(c, "Zoom In's shortcut button", ZOOM_IN_BUTTON)
    check(dialog(c).get("fields", {}).get("recording") == "view.zoomIn", f"recording: {dialog(c)}")
    act(c, "Cmd+Shift+S recorded", "ui.key", key="S", ctrl=True, shift=True)
    fields = dialog(c).get("fields", {})
    check(fields.get("recording") == "" and fields.get("message") == "Also used by: app.saveDialog, file.saveAs",
          f"the chord recorded, its other users named: {fields}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "keyboard-shortcuts")

    click(c, "Zoom In's shortcut button", ZOOM_IN_BUTTON_AFTER)
    act(c, "F9 recorded", "ui.key", key="F9")
    fields = dialog(c).get("fields", {})
    check(fields.get("recording") == "" and fields.get("message") == "", f"F9 recorded, no conflict: {fields}")
    click(c, "OK", OK)
    check(wait_for("the dialog closes after OK", lambda: not dialog(c)), "OK closes the dialog")

    act(c, "the pointer goes over the page", "ui.move", x=PAGE[0], y=PAGE[1])
    before = zoom(c)
    act(c, "F9 pressed", "ui.key", key="F9")
    wait_for("F9 zooms in", lambda: (zoom(c) or 0) > (before or 0))


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
