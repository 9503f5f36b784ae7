#!/usr/bin/env python3
"""The panels as a person uses them, in the real program under a virtual X server (run inside
xvfb-run) with openbox, a fresh QUORVEL_CONFIG_DIR: at first start the older dock and icon columns, a
click on an icon opening its fly-out and another closing it; drags with xdotool from an icon onto the
dock's group, of a tab out onto the canvas, of the floating window's grip and of the dock's splitter;
Escape in the middle of a drag; the panel commands and ui.set's "closePanel" over the control channel; pictures in
English, Arabic and Ukrainian against the reviewed ones; the arrangement kept over a clean exit and a
restart (jq -S of the three members unchanged).

Usage: panels_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import json
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window: the application bar is 43 high; once a
# layout is stored, the docking surface's dock (310 wide at first) at the right edge.
BAR = 43
DOCK_LEFT = 1440 - 310
FIRST_TAB = (DOCK_LEFT + 30, BAR + 13)

# While no layout is stored the older columns show instead: the dock column (253 wide at first) at the
# right edge and the icon column (37) left of it, whose icons are 28 high, 1 apart, below its 11-point
# header and a gap of 4.
OLDER_ICONS_LEFT = 1440 - 253 - 37


def column_icon(i):
    """The middle of the I-th icon of the older icon column (Stroke the first, Swatches the second)."""
    return (OLDER_ICONS_LEFT + 4 + 14, BAR + 11 + 4 + 29 * i + 14)


REST = (600, 700)


class Window(control_client.XWindow):
    def drag(self, start, end, escape=False):
        """A press at START, a move in steps to END (Escape there when asked) and a release."""
        self.move(start)
        self.c("ui.inspect")  # the window has seen the pointer arrive
        self.xdotool("mousedown", "1")
        control_client.after_input(self.c)  # the press in a frame before the first move
        for i in range(1, 9):
            self.move((start[0] + (end[0] - start[0]) * i / 8, start[1] + (end[1] - start[1]) * i / 8))
        if escape:
            self.xdotool("key", "Escape")
            control_client.after_input(self.c)
        self.xdotool("mouseup", "1")
        control_client.after_input(self.c, 3)  # the drop and the frames it changes

    def state(self):
        return self.c("ui.inspect").get("result", {}).get("ui", {})

    def arrangement(self):
        s = self.state()
        return {k: s.get(k) for k in ("docking", "dockingHidden", "floating")}

    def matches(self, name):
        self.move(REST)

        def take(shot):
            # In the form matches_reviewed reads itself, leaving only a picture that differs to compare.
            return "" if control_client.import_window(self.wid, shot) else "import failed"
        # The window's picture as the X server holds it, taken again once the page image and the
        # thumbnails have caught up: their workers run at a lower priority, and on a busy machine the
        # picture before them stays unchanged long enough to read as settled.
        return control_client.matches_reviewed(take, os.path.join(OUT, name + ".png"),
                                               os.path.join(REVIEWED, name + ".png"), tries=40,
                                               catch_up=lambda: control_client.page_work_caught_up(self.c))


def panels_of(layout):
    """Every panel id of a layout's JSON form, in any order."""
    found = []

    def walk(v):
        if isinstance(v, dict):
            for key, value in v.items():
                if key == "panels":
                    found.extend(value)
                elif key == "entries":
                    found.extend(e["panel"] for e in value)
                else:
                    walk(value)
        elif isinstance(v, list):
            for e in v:
                walk(e)
    walk(layout)
    return found


def jq_members(config):
    text = subprocess.run(["jq", "-S", ".docking, .dockingHidden, .floating", os.path.join(config, "ui.json")],
                          capture_output=True, text=True)
    check(text.returncode == 0, f"jq: {text.stderr}")
    return text.stdout


def start(env):
    app, c = control_client.start_client(BIN, OUT, env)
    return app, c, Window(c)


