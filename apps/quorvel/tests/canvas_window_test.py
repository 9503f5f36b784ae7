#!/usr/bin/env python3
"""The canvas as a person sees it, in the real program under a virtual X server (run inside xvfb-run)
with openbox managing its window, driven over the control channel by this client.

Usage: canvas_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Makes an A4 document with a graphic frame, a text frame and a selected rectangle; ui.inspect then shows
the canvas rectangle (left, top, width, height) right of the tool bar and below the menu bar and the
ruler bands, a fitted view and page 0 under its centre, and the window's
picture matches the reviewed one (compare -fuzz 2%). The tool catalogue is listed, "type" selected and
"brush" refused; ui.render draws the page under the centre by default.

Then the canvas is handled as a person does, with xdotool: a middle-button drag, a drag with Space held
and wheel notches move the view by what the pointer moved (40 points a notch), divided by the zoom, and
so does ui.drag with the middle button; text typed into a frame over the control channel is patched into the page image ("patches" in
ui.inspect). Twice more with QUORVEL_SYNC_RENDER=1, in Preview: the canvas fitted to a page as high as the
canvas less 80 points (zoom 1) shows what ui.render draws of the page (compare -fuzz 2%), the window matches the reviewed
picture, and both runs give the very same window. Once more with the render worker: dragged 360 points
past the texture's margin, the page shows whole again once the worker's image is in.
"""
import os
import subprocess
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


def start(name="quorvel", sync=False, preview=False):
    # Each preview run in a configuration folder of its own: the documents an earlier run left are not
    # recovered into it (their tabs would show).
    config = os.path.join(OUT, name + "-config" if preview else "config")
    # The panels hidden but the tool bar: the canvas takes the rest of the window. In Preview, without
    # the frame edges drawn over the page image.
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "ui.json"), "w") as f:
        if preview:
            f.write('{"screenMode": "preview", "frameEdges": false, "hiddenPanels": 2}\n')
        else:
            f.write('{"hiddenPanels": 2}\n')
    env = control_client.program_env(config)
    env.pop("QUORVEL_SYNC_RENDER", None)
    if sync:
        env["QUORVEL_SYNC_RENDER"] = "1"
    p, port, _ = control_client.start_program(BIN, OUT, name, env=env)
    return p, port


xdo = control_client.xdo
window_id = control_client.window_id


def origin_of(view):
    o = view.get("origin") or {}
    return [o.get("x", 0), o.get("y", 0)]


