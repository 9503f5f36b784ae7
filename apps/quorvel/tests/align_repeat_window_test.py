#!/usr/bin/env python3
"""Aligning and repeating as a person does, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven through the control channel's input (ui.click, ui.drag, ui.key).

Usage: align_repeat_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The rectangle tool draws three rectangles; Ctrl+A selects them. In the Align panel, the left-edges
button lines them up on the selection's left edge and "Distribute ↕" spaces their centres evenly from
top to bottom (document.inspect reads the boxes back). Step and Repeat from the Edit menu, as a grid
of one row by two columns 270 pt apart, shows its copies on the canvas as soon as Preview is ticked;
OK makes them for real as one undo step. The window is held against the reviewed pictures with the
preview showing and after OK (compare -fuzz 2%).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

# Window points of a 1440 by 900 window: the Align panel's body in the dock at the window's right edge,
# its first row the six edge buttons, its second the two distribute buttons; and the Step and Repeat
# dialog, centred in the window.
ALIGN_LEFT = (1151, 83)
DISTRIBUTE_VERTICAL = (1228, 98)
PREVIEW_BOX = (823, 378)
OK_BUTTON = (894, 546)
REST = (700, 860)

RECTANGLES = [((72, 72), (172, 132)), ((250, 200), (300, 300)), ((150, 400), (350, 430))]


def boxes(c):
    """The top-level items as {id: [x0, y0, x1, y1]}, rounded to 0.01 pt."""
    return {k: [round(v, 2) for v in i["bounds"]] for k, i in control_client.top_items(c).items()}


def scenario(c):
    rect, _, at = control_client.letter_page(c, "Align")
    if not rect:
        return 1
    control_client.choose_tool(c, "M", "rectangle")
    for a, b in RECTANGLES:
        p, q = at(*a), at(*b)
        act(c, f"a rectangle dragged from {a} to {b}", "ui.drag", x=p[0], y=p[1], toX=q[0], toY=q[1], steps=8)
    drawn = boxes(c)
    check(sorted(drawn.values()) == sorted([[*a, *b] for a, b in RECTANGLES]), f"three rectangles: {drawn}")
    ids = sorted(drawn)
    if len(ids) != 3:
        return 1
    control_client.choose_tool(c, "V", "selection")
    act(c, "Ctrl+A selects them", "ui.key", key="A", ctrl=True)
    check((c.run("document.inspect") or {}).get("selection", {}).get("items") == ids, "all three selected")

    c.run("window.panel.activate", panel="align")
    act(c, "the pointer over the left-edges button", "ui.move", x=ALIGN_LEFT[0], y=ALIGN_LEFT[1])
    act(c, "the left-edges button of the Align panel", "ui.click", x=ALIGN_LEFT[0], y=ALIGN_LEFT[1])
    check([b[0] for b in boxes(c).values()] == [72, 72, 72], f"left edges at 72: {boxes(c)}")
    act(c, "the pointer over Distribute ↕", "ui.move", x=DISTRIBUTE_VERTICAL[0], y=DISTRIBUTE_VERTICAL[1])
    act(c, "Distribute vertical centres", "ui.click", x=DISTRIBUTE_VERTICAL[0], y=DISTRIBUTE_VERTICAL[1])
    # Centres 102, 250 and 415: the middle one goes to 258.5, the first and last stay.
    aligned = boxes(c)
    want = {ids[0]: [72, 72, 172, 132], ids[1]: [72, 208.5, 122, 308.5], ids[2]: [72, 400, 272, 430]}
    check(aligned == want, f"aligned and distributed: {aligned}")

    r = c("ui.menu.invoke", command="edit.stepAndRepeat")
    check(r.get("ok") and r.get("result") == {"dialog": "cmd:edit.stepAndRepeat"}, f"Edit › Step and Repeat…: {r}")
    control_client.after_control_input(c)
    fields = control_client.open_dialog(c).get("fields") or {}
    check(fields.get("count") == "1" and fields.get("horizontal") == "1p0", f"the dialog's defaults: {fields}")
    for key, value in [("grid", True), ("columns", "2"), ("horizontal", "270pt"), ("vertical", "0")]:
        check(c("ui.dialog.set", field=key, value=value).get("ok"), f"{key} set")
    # The pointer comes to rest over the box before the press, as a hand brings it there.
    act(c, "the pointer over Preview", "ui.move", x=PREVIEW_BOX[0], y=PREVIEW_BOX[1])
    act(c, "Preview ticked", "ui.click", x=PREVIEW_BOX[0], y=PREVIEW_BOX[1])
    wait_for("the preview's copies on the canvas", lambda: len(boxes(c)) == 6)
    act(c, "the pointer rests below the dialog", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "step-repeat-preview")

    act(c, "the pointer over OK", "ui.move", x=OK_BUTTON[0], y=OK_BUTTON[1])
    act(c, "OK", "ui.click", x=OK_BUTTON[0], y=OK_BUTTON[1])
    wait_for("the dialog closed", lambda: not control_client.open_dialog(c))
    made = boxes(c)
    copies = sorted(v for k, v in made.items() if k not in ids)
    check(copies == sorted([[b[0] + 270, b[1], b[2] + 270, b[3]] for b in want.values()]),
          f"one copy of each 270 pt to the right: {made}")
    check({k: made[k] for k in ids} == want, f"the originals stay: {made}")
    selected = (c.run("document.inspect") or {}).get("selection", {}).get("items") or []
    check(selected[:3] == ids and len(selected) == 6, f"the originals, then the copies, selected: {selected}")
    undo = control_client.undo_labels(c)
    check(undo[-1:] == ["Step and Repeat…"] and "Step and Repeat" not in undo,
          f"the copies are one undo step, the preview none: {undo}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "step-repeat-done")
    act(c, "Ctrl+Z", "ui.key", key="Z", ctrl=True)
    check(boxes(c) == want, f"undo takes the copies away: {boxes(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
