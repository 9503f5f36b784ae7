#!/usr/bin/env python3
"""The Pages panel's page menu as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, every click given through the X server with xdotool.

Usage: page_menu_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A document of three facing pages (a right-hand first page, then a spread of two) with the Pages panel
shown: a right click on the thumbnail of page 2 opens the page menu, held against the reviewed
picture; Duplicate Spread makes a copy of the two-page spread after it, read back with
document.inspect, in one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
widget = control_client.widget
centre = control_client.centre
REST = (700, 860)


def scenario(c):
    c.run("file.new", title="Pages", width=612, height=792, pages=3, facingPages=True)
    check(control_client.spreads_of(c) == [1, 2], f"a first page and a spread of two: {control_client.spreads_of(c)}")
    steps = len(control_client.undo_labels(c))
    c.run("window.panel.activate", panel="pages")
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)
    thumb = widget(c, "the thumbnail of page 2", "button", "page 2")
    if thumb:
        win.move(centre(thumb))
        control_client.xdo("click", "3")
    entry = widget(c, "Duplicate Spread in the page menu", "menuItem", "Duplicate Spread")
    labels = [w["label"] for w in control_client.widgets(c) if w.get("role") == "menuItem"]
    for wanted in ("Insert Pages…", "Delete Spread", "Add to Previous Spread", "Apply Parent to Pages"):
        check(wanted in labels, f"the page menu of page 2 offers {wanted}: {labels}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "page-menu")
    if entry:
        win.click(centre(entry))
    wait_for("the spread duplicated", lambda: control_client.spreads_of(c) == [1, 2, 2])
    check(len(control_client.undo_labels(c)) == steps + 1, f"one undo step: {control_client.undo_labels(c)}")
    # The frame that carries out the entry chosen still draws the menu it closes; the frames after it
    # do not.
    labels = lambda: [w["label"] for w in control_client.widgets(c) if w.get("role") == "menuItem"]  # noqa: E731
    if not wait_for("the menu closed", lambda: "Duplicate Spread at End of Document" not in labels()):
        check(False, f"the menu closed: {labels()}")


def main():
    return control_client.run_in_window(scenario, BIN, OUT)


if __name__ == "__main__":
    sys.exit(main())
