#!/usr/bin/env python3
"""A long book saved and opened again over the control channel, in the real program under a virtual X
server (run inside xvfb-run) with openbox: the open answers as the engine's command does, and the page
image that comes from the canvas's render worker after it is the picture a frame renders itself.

Usage: open_book_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A file opened in hand (a control client's request, a path on the command line) leaves its first image
to the worker, its pages shown blank until it comes, so that the frame that opens a long book reads it
and draws the window, and sets and draws no page. The book of forty pages is opened from the start
screen; once the window has settled its picture is held against the same book shown again after
another document was, which the frame renders in hand (its first image there set through the pages it
shows).
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
PARAGRAPH = ("Pages set one after another from a story that runs through them all, long enough that "
             "setting it whole takes the render worker a while. ")


def scenario(c):
    c.run("file.new", title="Book", width=420, height=595, pages=1, facingPages=False)
    text = os.path.join(OUT, "book.txt")
    with open(text, "w") as f:
        f.write("\n\n".join(PARAGRAPH * 4 for _ in range(200)))
    c.run("file.place", path=text, autoflow=True)
    pages = (c.run("document.inspect") or {}).get("pageCount")
    check(isinstance(pages, int) and pages >= 40, f"the book runs to forty pages or more: {pages}")
    saved = os.path.join(OUT, "book.quorvel")
    c.run("file.saveAs", path=saved)
    while control_client.inspect(c).get("documents"):
        c.run("file.close")
    # Closed with its page image's work still out: the start screen has none to come.
    control_client.page_drawn(c)

    r = c("engine.execute", command="file.open", params={"path": saved})
    check(r.get("ok") is True and r.get("result", {}).get("index") == 0, f"the open answers with its index: {r}")
    docs = control_client.inspect(c).get("documents") or []
    check(len(docs) == 1, f"the book is open at once: {docs}")
    control_client.page_drawn(c)
    control_client.XWindow(c).move((700, 960))  # below the window, so that nothing is hovered
    opened = control_client.settled_screenshot(c, os.path.join(OUT, "opened.png"))

    # Shown again after another document: rendered in its frame.
    c.run("file.new", title="Other", width=612, height=792, pages=1, facingPages=False)
    control_client.page_drawn(c)
    c.run("file.activate", index=0)
    control_client.page_drawn(c)
    again = control_client.settled_screenshot(c, os.path.join(OUT, "again.png"))
    if opened is None or again is None:
        check(False, "the window's pictures")
        return
    # The tabs differ (a second document is open): only the canvas is compared.
    rect = control_client.inspect(c).get("canvasRect")
    window = control_client.inspect(c).get("window")
    if not rect or not window:
        check(False, f"the canvas's rectangle: {rect}, the window's size: {window}")
        return
    width = int(window[0])
    x0, y0, x1, y1 = int(rect[0]) + 1, int(rect[1]) + 1, int(rect[0] + rect[2]) - 1, int(rect[1] + rect[3]) - 1
    apart = 0
    for y in range(y0, y1):
        row = slice((y * width + x0) * 4, (y * width + x1) * 4)
        if opened[row] != again[row]:
            apart += sum(1 for i in range(0, (x1 - x0) * 4, 4) if opened[row][i:i + 4] != again[row][i:i + 4])
    check(apart == 0, f"the book's canvas opened and shown again: {apart} pixels apart")
    # The page shows its text: the canvas holds dark pixels inside the page.
    dark = sum(1 for y in range(y0, y1, 4) for x in range(x0, x1, 4)
               if max(opened[(y * width + x) * 4:(y * width + x) * 4 + 3]) < 90)
    check(dark > 50, f"the opened page shows its text: {dark} dark pixels sampled")


def main():
    return control_client.run_in_window(scenario, BIN, OUT)


if __name__ == "__main__":
    sys.exit(main())
