#!/usr/bin/env python3
"""Picking among long paths as a new user meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox managing its window, driven over the control channel.

Usage: hover_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On one 600 x 800 page, 60 waves of 1,000 anchors each run across the page, each one's box holding
most of the others. With the selection tool (V) the pointer wanders over the page; a click on the
40th wave selects it and no other, a click on empty pasteboard selects nothing, and an edit.undo of
a moved wave (its outline measured again) still leaves the click picking it where it now lies. The
window with the wave selected matches the reviewed picture (compare -fuzz 2%). The frame times the
window reports while the pointer moves are printed, not checked: speed is the benchmarks' to judge.
"""
import math
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

WAVES, ANCHORS = 60, 1000


def wave(k):
    """Wave K: from x 20 to 580, around y 200 + 6k, 80 points from trough to crest, three times across."""
    return [{"p": [20 + 560 * i / (ANCHORS - 1), 200 + 6 * k + 40 * math.sin(i / 50.0)]} for i in range(ANCHORS)]


def selected(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("items", [])


def scenario(c):
    c.run("file.new", title="Waves", width=600, height=800, pages=1, facingPages=False)
    ids = [(c.run("path.create", anchors=wave(k)) or {}).get("id") for k in range(WAVES)]
    check(all(ids), f"the waves made: {ids[:3]}")
    c.run("edit.deselectAll")
    ui = wait_for("the canvas rectangle", lambda: (lambda u: u if u.get("canvasRect") else None)(
        c("ui.inspect")["result"]))
    if not ui:
        return 1
    control_client.activate_window()
    c("ui.focus")

    def at(x, y):
        # Spread points of the single page (canvas x = spread x - 300) on the screen, for the view as
        # it stands (the window fits the new page over its first frames).
        now = c("ui.inspect")["result"]
        rect, o, z = now["canvasRect"], now["view"]["origin"], now["view"]["zoom"]
        return {"x": round(rect[0] + (x - 300 - o["x"]) * z), "y": round(rect[1] + (y - o["y"]) * z)}

    c("ui.key", key="V")
    wait_for("V chooses the selection tool", lambda: c("ui.inspect")["result"]["tool"] == "selection")
    frames = []
    for step in range(40):
        c("ui.move", **at(30 + 13 * step, 150 + 11 * step))
        frames.append(c("ui.inspect")["result"]["perf"]["frameMs"])
    print(f"note: frame times while hovering {WAVES} waves of {ANCHORS} anchors: "
          f"first {frames[0]:.1f} ms, then at most {max(frames[1:]):.1f} ms", file=sys.stderr)

    # Two points above wave 40 at its first crest (anchor 79), where the waves lie 6 points apart: in
    # reach of wave 40 and of wave 39 behind it, 8 points from wave 41 in front.
    crest = wave(40)[79]["p"]
    target = [crest[0], crest[1] - 2]
    c("ui.click", **at(*target))
    check(wait_for("a click picks the 40th wave", lambda: selected(c) == [ids[40]]),
          f"picked: {selected(c)}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "hover-waves")

    c("ui.click", **at(-60, 400))
    check(wait_for("a click on the pasteboard selects nothing", lambda: selected(c) == []),
          f"pasteboard: {selected(c)}")

    # Wave 40 moved 300 points down, below the others, and the move undone: the click still finds it
    # where it lies.
    c.run("selection.set", ids=[ids[40]])
    c.run("transform.move", dx=0, dy=300)
    c.run("edit.deselectAll")
    c("ui.click", **at(target[0], target[1] + 300))
    check(wait_for("the moved wave is picked where it went", lambda: selected(c) == [ids[40]]),
          f"moved: {selected(c)}")
    c.run("edit.undo")
    c.run("edit.deselectAll")
    c("ui.click", **at(*target))
    check(wait_for("and where it came back to", lambda: selected(c) == [ids[40]]), f"undone: {selected(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
