#!/usr/bin/env python3
"""ui.reset gives a window test what a new program gives it, in the real program under a virtual X
server (run inside xvfb-run) with openbox.

Usage: reset_window_test.py QUORVEL OUTPUT_FOLDER

The program's state as it starts (ui.inspect, the preferences, the window's picture) is taken first;
then documents are made and edited, the tool, zoom, rulers, panel, brightness, language, interface
scale, preferences and window size changed and a dialog left open; after control_client.start_afresh
(ui.reset on a configuration folder as a start finds it) the state and the picture are the first ones
again. A new document made in both states gives the same document.inspect and the same picture, and
undo has nothing to take back.
"""
import json
import os
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check


def state(c):
    """What a test sees of the program: ui.inspect without its frame figures (which count on) and the
    preferences (prefs.set with nothing to set answers them all)."""
    inspected = c("ui.inspect").get("result") or {}
    for key in ("perf", "pointer"):
        inspected.pop(key, None)
    return {"inspect": inspected, "prefs": c.run("prefs.set")}


def picture(c, name):
    """The window's picture (ui.screenshot into OUT/NAME.png) as RGB bytes, once two taken in a row agree."""
    previous = None
    for attempt in range(20):
        path = os.path.join(OUT, f"{name}-{attempt}.png")
        r = c("ui.screenshot", path=path)
        check(r.get("ok"), f"ui.screenshot: {r}")
        now = control_client.rgb_of(path)
        if now == previous:
            return now
        previous = now
    check(False, f"the window's picture {name} settles")
    return previous


def differences(a, b, where=""):
    """The paths at which two JSON values differ, for the failure message."""
    if isinstance(a, dict) and isinstance(b, dict):
        return [d for k in sorted(set(a) | set(b)) for d in differences(a.get(k), b.get(k), f"{where}.{k}")]
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        return [d for i, (x, y) in enumerate(zip(a, b)) for d in differences(x, y, f"{where}[{i}]")]
    return [] if a == b else [f"{where}: {json.dumps(a)[:200]} then {json.dumps(b)[:200]}"]


def new_page(c):
    """A new one-page document, drawn: its document.inspect, the state and the picture."""
    c.run("file.new", title="Fresh", width=612, height=792, pages=1, facingPages=False)
    control_client.shown_canvas(c)
    control_client.after_input(c, 3)
    return c.run("document.inspect"), state(c), picture(c, "new-page")


def scenario(c):
    config = os.path.join(OUT, "config")
    # Rest the pointer outside the window, where no start finds anything hovered.
    control_client.xdo("mousemove", "1550", "980")
    control_client.after_input(c, 3)
    started, started_picture = state(c), picture(c, "started")
    started_page = new_page(c)

    # A session's worth of changes, each of which a start does not have.
    c.run("file.new", title="Second", width=400, height=300, pages=3, facingPages=False)
    c.run("frame.create", rect=[20, 20, 200, 120], content="text", text="left behind")
    c.run("frame.create", rect=[40, 140, 300, 280])
    check(bool(control_client.undo_labels(c)), "the edits are undoable")
    for method, params in (("ui.tool.select", {"tool": "rectangle"}),
                           ("ui.set", {"zoom": 2.0, "rulers": False, "panel": "swatches"}),
                           ("ui.resize", {"width": 1200, "height": 800})):
        r = c(method, **params)
        check(r.get("ok"), f"{method}: {r}")
    for command, params in (("window.brightness", {"brightness": "light"}), ("app.language", {"lang": "de"}),
                            ("window.uiScale", {"scale": 1.25}), ("prefs.set", {"polygonSides": 9})):
        c.run(command, **params)
    r = c("ui.dialog.open", id="goToPage")
    check(r.get("ok"), f"ui.dialog.open: {r}")
    control_client.after_input(c, 3)
    check(state(c) != started, "the changes show in the state")

    control_client.start_afresh(c, config)
    control_client.xdo("mousemove", "1550", "980")
    control_client.after_input(c, 3)
    again = state(c)
    check(again == started, "afresh, the state of a start: " + "; ".join(differences(started, again)))
    check(picture(c, "afresh") == started_picture, "afresh, the picture of a start")
    page = new_page(c)
    check(page[0] == started_page[0], "a new document afresh: " + "; ".join(differences(started_page[0], page[0])))
    check(page[1] == started_page[1], "the state with it: " + "; ".join(differences(started_page[1], page[1])))
    check(page[2] == started_page[2], "the picture with it")
    check(control_client.undo_labels(c) == [], f"nothing to undo afresh: {control_client.undo_labels(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
