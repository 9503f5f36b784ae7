#!/usr/bin/env python3
"""Picking a colour in the Color Picker dialog as a person does it, in the real program under a virtual
X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.text and ui.key over the
control channel.

Usage: color_picker_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A double click on the Color panel's Fill chip of a cyan rectangle opens the Color Picker on cyan
(held against the reviewed picture). Six digits typed over its hexadecimal editor change the colour
and its CMYK readout; OK fills the rectangle with that colour in one undo step.
"""
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Color panel in the dock: its Fill chip; the Color
# Picker's hexadecimal editor and its OK button; a place on the pasteboard.
FILL = (1153, 89)
HEX = (826, 457)
OK = (894, 580)
REST = (700, 850)


def scenario(c):
    fid = control_client.rectangle_in_panel(c, "Picker", "color", swatch="C=100 M=0 Y=0 K=0")
    act(c, "the pointer goes to the Fill chip", "ui.move", x=FILL[0], y=FILL[1])
    # Tried again when a loaded machine made the two presses two clicks.
    for _ in range(3):
        act(c, "a double click on the Fill chip", "ui.click", x=FILL[0], y=FILL[1], count=2)
        control_client.after_control_input(c)
        if control_client.open_dialog(c).get("id") == "colorPicker":
            break
        time.sleep(control_client.PRESS_GAP)
    dialog = wait_for("the Color Picker", lambda: control_client.open_dialog(c).get("id") == "colorPicker"
                      and control_client.open_dialog(c))
    fields = dialog.get("fields") or {}
    check(fields.get("target") == "fill" and fields.get("text") is False, f"the picker's fields: {fields}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "color-picker")

    # Six digits typed over the editor: the colour and its readout follow; OK fills the rectangle.
    steps = len(control_client.undo_labels(c))
    control_client.move_and_click(c, "the hexadecimal editor", HEX)
    act(c, "Cmd+A in the editor", "ui.key", key="A", ctrl=True)
    act(c, "six digits typed", "ui.text", text="336699")
    control_client.after_control_input(c)
    wait_for("the typed colour in the dialog",
             lambda: (control_client.open_dialog(c).get("fields") or {}).get("hex") == "#336699")
    control_client.move_and_click(c, "OK", OK)
    wait_for("the picker closed", lambda: not control_client.open_dialog(c))
    wait_for("the rectangle's new fill", lambda: control_client.item_of(c, fid).get("fill") == "R=51 G=102 B=153")
    labels = control_client.undo_labels(c)
    check(labels[steps:] == ["Apply Color"], f"one step for OK: {labels[steps:]}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
