#!/usr/bin/env python3
"""The View and Window menus' commands as a new user meets them, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven over the control channel's menu method.

Usage: view_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On a new document of five pages: Zoom In multiplies the zoom by 1.5 and keeps the canvas point under
the canvas's centre where it is; Go to Page with page 3 shows the third page, centred; Show/Hide
Rulers hides the rulers in the next picture and a second time shows them again (compare -fuzz 2%
against reviewed pictures). The Typography workspace shows the control bar and the Paragraph Styles
panel, and after a restart with the same configuration folder they are there again.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
inspect = control_client.inspect
PAGE = (400, 300)


def centre(ui):
    """The canvas point under the centre of the canvas rectangle ([x, y, width, height])."""
    rect, view = ui["canvasRect"], ui["view"]
    zoom, origin = view["zoom"], view["origin"]
    return (origin["x"] + rect[2] / 2 / zoom, origin["y"] + rect[3] / 2 / zoom)


def invoke(c, command, **params):
    r = c("ui.menu.invoke", command=command, params=params) if params else c("ui.menu.invoke", command=command)
    check(r.get("ok"), f"{command}: {r}")
    return r.get("result")


def main():
    wm, app, c = control_client.start_in_window(BIN, OUT)
    config = os.path.join(OUT, "config")
    try:
        c.run("file.new", title="Views", width=PAGE[0], height=PAGE[1], pages=5, facingPages=False)
        wait_for("the canvas is drawn", lambda: inspect(c).get("canvasRect") and inspect(c).get("currentPage") == 0)

        before = inspect(c)
        invoke(c, "view.zoomIn")
        after = wait_for("Zoom In changes the zoom", lambda: (lambda u: u if u["view"]["zoom"] != before["view"]["zoom"]
                                                              else None)(inspect(c)))
        if after:
            check(abs(after["view"]["zoom"] - before["view"]["zoom"] * 1.5) < 1e-9,
                  f"zoom {before['view']['zoom']} -> {after['view']['zoom']}")
            b, a = centre(before), centre(after)
            check(abs(a[0] - b[0]) < 1e-6 and abs(a[1] - b[1]) < 1e-6, f"the centre moved from {b} to {a}")

        # Page 3 counted from 1: index 2, its centre under the canvas's centre, the zoom kept.
        zoom = inspect(c)["view"]["zoom"]
        invoke(c, "view.goToPage", page=3)
        shown = wait_for("Go to Page shows page 3", lambda: (lambda u: u if u.get("currentPage") == 2 else None)(inspect(c)))
        if shown:
            check(shown["view"]["zoom"] == zoom, f"the zoom changed to {shown['view']['zoom']}")
            x, y = centre(shown)
            # Single pages stacked 72 points apart, each centred on x = 0.
            want_y = 2 * (PAGE[1] + 72) + PAGE[1] / 2
            check(abs(x) < 1e-6 and abs(y - want_y) < 1e-6, f"page 3's centre at {(x, y)}, not (0, {want_y})")

        # The rulers, hidden and shown again, on page 3 at 100 %: the window as reviewed each time.
        invoke(c, "view.zoom", zoom=1)
        wait_for("Zoom To 100 %", lambda: inspect(c)["view"]["zoom"] == 1)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "view-rulers")
        invoke(c, "view.rulers")
        check(inspect(c)["ui"]["rulers"] is False, "the rulers are still on")
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "view-no-rulers")
        invoke(c, "view.rulers")
        check(inspect(c)["ui"]["rulers"] is True, "the rulers are still off")
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "view-rulers")

        invoke(c, "window.workspace", name="Typography")
        ui = inspect(c)["ui"]
        check(ui.get("controlBar") is True and ui.get("openPanel") == "paragraphStyles" and
              ui.get("workspace") == "Typography", f"the Typography workspace: {ui}")
        # A built-in workspace stores no panel layout: the older columns with the panel in their
        # fly-out, the page image drawn anew for the wider canvas before the picture.
        check(ui.get("docking") is None, f"the Typography workspace kept a layout: {ui.get('docking')}")
        control_client.page_drawn(c)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "view-typography")
    finally:
        control_client.quit_program(c, app)

    app, c = control_client.start_client(BIN, OUT, control_client.program_env(config))
    try:
        ui = inspect(c)["ui"]
        check(ui.get("controlBar") is True and ui.get("openPanel") == "paragraphStyles" and
              ui.get("workspace") == "Typography", f"after a restart: {ui}")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    return len(control_client.FAILURES)


if __name__ == "__main__":
    sys.exit(main())
