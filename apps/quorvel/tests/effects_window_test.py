#!/usr/bin/env python3
"""The Effects panel as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move, ui.click, ui.key and ui.text over the control channel.

Usage: effects_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The Effects panel is shown in the dock; two grey frames are selected on the canvas, one click and a
Shift-click. Multiply picked from the blend list, 50 typed into the opacity field and Drop Shadow
ticked go to both frames, one undo step each; the shadow's settings then show under the box (held
against the reviewed picture), and 12 typed into its distance moves both shadows. The two frames
grouped, Isolate Blending is ticked for the group. What the document holds is read back from the
saved file.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click
type_into = control_client.type_over

REST = (700, 850)
# Window points of a 1440 by 900 window with the Effects panel in the dock: the blend drop-down and
# its Multiply row, the opacity field, the Drop Shadow box, the distance field once the shadow is on,
# and the Isolate Blending box of a group without a shadow (no settings above it).
BLEND = (1200, 88)
MULTIPLY = (1160, 139)
OPACITY = (1334, 88)
DROP_SHADOW = (1150, 138)
DISTANCE = (1205, 165)
ISOLATE = (1150, 172)


def saved(c, ids):
    """The records of IDS as the document saves them."""
    path = os.path.join(OUT, "effects.quorvel")
    return [control_client.saved_item(c, path, i) for i in ids]


def both(c, ids, probe):
    return all(probe(r) for r in saved(c, ids))


def scenario(c):
    frames = control_client.two_frames_selected(c, "Effects", "effects")
    if frames is None:
        return 1
    a, b = frames
    # Grey, so that the blend, the opacity and the shadow show on the canvas.
    c.run("object.fill", ids=[a, b], swatch="[Black]", tint=0.4)

    click(c, "the blend drop-down", BLEND)
    click(c, "Multiply", MULTIPLY)
    wait_for("both frames multiply", lambda: both(c, [a, b], lambda r: r.get("blend") == "Multiply"))
    type_into(c, "the opacity field", OPACITY, "50")
    wait_for("both frames at half opacity",
             lambda: both(c, [a, b], lambda r: r.get("opacity") == 0.5 and r.get("blend") == "Multiply"))
    click(c, "Drop Shadow", DROP_SHADOW)
    wait_for("both frames cast a shadow",
             lambda: both(c, [a, b], lambda r: ((r.get("effects") or {}).get("dropShadow") or {}).get("on")))
    labels = control_client.undo_labels(c)
    check(labels[-3:] == ["Opacity", "Opacity", "Drop Shadow"], f"one undo step each: {labels}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "effects")

    type_into(c, "the distance field", DISTANCE, "12")
    wait_for("both shadows 12 points away",
             lambda: both(c, [a, b], lambda r: ((r.get("effects") or {}).get("dropShadow") or {}).get("distance") == 12))

    act(c, "Cmd+G groups the two frames", "ui.key", key="G", ctrl=True)
    group = wait_for("a group of the two", lambda: next(
        (i for i, r in control_client.top_items(c).items() if r.get("kind") == "<group>"), None))
    if group is not None:
        click(c, "Isolate Blending", ISOLATE)
        wait_for("the group isolates its blending", lambda: saved(c, [group])[0].get("isolate") is True)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
