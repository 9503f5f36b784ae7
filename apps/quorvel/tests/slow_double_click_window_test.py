#!/usr/bin/env python3
"""A double click while frames are slow, in the real program under a virtual X server (run inside
xvfb-run) with openbox, the clicks given through the X server (xdotool) and read back over the control
channel.

Usage: slow_double_click_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the type tool over a text frame's first word, the next frames are made 400 ms slower (ui.slowFrames)
and a double click is given with 250 ms between its clicks, so that its clicks are taken in by
different frames further apart than a double click's limit. The clicks are timed by when they happened,
not by the frames that took them: the word is selected (document.inspect), as the reviewed picture shows.
"""
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
after_input = control_client.after_input
WORDS = "alpha beta gamma"


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def scenario(c):
    c.run("file.new", title="Slow", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 400, 200], content="text", text=WORDS)
    page = control_client.page_points(c, 612)
    if not page:
        return 1
    w = control_client.XWindow(c)
    c.run("tool.select", tool="type")
    check(wait_for("the type tool", lambda: c("ui.inspect")["result"].get("tool") == "type"), "the type tool")
    w.move(page(80, 80))
    control_client.press_gap()
    check(c("ui.slowFrames", frames=6, ms=400).get("ok"), "ui.slowFrames")
    subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "250", "1"], check=False)
    control_client.button_released()
    word = wait_for("the first word selected", lambda: (lambda s: s if (min(s.get("anchor", 0), s.get("focus", 0)),
                                                                        max(s.get("anchor", 0), s.get("focus", 0))) == (0, 5)
                                                        else None)(text_selection(c)), seconds=20)
    check(word is not None, f"the double click selects the word: {text_selection(c)}")
    story = ((c.run("document.inspect") or {}).get("stories") or [{}])[0]
    check(str(story.get("preview", "")).startswith(WORDS), f"the text as it was: {story}")
    w.move(page(300, 500))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "slow-double-click")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, control_client.SNAPPING_OFF))
