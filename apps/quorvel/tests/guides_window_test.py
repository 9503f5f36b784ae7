#!/usr/bin/env python3
"""The rulers, page decorations and ruler guides as a person meets them, in the real program under a
virtual X server (run inside xvfb-run) with openbox, driven over the control channel.

Usage: guides_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

An A4 document with 36 pt margins, three columns, 9 pt bleed, a baseline grid and two guides, in
points, fitted to the window: the window matches the reviewed picture (compare -fuzz 2%), the margin, column,
bleed and guide colours lie where the page puts them. A right click on the top ruler opens its unit
menu; choosing Millimeters changes the document's horizontal unit and the ruler's numbers. A drag
from the top ruler onto the page adds a guide that "guide.list" shows; dragged back onto the ruler it
is gone. With hidden characters shown, the story's spaces and paragraph end show their marks.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

A4 = (595.28, 841.89)


def pixel(shot, x, y):
    out = subprocess.run(["convert", shot, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],"
                          f"%[fx:int(255*p{{{x},{y}}}.b)]", "info:"], capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split(","))


def colour_near(shot, x, y, want, under, reach=1):
    """Whether a pixel within `reach` of (x, y) is nearer the colour than the colour `under` it."""
    d = lambda a, b: sum((p - q) ** 2 for p, q in zip(a, b))
    for dx in range(-reach, reach + 1):
        for dy in range(-reach, reach + 1):
            got = pixel(shot, x + dx, y + dy)
            if d(got, want) < d(got, under) and d(got, want) < 3 * 60 ** 2:
                return True
    return False


class Screen:
    """Spread points of the single A4 page (canvas x = spread x - width / 2) as screen points."""

    def __init__(self, c):
        # The canvas has a rectangle once the window has drawn the new document.
        ui = control_client.wait_for("the canvas rectangle",
                                     lambda: (lambda u: u if u.get("canvasRect") else None)(c("ui.inspect")["result"]))
        self.rect = ui["canvasRect"]
        self.view = ui["view"]
        self.zoom = self.view["zoom"]

    def at(self, x, y):
        o = self.view["origin"]
        return (round(self.rect[0] + (x - A4[0] / 2 - o["x"]) * self.zoom),
                round(self.rect[1] + (y - o["y"]) * self.zoom))


def scenario(c):
    c.run("file.new", title="Guides", width=A4[0], height=A4[1], pages=1, facingPages=False, margins=36,
          columns=3, bleed=9)
    c.run("document.preferences", horizontalUnits="points", verticalUnits="points",
          baselineGrid={"start": 36, "increment": 12, "viewThreshold": 0.5})
    c.run("guide.add", orientation="vertical", position=150, page=0)
    c.run("guide.add", orientation="horizontal", position=500, page=0)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "guides")
    s = Screen(c)
    shot = os.path.join(OUT, "guides.png")
    # The lines are one pixel wide at fractional places, blended with what lies under them: each
    # colour is looked for within a pixel, nearer it than the page or the pasteboard under it.
    # Margin (255, 56, 255) at x 36; the first column's right edge; bleed (255, 72, 103) 9 left of the
    # page; the vertical guide (74, 227, 255) at x 150, all sampled half way down.
    column = 36 + (A4[0] - 72 - 2 * 12) / 3
    page, board = (255, 255, 255), pixel(shot, *s.at(-40, 420))
    for what, x, want, under in (("margin", 36, (255, 56, 255), page), ("column", column, (166, 40, 255), page),
                                 ("bleed", -9, (255, 72, 103), board), ("guide", 150, (74, 227, 255), page)):
        p = s.at(x, 420.5)
        check(colour_near(shot, p[0], p[1], want, under), f"the {what} colour at {p}: {pixel(shot, *p)}")

    # The top ruler's menu: Millimeters.
    ruler_y = round(s.rect[1]) - 7
    control_client.act(c, "a right click on the top ruler", "ui.click", x=700, y=ruler_y, button="right")
    menu = os.path.join(OUT, "menu.png")
    c("ui.screenshot", path=menu)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "guides-menu")
    r = c("ui.click", x=730, y=ruler_y + MENU_TOP + 4 * MENU_ROW)
    check(r.get("ok"), f"ui.click Millimeters: {r}")
    unit = wait_for("horizontalUnits millimeters",
                    lambda: (c.run("document.preferences") or {}).get("horizontalUnits") == "millimeters")
    check(unit, "choosing Millimeters set the horizontal unit")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "guides-millimeters")

    # A guide dragged out of the top ruler onto the page, then back onto the ruler.
    before = len(c.run("guide.list") or [])
    drop = s.at(300, 250)
    r = c("ui.drag", x=drop[0], y=ruler_y, toX=drop[0], toY=drop[1])
    check(r.get("ok"), f"ui.drag: {r}")
    guides = wait_for("a third guide", lambda: (lambda g: len(g) == before + 1 and g)(c.run("guide.list") or []))
    check(guides and any(abs(g.get("position", 0) - 250) < 1 for g in guides), f"guide.list: {guides}")
    r = c("ui.drag", x=drop[0], y=drop[1], toX=drop[0], toY=ruler_y)
    check(r.get("ok"), f"ui.drag back: {r}")
    wait_for("the guide gone", lambda: len(c.run("guide.list") or []) == before)

    # Hidden characters: a story's spaces and its end.
    c.run("frame.create", rect=[72, 600, 400, 700], content="text", text="One two three")
    c.run("selection.set", ids=[])
    c("ui.menu.invoke", command="view.hiddenCharacters")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "guides-hidden")


# Where the unit menu's rows lie below the click: the first row's centre, and the rows' pitch.
MENU_TOP = 15
MENU_ROW = 15

if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"hiddenPanels": 2, "baselineGrid": true}\n'))
