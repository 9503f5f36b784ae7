#!/usr/bin/env python3
"""The Text Frame Options dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.click, ui.key and ui.text over the control channel.

Usage: text_frame_options_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A selected text frame of one column with a 1p0 gutter; Object › Text Frame Options… opens the dialog on
the frame's values; 2 typed over Number of columns and 1p6 over the Left inset, OK gives the frame two
columns (document.inspect) and an 18 point left inset while its gutter and other insets stay (the saved
file), in one undo step. The dialog with the edits typed is held against the reviewed picture.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog

# Window points of a 1440 by 900 window: the Object menu's title and its "Text Frame Options…" entry;
# in the dialog, centred, the Number of columns field, the Left inset field and OK; a place on the
# pasteboard to rest the pointer.
OBJECT_MENU = (168, 18)
TEXT_FRAME_OPTIONS = (194, 210)
COLUMNS = (648, 232)
INSET_LEFT = (605, 370)
OK = (894, 696)
BLANK = (830, 330)  # inside the dialog, beside its fields
REST = (700, 850)


def type_over(c, what, at, text):
    """A click into the field at AT and TEXT typed over what it shows (Cmd+A first); no Enter, which
    would confirm the dialog."""
    control_client.move_and_click(c, what, at)
    act(c, f"Cmd+A in {what}", "ui.key", key="A", ctrl=True)
    act(c, f"typing into {what}", "ui.text", text=text)


def scenario(c):
    c.run("file.new", title="Columns", width=612, height=792, pages=1, facingPages=False)
    frame = (c.run("frame.create", rect=[72, 72, 540, 400], content="text",
                   text="Two columns of text. " * 20) or {}).get("id")
    c.run("selection.set", ids=[frame])
    steps = len(control_client.undo_labels(c))
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    act(c, "the pointer goes to the Object menu", "ui.move", x=OBJECT_MENU[0], y=OBJECT_MENU[1])
    act(c, "a click opens the Object menu", "ui.click", x=OBJECT_MENU[0], y=OBJECT_MENU[1])
    act(c, "the pointer goes to Text Frame Options…", "ui.move", x=TEXT_FRAME_OPTIONS[0] - 10, y=TEXT_FRAME_OPTIONS[1])
    act(c, "Text Frame Options… is chosen", "ui.click", x=TEXT_FRAME_OPTIONS[0], y=TEXT_FRAME_OPTIONS[1])
    opened = wait_for("the Text Frame Options dialog", lambda: dialog(c).get("id") == "textFrameOptions")
    if opened:
        fields = dialog(c).get("fields", {})
        seen = {k: fields.get(k) for k in ("columns", "gutter", "insetLeft", "verticalJustification")}
        check(seen == {"columns": 1, "gutter": "1p0", "insetLeft": "0p0", "verticalJustification": "top"},
              f"the dialog opens on the frame's values: {seen}")

    type_over(c, "Number of columns", COLUMNS, "2")
    type_over(c, "the Left inset", INSET_LEFT, "1p6")
    fields = dialog(c).get("fields", {})
    check((fields.get("columns"), fields.get("insetLeft")) == ("2", "1p6"), f"the typed fields: {fields}")
    # A click beside the fields ends the typing, so that no blinking caret is pictured.
    control_client.move_and_click(c, "the dialog beside its fields", BLANK)
    check(dialog(c).get("id") == "textFrameOptions", "a click inside the dialog keeps it open")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "text-frame-options")

    control_client.move_and_click(c, "OK", OK)
    wait_for("OK gives the frame two columns",
             lambda: control_client.item_of(c, frame).get("columns") == 2)
    check(not dialog(c), "the dialog closes after OK")
    check(len(control_client.undo_labels(c)) == steps + 1, f"one undo step: {control_client.undo_labels(c)}")
    # document.inspect shows the columns only: the insets and the gutter are read from the saved file.
    options = (control_client.saved_item(c, os.path.join(OUT, "columns.quorvel"), frame).get("content") or {}) \
        .get("options") or {}
    check(options.get("inset") == [0, 18, 0, 0], f"an 18 pt left inset, the other sides kept: {options.get('inset')}")
    check(options.get("gutter") == 12, f"the gutter kept: {options.get('gutter')}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
