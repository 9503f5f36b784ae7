#!/usr/bin/env python3
"""The Pages panel as a new user meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.drag over the control channel and read back with
document.inspect.

Usage: pages_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Four single-page spreads, the first page 400 points wide and the fourth holding a dark rectangle. The
fourth page's thumbnail is the page as ui.render draws it 37 points high. Dragging the first page's
thumbnail onto the third's moves the narrow page to index 2; Alt-dragging the fourth page (alone in
its spread) onto the second duplicates its spread there. The panel in English and in Arabic is held
against the reviewed pictures.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points (1 pixel a point) of a 1440 by 900 window with the Pages panel in the dock: the
# spreads' rows are 67 high (37 for a Letter page's thumbnail, 8 above it and 22 for its label), the
# thumbnails' middle line at x 1287 and the first page's middle at y 178. The fourth page's thumbnail
# covers x 1272.6 to 1301.2 and y 360.6 to 397.6, its parent badge the top 10 points: pixel (1273,
# 361) shows the page image's pixel (0, 0), within a pixel's fraction.
MIDDLE = 1287
PAGE = lambda i: (MIDDLE, 178 + 67 * i)  # noqa: E731
THUMB_4 = (1273, 361)
REST = (700, 820)


def page_widths(c):
    doc = c.run("document.inspect") or {}
    return [p["bounds"][2] - p["bounds"][0] for s in doc.get("spreads", []) for p in s.get("pages", [])]


def differing(a, b):
    """Pixels of two pictures of one size more than 3 % apart (compare -fuzz 3%)."""
    diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"], capture_output=True, text=True)
    said = diff.stderr.strip()
    return int(said) if diff.returncode in (0, 1) and said.isdigit() else None


def thumbnail_is_the_page(c):
    """The fourth thumbnail against ui.render of page 4 at 37 points high (29 by 37 pixels), below its
    badge. The thumbnail is drawn 28.6 pixels wide and a fraction of a pixel off the pixel grid, so
    the edges of the page and of the rectangle blur there: the whole is held to about the pixels along
    those edges, the rectangle's inside and the margin beside it to none."""
    shot = os.path.join(OUT, "thumbnail-window.png")
    page = os.path.join(OUT, "thumbnail-page.png")
    check(c("ui.screenshot", path=shot).get("ok"), "a screenshot")
    check(c("ui.render", page=3, scale=37 / 792, path=page).get("ok"), "ui.render of page 4")
    x, y = THUMB_4
    # (what, width, height, left, top in the page image)
    parts = [("below the badge", 28, 25, 0, 11), ("inside the rectangle", 14, 15, 7, 15), ("the margin", 2, 25, 1, 11)]
    for what, w, h, left, top in parts:
        a = os.path.join(OUT, "thumbnail-window-cut.png")
        b = os.path.join(OUT, "thumbnail-page-cut.png")
        subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x + left}+{y + top}", "+repage", a], check=True)
        subprocess.run(["convert", page, "-crop", f"{w}x{h}+{left}+{top}", "+repage", b], check=True)
        n = differing(a, b)
        most = 3 * (w + h) if what == "below the badge" else 0
        check(n is not None and n <= most,
              f"the thumbnail is the page as ui.render draws it 37 points high, {what}: {n} pixels differ")


def scenario(c):
    c.run("file.new", title="Pages", width=612, height=792, pages=4, facingPages=False)
    c.run("layout.pageSize", pages=[1], width=400, height=792)
    fid = (c.run("frame.create", rect=[100, 100, 500, 700], spread=3) or {}).get("id")
    c.run("object.fill", ids=[fid], swatch="[Black]")
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="pages")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    # The thumbnails come from their render worker after the panel's first frames, which show plain
    # pages meanwhile: once the panel has drawn its pages, none is still to come (page_drawn), and the
    # picture shows them.
    control_client.widget(c, "the fourth page's thumbnail drawn", "button", "page 4")
    control_client.page_drawn(c)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "pages")
    thumbnail_is_the_page(c)

    act(c, "page 1's thumbnail is dragged onto page 3's", "ui.drag", x=PAGE(0)[0], y=PAGE(0)[1],
        toX=PAGE(2)[0], toY=PAGE(2)[1], steps=12)
    wait_for("the narrow page is third", lambda: page_widths(c) == [612, 612, 400, 612])

    act(c, "page 4, alone in its spread, is Alt-dragged onto page 2", "ui.drag", x=PAGE(3)[0], y=PAGE(3)[1],
        toX=PAGE(1)[0], toY=PAGE(1)[1], steps=12, alt=True)
    wait_for("its spread is duplicated there", lambda: page_widths(c) == [612, 612, 612, 400, 612])
    spreads = (c.run("document.inspect") or {}).get("spreads", [])
    check(len(spreads) == 5, f"five spreads: {len(spreads)}")

    c.run("app.language", lang="ar")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "pages-ar")
    c.run("app.language", lang="")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
