#!/usr/bin/env python3
"""Colour groups and swatch deletion in the Swatches panel as a person meets them, in the real program
under a virtual X server (run inside xvfb-run) with openbox, driven over the control channel with
ui.click; the document read back with document.inspect and from the saved file.

Usage: colour_groups_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Two clicks on New Swatch make "C=0 M=50 Y=100 K=0" and "C=0 M=50 Y=100 K=0 2". The first one's row
menu makes a colour group of it ("New Color Group with Swatch"): the panel shows the folder with its
member under the top-level rows, against the reviewed picture. The second one is picked with a click
and removed with Delete Swatch. The folder's menu then ungroups the group, its swatch staying.
"""
import json
import os
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window: the dock's panel body begins 8 points inside
# the dock, which is 310 wide at the window's right edge. The Swatches panel's list rows are 22 high,
# the first one's middle at y 127; the footer's buttons (Delete Swatch, New Swatch, New Color Group,
# the panel menu) have their middles 9 below the last row's bottom edge. A row's menu opens at the
# pointer with its entries 17 apart (13-point text and the theme's spacing of 4), the first 12 below
# the pointer.
BODY = 1440 - 310 + 8
ROW = lambda i: (BODY + 120, 127 + 22 * i)  # noqa: E731
FOOTER_Y = lambda rows: 127 + 22 * rows + 9  # noqa: E731
DELETE = lambda rows: (BODY + 14, FOOTER_Y(rows))  # noqa: E731
NEW_SWATCH = lambda rows: (BODY + 39, FOOTER_Y(rows))  # noqa: E731
MENU_ENTRY = lambda at, i: (at[0] + 60, at[1] + 12 + 17 * i)  # noqa: E731
REST = (700, 820)
NEW = "C=0 M=50 Y=100 K=0"
DEFAULTS = 13  # the swatches of a new document


def click(c, at, what, **extra):
    r = c("ui.click", x=at[0], y=at[1], **extra)
    check(r.get("ok"), f"{what}: {r}")
    control_client.after_control_input(c)


def swatches(c):
    return (c.run("document.inspect") or {}).get("swatches") or []


def saved_groups(c, name):
    """The colour groups of the document as the file saved under OUT/NAME holds them."""
    path = os.path.join(OUT, name)
    c.run("file.saveAs", path=path)
    with zipfile.ZipFile(path) as z:
        return json.loads(z.read("document.json")).get("colorGroups", [])


def scenario(c):
    c.run("file.new", title="Colour groups", width=612, height=792, pages=1, facingPages=False)
    c.run("window.panel.activate", panel="swatches")
    control_client.after_input(c, 3)

    click(c, NEW_SWATCH(DEFAULTS), "New Swatch")
    click(c, NEW_SWATCH(DEFAULTS + 1), "New Swatch again")
    wait_for("two clicks on New Swatch make two swatches",
             lambda: swatches(c)[DEFAULTS:] == [NEW, NEW + " 2"])

    # The first new swatch's row menu: its third entry makes a group holding it.
    first = ROW(DEFAULTS)
    click(c, first, "the row menu", button="right")
    click(c, MENU_ENTRY(first, 2), "New Color Group with Swatch")
    wait_for("the row menu makes Color Group 1 of the swatch",
             lambda: saved_groups(c, "grouped.quorvel") == [{"name": "Color Group 1", "swatches": [NEW]}])
    # Rows: the thirteen, the second new swatch, the folder, its member; the pointer off the panel.
    r = c("ui.move", x=REST[0], y=REST[1])
    check(r.get("ok"), f"ui.move: {r}")
    control_client.after_control_input(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "colour-groups")

    # A click picks the second new swatch (row 13 now); Delete Swatch removes it.
    click(c, ROW(DEFAULTS), "picking the second new swatch")
    click(c, DELETE(DEFAULTS + 3), "Delete Swatch")
    wait_for("Delete Swatch removes the picked swatch", lambda: swatches(c)[DEFAULTS:] == [NEW])
    check(saved_groups(c, "deleted.quorvel") == [{"name": "Color Group 1", "swatches": [NEW]}],
          "deleting another swatch leaves the group as it was")

    # The folder row (row 13 now) ungroups from its menu; the swatch stays.
    folder = ROW(DEFAULTS)
    click(c, folder, "the folder menu", button="right")
    click(c, MENU_ENTRY(folder, 0), "Ungroup Color Group")
    wait_for("Ungroup Color Group removes the group", lambda: saved_groups(c, "ungrouped.quorvel") == [])
    check(swatches(c)[DEFAULTS:] == [NEW], "the ungrouped swatch stays")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