def main():
    config = control_client.fresh_run(OUT, new_user=True)
    wm = control_client.start_window_manager()
    env = control_client.program_env(config)
    app, c, w = start(env)
    try:
        c.run("file.new", title="Panels", width=595.28, height=841.89, pages=1, facingPages=False)
        # At first start no layout is stored: the older dock column shows Properties, Pages and Layers,
        # the icon column the other panels. The page fitted beside them before the first picture.
        check(w.state().get("docking") is None, "a layout stored at first start")
        shown = control_client.shown_canvas(c) or {}
        rect = shown.get("canvasRect") or [0, 0, 0, 0]
        check(abs(rect[0] + rect[2] - OLDER_ICONS_LEFT) < 0.5, f"the canvas does not end at the icon column: {rect}")
        w.matches("panels-first-start")

        # Escape in the middle of a drag from an icon: nothing changes, no layout is stored.
        w.drag(column_icon(0), (DOCK_LEFT + 150, 400), escape=True)
        check(w.state().get("docking") is None, "Escape left a layout stored")

        # A click on the Swatches icon opens its fly-out beside the icon column, a second one closes it;
        # no layout is stored.
        w.click(column_icon(1))
        wait_for("the fly-out opens", lambda: w.state().get("openPanel") == "swatches")
        w.matches("panels-flyout")
        w.click(column_icon(1))
        wait_for("the fly-out closes", lambda: w.state().get("openPanel") is None)
        check(w.state().get("docking") is None, "the fly-out stored a layout")

        # The Stroke icon onto the dock's group: the drag stores a layout, the docking surface takes
        # over, and Stroke is dropped in its dock.
        w.drag(column_icon(0), (DOCK_LEFT + 280, 400))
        docking = wait_for("a drop of the Stroke icon stores a layout", lambda: w.state().get("docking"))
        check("stroke" in panels_of(docking or {}), f"Stroke not in the layout: {docking}")

        # The first tab out onto the canvas: a floating window.
        w.drag(FIRST_TAB, (500, 300))
        wait_for("the first tab floats", lambda: len(w.state().get("floating") or []) == 1)
        floating = w.state().get("floating") or [["", [0, 0]]]
        # Its grip (the window's strip, left of its first tab) moves it.
        corner = floating[0][1]
        w.drag((corner[0] + 6, corner[1] + 13), (corner[0] + 106, corner[1] + 63))
        moved = wait_for("the grip moves the window",
                         lambda: (w.state().get("floating") or [["", corner]])[0][1] != corner)
        check(moved is not None, "the floating window stayed")

        # The dock's splitter: wider by 100 points.
        before = w.c("ui.inspect").get("result", {}).get("canvasRect", [0, 0, 0, 0])
        w.drag((DOCK_LEFT + 1, 500), (DOCK_LEFT - 99, 500))
        after = w.c("ui.inspect").get("result", {}).get("canvasRect", [0, 0, 0, 0])
        check(abs((before[2] - after[2]) - 100) < 2, f"the splitter: canvas {before} then {after}")

        # The panel commands over the control channel, and the close of the focused panel.
        c.run("window.panel.activate", panel="Swatches")
        c.run("window.panel.move", panel="stroke", anchor="swatches", zone="bottom")
        r = c("engine.execute", command="window.panel.move", params={"panel": "stroke", "anchor": "swatches",
                                                                       "zone": "Left"})
        check(r.get("error") == "zone must be tab, center, left, right, top or bottom", f"zone Left: {r}")
        c.run("window.panel.activate", panel="color")
        r = c("ui.set", closePanel=None)
        check(r.get("ok") is True, f"closePanel: {r}")
        check("color" not in panels_of(w.state().get("docking")), "closePanel left Color open")
        w.matches("panels-arranged")

        c.run("app.language", lang="ar")
        w.matches("panels-arranged-ar")
        c.run("app.language", lang="uk")
        w.matches("panels-arranged-uk")
        # The Layers panel's rows read from the right in Arabic, as its footer does: the layer's and
        # those of its items, a locked one and a selected one among them.
        c.run("app.language", lang="ar")
        c.run("window.panel.activate", panel="layers")
        locked = (c.run("frame.create", rect=[100, 100, 300, 200]) or {}).get("id")
        chosen = (c.run("frame.create", rect=[100, 300, 300, 400]) or {}).get("id")
        c.run("object.setFlags", ids=[locked], locked=True)
        c.run("selection.set", ids=[chosen])
        w.matches("panels-layers-ar")
        c.run("app.language", lang="")

        shown = w.arrangement()
    finally:
        control_client.quit_program(c, app)
    kept = jq_members(config)
    check(json.loads(json.dumps(shown)) is not None, "no arrangement")

    # After a clean exit and a restart the arrangement is the same.
    app, c, w = start(env)
    try:
        check(w.arrangement() == shown, "the arrangement changed over a restart")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    check(jq_members(config) == kept, "ui.json's arrangement changed over a restart")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
