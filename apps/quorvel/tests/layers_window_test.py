#!/usr/bin/env python3
"""Layers as a person works with them in the Layers panel, in the real program under a virtual X server
(run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: layers_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The plus button makes "Layer 2", the new active layer, shown under "Layer 1". The triangle opens Layer 1
to show its two frames, frontmost first; a click on one row selects that frame, a Shift-click on the
other adds it, and Move Selection Here in Layer 2's menu puts both on Layer 2. Layer 1's eye hides it
and a frame's lock column locks that frame (held against the reviewed picture). A click on Layer 1's
row makes it the active layer, and the trash button deletes it, leaving the frames on Layer 2.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the Layers panel in the dock: its rows are 24 high from
# y = 78, the eye column at x = 1152, the lock column at 1174, the triangle at 1194 and a row's name at
# 1250. The footer's buttons sit 6 below the last row: with two rows the plus and trash buttons are at
# y = 142, with three at 166.
def row(n):
    return 78 + 24 * n + 12


EYE, LOCK, TRIANGLE, NAME = 1152, 1174, 1194, 1250
PLUS, TRASH = 1396, 1420
REST = (700, 850)


def inspect(c):
    return c.run("document.inspect") or {}


def layers(c):
    return [(x.get("name"), x.get("visible")) for x in inspect(c).get("layers") or []]


def selected(c):
    return sorted((inspect(c).get("selection") or {}).get("items") or [])


def click(c, what, at, **more):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1], **more)


def scenario(c):
    c.run("file.new", title="Layers", width=612, height=792, pages=1, facingPages=False)
    text = c.run("frame.create", rect=[100, 100, 400, 160], content="text",
                 text="Lorem ipsum dolor sit amet, consectetur")
    rect = c.run("frame.create", rect=[100, 200, 300, 300])
    frames = sorted(i["id"] for i in control_client.top_items(c).values())
    check(len(frames) == 2, f"two frames: {frames} ({text}, {rect})")
    c.run("window.panel.activate", panel="layers")

    click(c, "Create New Layer", (PLUS, row(3) + 4))
    wait_for("the new layer", lambda: layers(c) == [("Layer 2", True), ("Layer 1", True)])
    check(inspect(c).get("activeLayer") == inspect(c)["layers"][0]["id"], "the new layer is active")
    new_layer = inspect(c)["layers"][0]["id"]

    # Layer 1, not active, is closed; its triangle opens it: the rectangle (in front), then the text.
    click(c, "Layer 1's triangle", (TRIANGLE, row(0)))
    click(c, "the text frame's row", (NAME, row(2)))
    wait_for("the text frame selected", lambda: len(selected(c)) == 1)
    click(c, "the rectangle's row with Shift", (NAME, row(1)), shift=True)
    wait_for("both frames selected", lambda: selected(c) == frames)

    click(c, "Layer 2's row with the secondary button", (NAME, row(3)), button="right")
    control_client.after_input(c)
    click(c, "Move Selection Here", (NAME + 40, row(3) + 26))
    wait_for("the frames on Layer 2",
             lambda: {i.get("layer") for i in control_client.top_items(c).values()} == {new_layer})

    # Now Layer 1 (open, empty) over Layer 2 with the rectangle and the text frame.
    click(c, "Layer 1's eye", (EYE, row(0)))
    wait_for("Layer 1 hidden", lambda: layers(c) == [("Layer 2", True), ("Layer 1", False)])
    click(c, "the rectangle's lock column", (LOCK, row(2)))
    wait_for("the rectangle locked",
             lambda: [i["id"] for i in control_client.top_items(c).values() if i.get("locked")] == [frames[1]])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "layers")

    # Layer 1 made active, so Layer 2 closes; the trash deletes Layer 1.
    click(c, "Layer 1's row", (NAME, row(0)))
    wait_for("Layer 1 active", lambda: inspect(c).get("activeLayer") == 1)
    click(c, "Delete Layer", (TRASH, row(2) + 4))
    wait_for("Layer 1 deleted", lambda: layers(c) == [("Layer 2", True)])
    check(sorted(control_client.top_items(c)) == frames, f"the frames stay: {control_client.top_items(c)}")
    labels = control_client.undo_labels(c)
    check(labels[-1:] == ["Delete Layer"], f"one undo step: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
