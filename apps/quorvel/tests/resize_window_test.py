#!/usr/bin/env python3
"""The window made smaller and larger by the window manager, in the real program under a virtual X
server (run inside xvfb-run) with openbox: after each size the X server shows all of the frame drawn at
that size, the pixels of the window's own screenshot (a frame drawn for it) taken after it.

Usage: resize_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A software rasteriser (Mesa's, as here) gives the back buffer the window's new size only at a swap: the
first frame after the window grew was drawn into the buffer of the old size, and the window showed it
cut to that size and shifted up by the rows it grew, until a later frame drew something new. A letter
page alone, nothing selected, draws one frame for each size and none after it. Each larger size comes
after a smaller one that the window settled at.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check


def rgb(rgba):
    """RGBA bytes as RGB bytes."""
    out = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        out[channel::3] = rgba[channel::4]
    return bytes(out)


def shown_as_drawn(c, w, width, height):
    """The window sized to WIDTH x HEIGHT: what the X server shows against the window's screenshot."""
    w.xdotool("windowsize", "--sync", w.wid, str(width), str(height))
    control_client.page_drawn(c, 4)
    name = f"{width}x{height}"
    shown = control_client.settled_on_screen(os.path.join(OUT, name + "-on-screen.png"))
    drawn = control_client.settled_screenshot(c, os.path.join(OUT, name + ".png"))
    if shown is None or drawn is None:
        check(False, f"{name}: the window's pictures")
        return
    drawn = rgb(drawn)
    apart = sum(1 for i in range(0, min(len(drawn), len(shown)), 3) if drawn[i:i + 3] != shown[i:i + 3])
    check(len(drawn) == len(shown) == width * height * 3 and apart == 0,
          f"{name}: shown {len(shown) // 3} pixels, drawn {len(drawn) // 3}, {apart} of them apart")


def scenario(c):
    rect, _, _ = control_client.letter_page(c, "Resized")
    if not rect:
        return 1
    c.run("edit.deselectAll")
    w = control_client.XWindow(c)
    w.move((700, 960))  # below the window, so that nothing is hovered
    # Each made smaller and left to settle (the window draws its picture there, and keeps a picture of
    # it while it waits), then larger.
    for smaller, larger in (((1200, 800), (1400, 880)), ((1180, 760), (1440, 900))):
        w.xdotool("windowsize", "--sync", w.wid, *map(str, smaller))
        control_client.page_drawn(c, 4)
        control_client.after_control_input(c)
        shown_as_drawn(c, w, *larger)
    return 0


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
