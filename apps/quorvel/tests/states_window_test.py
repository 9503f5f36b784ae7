#!/usr/bin/env python3
"""The Object States panel as a person uses it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: states_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The Object States panel is shown in the dock; two frames are selected on the canvas, a click and a
Shift-click. The panel offers only its hint and Convert Selection to Multi-State Object; a click on it
groups the frames into a two-state object, whose states the panel lists with State 1 highlighted. A
click on State 2 shows the second state (held against the reviewed picture), document.inspect gives
the group its states and the shown one, and one undo goes back to State 1. Release to Objects then
leaves a plain group, and the panel offers the conversion again.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

REST = (700, 850)
# Window points of a 1440 by 900 window with the Object States panel in the dock: the convert button
# under the hint, then (once there are states) the second state's entry and the release button.
CONVERT = (1230, 110)
STATE_2 = (1200, 98)
RELEASE = (1180, 117)


def groups(c):
    """The top-level groups as (member count, states, shown state)."""
    return [(len(i.get("children", [])), i.get("states", []), i.get("activeState", 0))
            for i in control_client.top_items(c).values() if i.get("kind") == "<group>"]


def scenario(c):
    frames = control_client.two_frames_selected(c, "States", "states")
    if frames is None:
        return 1
    names = ["State 1", "State 2"]
    click(c, "Convert Selection to Multi-State Object", CONVERT)
    wait_for("the frames are a two-state object", lambda: groups(c) == [(2, names, 0)])
    click(c, "the entry of State 2", STATE_2)
    wait_for("the second state is shown", lambda: groups(c) == [(2, names, 1)])
    check((c.run("states.list") or {}) == {"states": names, "active": 1}, "states.list gives the shown state")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "states")

    act(c, "Ctrl+Z undoes showing the state", "ui.key", key="Z", ctrl=True)
    wait_for("undone: the first state is shown", lambda: groups(c) == [(2, names, 0)])
    click(c, "Release to Objects", RELEASE)
    wait_for("released: a plain group of both frames", lambda: groups(c) == [(2, [], 0)])
    labels = control_client.undo_labels(c)
    check(labels[-2:] == ["Convert Selection to Multi-State Object", "Release State to Objects"],
          f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
