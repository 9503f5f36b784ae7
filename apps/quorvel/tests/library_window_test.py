#!/usr/bin/env python3
"""An object library as a person keeps it in the Library panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel; a
stand-in zenity is the file dialog, answering the paths a test lines up.

Usage: library_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

New Library… makes the library file chosen in the save dialog, Add Selection keeps the selected frame
as an item named after its kind, written to the file at once (the panel held against the reviewed
picture); the row's Place puts a copy of the frame where it stood, one undo step, and its Delete
removes the item from the library and its file.
"""
import json
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Library panel in the dock: New Library…, Add
# Selection, and the first item row's Place and Delete; a place on the pasteboard.
NEW_LIBRARY = (1172, 122)
ADD = (1173, 148)
PLACE = (1375, 172)
DELETE = (1414, 172)
REST = (700, 850)

def listed(c):
    r = c("engine.execute", command="library.list", params={})
    return r.get("result") if r.get("ok") else None


def names(c):
    return [item.get("name") for item in listed(c) or []]


def file_names(path):
    try:
        with open(path) as f:
            return [item["name"] for item in json.load(f)["items"]]
    except (OSError, ValueError, KeyError):
        return None


def scenario(c):
    library = os.path.join(OUT, "Objects.qvlib")
    frame = control_client.rectangle_in_panel(c, "Library", "library")
    control_client.answer_dialog(OUT, library)
    click(c, "New Library…", NEW_LIBRARY)
    # Asked only once the file is there: a query refused for want of a library would be the status.
    wait_for("the library file written", lambda: file_names(library) == [])
    check(listed(c) == [], f"the library is open and empty: {listed(c)}")
    click(c, "Add Selection", ADD)
    wait_for("the frame added", lambda: names(c) == ["rectangle"])
    check(file_names(library) == ["rectangle"], f"the file holds the item: {file_names(library)}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "library")

    click(c, "the row's Place", PLACE)
    wait_for("a copy placed and selected", lambda: control_client.selected_items(c) not in ([], [frame]))
    placed = control_client.selected_items(c)
    items = {i["id"]: i for i in ((c.run("document.inspect") or {}).get("spreads") or [{}])[0].get("items", [])}
    bounds = [(items.get(i) or {}).get("bounds") for i in (frame, placed[0] if placed else None)]
    check(len(placed) == 1 and bounds[0] == bounds[1], f"the copy stands where the frame stood: {bounds}")
    check(control_client.undo_labels(c)[-1:] == ["Place Item"], f"one undo step: {control_client.undo_labels(c)}")

    click(c, "the row's Delete", DELETE)
    wait_for("the item deleted", lambda: names(c) == [] and file_names(library) == [])


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.answering_zenity(OUT))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
