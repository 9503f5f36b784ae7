#!/usr/bin/env python3
"""The canvas as a person sees it, in the real program under a virtual X server (run inside xvfb-run)
with openbox managing its window, driven over the control channel by this client.

Usage: canvas_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Makes an A4 document with a graphic frame, a text frame and a selected rectangle; ui.inspect then shows
the canvas rectangle (left, top, width, height) right of the tool bar and below the menu bar and the
ruler bands, a fitted view and page 0 under its centre, and the window's
picture matches the reviewed one (compare -fuzz 2%). The tool catalogue is listed, "type" selected and
"brush" refused; ui.render draws the page under the centre by default.
"""
import os
import shutil
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check


def start():
    env = dict(os.environ, QUORVEL_CONFIG_DIR=os.path.join(OUT, "config"))
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    p, port, _ = control_client.start_program(BIN, OUT, "quorvel", env=env)
    return p, port


def matches_reviewed(c, name):
    """The window's picture (its own screenshot) against the reviewed one."""
    def take(shot):
        r = c("ui.screenshot", path=shot)
        return "" if r.get("ok") else str(r)
    return control_client.matches_reviewed(take, os.path.join(OUT, name + ".png"), os.path.join(REVIEWED, name + ".png"))


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app, port = start()
    c = control_client.Client(port)
    try:
        c.run("file.new", title="Canvas", width=595.28, height=841.89, pages=2, facingPages=False)
        c.run("frame.create", rect=[72, 72, 300, 220])
        c.run("frame.create", rect=[72, 300, 520, 700], content="text")
        made = c.run("frame.create", rect=[340, 100, 520, 220], content="unassigned")
        c.run("selection.set", ids=[made["id"]])

        r = c("ui.inspect")
        check(r.get("ok"), f"ui.inspect: {r}")
        ui = r.get("result", {})
        check(ui.get("canvasRect") == [55.0, 36.0, 1385.0, 864.0], f"canvasRect: {ui.get('canvasRect')}")
        view = ui.get("view") or {}
        check(view.get("fitted") is True and view.get("rotation") == 0, f"view: {view}")
        # The page's height fits the rectangle less 40 points at top and bottom.
        check(abs(view.get("zoom", 0) - (864 - 80) / 841.89) < 1e-6, f"zoom: {view.get('zoom')}")
        check(ui.get("currentPage") == 0, f"currentPage: {ui.get('currentPage')}")
        matches_reviewed(c, "canvas")

        r = c("ui.tool.list")
        groups = r.get("result") or []
        check(len(groups) == 21 and sum(map(len, groups)) == 37 and
              [i for i, g in enumerate(groups) if not g] == [5, 12, 16], f"ui.tool.list: {r}")
        check(groups and groups[7] == [{"icon": "tool-line", "id": "line", "label": "Line Tool", "shortcut": "\\"}],
              f"the line tool: {groups[7] if len(groups) > 7 else None}")
        r = c("ui.tool.select", tool="type")
        check(r == {"id": c.n, "ok": True, "result": {"tool": "type"}}, f"ui.tool.select type: {r}")
        check(c("ui.inspect").get("result", {}).get("tool") == "type", "the type tool is current")
        r = c("ui.tool.select", tool="brush")
        check(r.get("ok") is False and r.get("error") == "invalid parameters for `tool.select`: unknown tool `brush`",
              f"ui.tool.select brush: {r}")
        check(c("ui.inspect").get("result", {}).get("tool") == "type", "a refused tool leaves the current one")
        r = c("engine.execute", command="tool.list")
        check(r.get("ok") and r["result"] == groups, "tool.list answers what ui.tool.list does")

        # The page under the centre is rendered by default: the second page, once it is there.
        r = c("ui.render", scale=0.25)
        check(r.get("ok") and r["result"]["height"] == round(841.89 * 0.25), f"ui.render: {r.get('error')}")
        c.run("selection.set", ids=[])
        c.run("tool.select", tool="selection")
        r = c("ui.pointer", events=[{"kind": "move", "x": 720, "y": 450, "space": "screen"}])
        check(r.get("ok") and r["result"]["cursor"] == "Arrow", f"ui.pointer: {r}")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
