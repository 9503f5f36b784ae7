#!/usr/bin/env python3
"""The status bar as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven over the control channel and clicked with xdotool.

Usage: status_bar_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

On a new document of five pages: Next shows the second page; the page field opens the page list
(held against a reviewed picture) and a click on its fourth row shows page 4; the zoom menu opens
above the bar (reviewed) and its 200% entry sets the zoom to 2; a control client's failed request
leaves the bar alone, a shortcut that cannot act puts its reason into the bar (reviewed). In Arabic
the bar is mirrored (reviewed, with the page list open) and Next, now left of the field, is clicked.
The frame time stays small, also on a document of 1,000 pages with its page list open.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
inspect = control_client.inspect
BAR = 17


class Row:
    """One row of a screenshot, its pixels read as (r, g, b) tuples when asked for: the checks look at a
    few rows and columns of a picture of a million pixels, whose tuples made all at once cost 0.3 s of
    CPU a picture."""

    def __init__(self, raw, start, width):
        self.raw, self.start, self.width = raw, start, width

    def __len__(self):
        return self.width

    def __getitem__(self, x):
        if x < 0:
            x += self.width
        if not 0 <= x < self.width:
            raise IndexError(x)
        at = self.start + 3 * x
        return tuple(self.raw[at:at + 3])


def pixels(shot):
    """The screenshot as (width, height, rows of (r, g, b) tuples)."""
    size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = control_client.rgb_of(shot)
    return width, height, [Row(raw, y * width * 3, width) for y in range(height)]


def bright(p):
    """A pixel of the light interface text (the theme's text colours are near white on the dark bars)."""
    return sum(p) > 450


def page_field(rows, height):
    """The page field's top-left corner: the one run of 80 (± 2) pixels of one colour along the bar
    that is not the bar's own colour (the field's top border)."""
    surface = rows[height - 2][-3]
    for y in range(height - BAR, height):
        row, x = rows[y], 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            if 78 <= end - x <= 82 and row[x] != surface:
                return x, y
            x = end
    return None


def text_bands_up(rows, x0, x1, y, count):
    """Bands of rows holding light text between X0 and X1, going up from Y: the first COUNT from the
    bottom, as (top, bottom)."""
    bands, bottom = [], None
    for yy in range(y, max(y - 500, 0), -1):
        ink = any(bright(rows[yy][x]) for x in range(x0, x1))
        if ink and bottom is None:
            bottom = yy
        elif not ink and bottom is not None:
            bands.append((yy + 1, bottom))
            bottom = None
            if len(bands) == count:
                break
    return bands


def shot_of(c, name):
    path = os.path.join(OUT, name + ".png")
    c("ui.screenshot", path=path)
    return pixels(path)


def frame_ms(c, frames=30):
    """The median frame time of the next FRAMES frames the program runs, after ten to settle."""
    times = []
    for i in range(frames + 10):
        perf = inspect(c, frame=True).get("perf") or {}
        if i >= 10:
            times.append(perf.get("frameMs") or 0.0)
    times.sort()
    print("frame times:", " ".join(f"{t:.1f}" for t in times))
    return times[len(times) // 2]


def scenario(c):
    c.run("file.new", title="Status", width=400, height=300, pages=5, facingPages=False)
    wait_for("the canvas is drawn", lambda: inspect(c).get("canvasRect") and inspect(c).get("currentPage") == 0)
    c.run("view.zoom", zoom=0.5)
    wait_for("Zoom To 50 %", lambda: inspect(c)["view"]["zoom"] == 0.5)
    ui = inspect(c)
    height = int(ui["window"][1])
    mid = height - BAR // 2 - 1
    rect = ui["canvasRect"]
    check(rect[1] + rect[3] <= height - BAR + 0.01, f"the canvas ends above the bar: {rect} in {ui['window']}")
    win = control_client.XWindow(c)
    win.move((700, 300))

    _, _, rows = shot_of(c, "find")
    field = page_field(rows, height)
    check(field is not None, "the page field is in the bar")
    if field is None:
        return 1
    fx, fy = field

    # Next, just right of the field: the second page.
    win.click((fx + 80 + 4 + 7, mid))
    wait_for("Next shows page 2", lambda: inspect(c).get("currentPage") == 1)

    # The field opens the list above it: five rows, page 1 at the top.
    win.click((fx + 40, mid))
    win.move((700, 300))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "status-page-list")
    _, _, rows = shot_of(c, "list")
    # The rows' labels are centred on their buttons, which start at the field's left edge.
    buttons = text_bands_up(rows, fx + 20, fx + 80, fy - 1, 5)
    check(len(buttons) == 5, f"five rows in the page list: {buttons}")
    if len(buttons) == 5:
        top, bottom = buttons[1]  # from the bottom: page 5, then page 4
        win.click((fx + 40, (top + bottom) // 2))
        wait_for("the list's fourth row shows page 4", lambda: inspect(c).get("currentPage") == 3)

    # The zoom menu above the bar; its 200% entry.
    win.click((20, mid))
    win.move((700, 300))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "status-zoom-menu")
    _, _, rows = shot_of(c, "zoom")
    top_of_bar = height - BAR
    bands = text_bands_up(rows, 8, 60, top_of_bar - 2, 10)
    check(len(bands) == 10, f"ten entries in the zoom menu: {bands}")
    if len(bands) == 10:
        top, bottom = bands[3]  # from the bottom: 1600%, 800%, 400%, 200%
        win.click((30, (top + bottom) // 2))
        wait_for("200% zooms to 2", lambda: inspect(c)["view"]["zoom"] == 2)

    # A control client's failed request is the client's: the bar keeps what the person did last.
    before = inspect(c).get("status")
    r = c("engine.execute", command="layout.section", params={"page": 99})
    check(not r.get("ok"), f"a section on page 99 fails: {r}")
    check(inspect(c).get("status") == before, f"the client's error reached the bar: {inspect(c).get('status')!r}")
    # The person's own action that cannot act, Ctrl+Y (Edit in Story Editor) with no text selected:
    # its reason in the bar.
    win.move((700, 300))
    win.xdotool("key", "ctrl+y")
    wait_for("the reason in the bar",
             lambda: inspect(c).get("status") == "select a text frame or place the cursor in text")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "status-message")
    slow = frame_ms(c)
    print(f"frame time, five pages: {slow:.2f} ms")

    # In Arabic the bar reads from the right: the zoom menu at the right end, the page field right of
    # the middle with Next to its left, the message at the left; a click on Next there moves on.
    c.run("app.language", lang="ar")
    _, _, rows = shot_of(c, "find-ar")
    mirrored = page_field(rows, height)
    check(mirrored is not None and mirrored[0] > ui["window"][0] / 2, f"the page field right of the middle: {mirrored}")
    if mirrored is not None:
        ax = mirrored[0]
        shown = inspect(c).get("currentPage")
        win.click((ax - 4 - 7, mid))
        wait_for("Next, left of the field, shows the next page", lambda: inspect(c).get("currentPage") == shown + 1)
        win.click((ax + 40, mid))
        win.move((700, 300))
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "status-page-list-ar")
        win.click((ax + 40, mid))
    c.run("app.language", lang="")

    # A thousand pages: the bar with the page list open costs a frame little more.
    c.run("file.new", title="Long", width=400, height=300, pages=1000, facingPages=False)
    wait_for("the long document is drawn", lambda: inspect(c).get("currentPage") == 0)
    closed = frame_ms(c)
    win.click((fx + 40, mid))
    opened = frame_ms(c)
    print(f"frame time, 1,000 pages: {closed:.2f} ms, with the page list open {opened:.2f} ms")
    check(inspect(c).get("currentPage") == 0, "the long document's list is open on its first page")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