def near(a, b, tolerance=1e-6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def gestures(c):
    """Middle drag, Space drag and the wheel move the view; typing is patched into the page image."""
    wid = window_id()
    if not wid:
        return
    wid = wid[0]
    control_client.activate_window()
    control_client.after_input(c)
    c("ui.focus")
    c.run("selection.set", ids=[])
    c.run("tool.select", tool="selection")
    view = lambda: c("ui.inspect").get("result", {}).get("view") or {}
    zoom = view().get("zoom", 1)

    def moved_by(what, before, dx, dy):
        want = [before[0] - dx / zoom, before[1] - dy / zoom]
        got = wait_for(f"{what}: the view's origin moved by ({dx}, {dy}) screen points from {before}",
                       lambda: near(origin_of(view()), want, 1e-3) and origin_of(view()))
        return got or origin_of(view())

    origin = origin_of(view())
    xdo("mousemove", "--window", wid, 700, 450)
    xdo("mousedown", 2)
    xdo("mousemove", "--window", wid, 760, 490)
    xdo("mousemove", "--window", wid, 820, 530)
    xdo("mouseup", 2)
    origin = moved_by("a middle drag", origin, 120, 80)

    xdo("keydown", "space")
    xdo("mousedown", 1)
    xdo("mousemove", "--window", wid, 760, 500)
    xdo("mousemove", "--window", wid, 700, 470)
    xdo("mouseup", 1)
    xdo("keyup", "space")
    origin = moved_by("a Space drag", origin, -120, -60)
    check(c("ui.inspect")["result"]["tool"] == "selection" and
          c.run("document.inspect").get("selection", {}).get("ids", []) == [],
          "the Space drag reached the tool")

    for _ in range(3):
        xdo("click", 5)  # a notch towards the user scrolls the page up
    origin = moved_by("three wheel notches", origin, 0, -120)

    # The control channel's drag is input as the pointer's is.
    r = c("ui.drag", x=700, y=450, toX=610, toY=420, button="middle")
    check(r.get("ok"), f"ui.drag: {r}")
    origin = moved_by("ui.drag with the middle button", origin, -90, -30)

    # Typing into the text frame: a patch, not a whole render.
    before = c("ui.inspect")["result"]["perf"]["patches"]
    c.run("text.placeCaret", frame=TEXT_FRAME[0], point=[80, 310])
    r = c("ui.text", text="Typed here ")
    check(r.get("ok"), f"ui.text: {r}")
    wait_for("typing raised the patches", lambda: c("ui.inspect")["result"]["perf"]["patches"] > before)
    perf = c("ui.inspect")["result"]["perf"]
    check(perf["renderMs"] >= 0 and perf["renderMs"] < 1000, f"renderMs: {perf}")


TEXT_FRAME = []


def page_run(name, sync):
    """A run in Preview at zoom 1: the canvas against ui.render's page. Rendering on the interface
    thread (sync) it gives the window's picture; with the render worker the view is first dragged 360
    points left with the middle button, past the texture's margin (a quarter of the canvas's width), so that the page shows whole only
    once the worker's image is in."""
    app, port = start(name, sync=sync, preview=True)
    c = control_client.Client(port)
    control_client.pace_with(c)
    shot = os.path.join(OUT, name + ".png")
    try:
        # Fitting the page's height into the canvas less 40 points above and below gives zoom 1: the
        # page is as high as the canvas (below the application bar, the tab strip and the rulers) less
        # 80 points.
        # The canvas is laid out once a document shows: a first one gives its height, and closes.
        c.run("file.new", title="Probe", width=601, height=805, pages=1, facingPages=False)
        rect = wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"])
        height = round(rect[3]) - 80
        c.run("file.close")
        c.run("file.new", title="Proof", width=601, height=height, pages=1, facingPages=False)
        c.run("frame.create", rect=[40, 40, 260, 200], content="unassigned")
        c.run("object.fill", swatch="[Black]")
        c.run("frame.create", rect=[300, 40, 560, 760], content="text",
              text="A page image rendered on the interface thread shows what the page renderer draws. " * 8)
        c.run("selection.set", ids=[])
        wait_for("the view at zoom 1", lambda: c("ui.inspect")["result"]["view"]["zoom"] == 1)
        if not sync:
            wid = window_id()
            if wid:
                control_client.activate_window()
                control_client.after_input(c)
                xdo("mousemove", "--window", wid[0], 900, 450)
                xdo("mousedown", 2)
                for x in (810, 720, 630, 540):
                    xdo("mousemove", "--window", wid[0], x, 450)
                xdo("mouseup", 2)
        page = os.path.join(OUT, name + "-page.png")
        r = c("ui.render", page=0, scale=1, path=page)
        check(r.get("ok"), f"ui.render: {r}")
        said = ""
        for attempt in range(40):
            # The canvas once the frames after the drag have run and the page image has no work still
            # to come (the worker's image of the dragged view arrives at its lower priority); a picture
            # that still differs is taken again a little later.
            if attempt:
                time.sleep(0.25)
            control_client.page_drawn(c)
            ui = c("ui.inspect")["result"]
            r = c("ui.screenshot", path=shot)
            check(r.get("ok"), f"ui.screenshot: {r}")
            # The page's corner on screen: its canvas point (-width / 2, 0) through the view (a spread
            # of one page is centred on the spine).
            x = ui["canvasRect"][0] - 300.5 - origin_of(ui["view"])[0]
            y = ui["canvasRect"][1] - origin_of(ui["view"])[1]
            crop = os.path.join(OUT, name + "-canvas.png")
            subprocess.run(["convert", shot, "-crop", f"601x{height}+{round(x)}+{round(y)}", "+repage", crop], check=True)
            diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", crop, page, os.path.join(OUT, name + "-diff.png")],
                                  capture_output=True, text=True)
            said = diff.stderr.strip()
            if diff.returncode in (0, 1) and said.isdigit() and int(said) <= 40:
                break
        else:
            check(False, f"{name}: the canvas at zoom 1 differs from ui.render's page by {said} pixels "
                         f"(origin {ui['view']['origin']})")
        if not sync:
            check(x < 100, f"{name}: the middle drag moved the page to {x}")
        if name == "sync1":
            matches_reviewed(c, "page-image")
    finally:
        control_client.quit_program(c, app)
    return shot


def matches_reviewed(c, name):
    """The window's picture (its own screenshot) against the reviewed one."""
    return control_client.window_matches_reviewed(c, OUT, REVIEWED, name)


def main():
    control_client.fresh_run(OUT)
    wm = control_client.start_window_manager()
    app, port = start()
    c = control_client.Client(port)
    control_client.pace_with(c)
    try:
        c.run("file.new", title="Canvas", width=595.28, height=841.89, pages=2, facingPages=False)
        c.run("frame.create", rect=[72, 72, 300, 220])
        TEXT_FRAME.append(c.run("frame.create", rect=[72, 300, 520, 700], content="text")["id"])
        made = c.run("frame.create", rect=[340, 100, 520, 220], content="unassigned")
        c.run("selection.set", ids=[made["id"]])

        # The canvas is laid out and the new document's view fitted in the frames after file.new: under
        # load the first answer can come before them.
        r = wait_for("the canvas laid out and the view fitted", lambda: (
            lambda r: r if r.get("ok") and r["result"].get("canvasRect") and
            (r["result"].get("view") or {}).get("fitted") else None)(c("ui.inspect"))) or c("ui.inspect")
        check(r.get("ok"), f"ui.inspect: {r}")
        ui = r.get("result", {})
        check(ui.get("canvasRect") == [55.0, 86.0, 1385.0, 797.0], f"canvasRect: {ui.get('canvasRect')}")
        view = ui.get("view") or {}
        check(view.get("fitted") is True and view.get("rotation") == 0, f"view: {view}")
        # The page's height fits the rectangle less 40 points at top and bottom.
        check(abs(view.get("zoom", 0) - (797 - 80) / 841.89) < 1e-6, f"zoom: {view.get('zoom')}")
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
        gestures(c)
    finally:
        control_client.quit_program(c, app)
    try:
        first, second = page_run("sync1", True), page_run("sync2", True)
        diff = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True)
        check(diff.stderr.strip() == "0", f"two runs rendering on the interface thread differ: {diff.stderr}")
        page_run("worker", False)
    finally:
        wm.terminate()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
