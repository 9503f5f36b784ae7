#!/usr/bin/env python3
"""The Buttons and Forms panel as a person uses it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.key and ui.text over the control channel.

Usage: buttons_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The Buttons and Forms panel is shown in the dock; two frames are selected on the canvas, a click and a
Shift-click. Go To URL picked under On Release makes both go-to-URL buttons with "https://", and an
address typed over it goes to both. Undone, the field shows the address the buttons have again, so
that leaving it untouched sends nothing; redone, the typed address is back. Check Box picked under Form Field makes both check boxes, named
Check Box 1 and Check Box 2, and Checked by default ticks both (held against the reviewed picture).
Each change is one undo step, and the exported PDF holds both links and both fields.
"""
import base64
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click
type_into = control_client.type_over

REST = (700, 850)
# Window points of a 1440 by 900 window with the Buttons and Forms panel in the dock: the On Release
# drop-down and its Go To URL entry, the address field of a go-to-URL button, the Form Field drop-down
# below it and its Check Box entry, and the Checked by default box of a check box.
ACTION = (1320, 88)
GO_TO_URL = (1260, 259)
ADDRESS = (1280, 112)
KIND = (1320, 158)
CHECK_BOX = (1260, 234)
CHECKED = (1170, 208)

ADDRESS_TEXT = "https://example.org/"


def buttons(c):
    return [(b.get("id"), b.get("action")) for b in c.run("button.list") or []]


def fields(c):
    return [(f.get("id"), f.get("kind"), f.get("name"), f.get("value")) for f in c.run("form.list") or []]


def scenario(c):
    frames = control_client.two_frames_selected(c, "Buttons", "buttons")
    if frames is None:
        return 1
    a, b = frames
    url = {"kind": "goToUrl", "url": "https://"}

    click(c, "the On Release drop-down", ACTION)
    click(c, "Go To URL", GO_TO_URL)
    wait_for("both frames go to https://", lambda: buttons(c) == [(a, url), (b, url)])
    type_into(c, "the address field", ADDRESS, ADDRESS_TEXT)
    url = {"kind": "goToUrl", "url": ADDRESS_TEXT}
    wait_for("both frames go to the typed address", lambda: buttons(c) == [(a, url), (b, url)])
    start = {"kind": "goToUrl", "url": "https://"}
    act(c, "Ctrl+Z undoes the address", "ui.key", key="Z", ctrl=True)
    wait_for("undone: both frames go to https:// again", lambda: buttons(c) == [(a, start), (b, start)])
    click(c, "the address field", ADDRESS)
    act(c, "Enter in the address field", "ui.key", key="enter")
    control_client.after_control_input(c)
    check(buttons(c) == [(a, start), (b, start)], f"the field left as it shows sends nothing: {buttons(c)}")
    act(c, "Ctrl+Shift+Z redoes the address", "ui.key", key="Z", ctrl=True, shift=True)
    wait_for("redone: both frames go to the typed address", lambda: buttons(c) == [(a, url), (b, url)])

    click(c, "the Form Field drop-down", KIND)
    click(c, "Check Box", CHECK_BOX)
    wait_for("both frames are check boxes",
             lambda: fields(c) == [(a, "checkBox", "Check Box 1", ""), (b, "checkBox", "Check Box 2", "")])
    click(c, "Checked by default", CHECKED)
    wait_for("both boxes checked by default",
             lambda: fields(c) == [(a, "checkBox", "Check Box 1", "On"), (b, "checkBox", "Check Box 2", "On")])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "buttons")

    labels = control_client.undo_labels(c)
    check(labels[-4:] == ["Convert to Button", "Convert to Button", "Convert to Form Field", "Convert to Form Field"],
          f"one undo step each: {labels}")
    pdf = base64.b64decode((c.run("file.exportPdf") or {}).get("base64", ""))
    check(pdf.count(b"/URI") >= 2 and ADDRESS_TEXT.encode() in pdf, "the exported buttons link to the address")
    check(pdf.count(b"/FT/Btn") == 2 and b"/AcroForm" in pdf, "the exported file holds both check boxes")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
