#!/usr/bin/env python3
"""Accented letters typed as xdotool types them, in the real program under a virtual X server (run
inside xvfb-run) with openbox, read back over the control channel.

Usage: accented_typing_window_test.py QUORVEL OUTPUT_FOLDER

xdotool has no key for a letter the keyboard map lacks (é, ö, ñ on a US map): it maps a spare key to
the letter for that one stroke and takes the mapping back right after, so a program that looks the key
up once the stroke is over reads another letter or none. "héllo wörld ñ" is typed 40 ms a key into a
new text frame while the program's frames are made slower than a stroke (ui.slowFrames), as a loaded
machine makes them with a software renderer: every letter lands, in order.
"""
import subprocess
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check
wait_for = control_client.wait_for
TYPED = "h\u00e9llo w\u00f6rld \u00f1"


def story(c):
    stories = (c.run("document.inspect") or {}).get("stories") or [{}]
    return stories[0].get("preview")


def scenario(c):
    c.run("file.new", title="Accents", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 400, 200], content="text", text="")
    c.run("tool.select", tool="type")
    if not control_client.shown_canvas(c):
        return 1
    control_client.activate_window()
    control_client.after_input(c, 3)
    check(c("ui.slowFrames", frames=40, ms=120).get("ok"), "ui.slowFrames")
    subprocess.run(["timeout", "60", "xdotool", "type", "--delay", "40", TYPED], check=False)
    got = wait_for("every letter typed", lambda: story(c) if story(c) == TYPED else None, seconds=20)
    check(got == TYPED, f"the typed story: {story(c)!r}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
