#!/usr/bin/env python3
"""Dialogs laid out mirrored in Arabic, in the real program under a virtual X server (run inside
xvfb-run) with openbox: Print, Create Table and Footnote Options over the sample magazine against
reviewed pictures (labels at the right beside their fields, check boxes and radio buttons at the right
of their labels); a click through the X server on a mirrored check box's label ticks it, and one on
its box clears it again.

Usage: arabic_dialogs_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
after_input = control_client.after_input
SPREADS = "\u0627\u0644\u0641\u0631\u062f\u0627\u062a"  # "Spreads" as the Arabic table gives it


def spreads(c):
    return control_client.open_dialog(c).get("fields", {}).get("spreads")


def scenario(c):
    win = control_client.XWindow(c)
    c.run("app.language", lang="ar")
    c.run("file.newSample")
    win.move((700, 860))
    for dialog in ("print", "insertTable", "footnoteOptions"):
        r = c("ui.dialog.open", id=dialog)
        check(r.get("ok"), f"ui.dialog.open {dialog}: {r}")
        after_input(c, 3)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, f"dialog-{dialog}-ar")
        if dialog == "print":
            box = control_client.widget(c, "the Spreads box", "checkbox", SPREADS)
            label = control_client.widget(c, "the Spreads label", "label", SPREADS)
            if box and label:
                check(box["rect"][0] >= label["rect"][0] + label["rect"][2],
                      f"the box stands right of its label: {box['rect']} {label['rect']}")
                check(not spreads(c), f"Spreads starts off: {spreads(c)}")
                win.click(control_client.centre(label))
                control_client.wait_for("a click on the label ticks Spreads", lambda: spreads(c) is True)
                win.click(control_client.centre(box))
                control_client.wait_for("a click on the box clears it", lambda: spreads(c) is False)
        c("ui.dialog.cancel")
        after_input(c)


sys.exit(control_client.run_in_window(scenario, BIN, OUT))
