#!/usr/bin/env python3
"""Accented letters typed as xdotool types them, in the real program under a virtual X server (run
inside xvfb-run) with openbox, read back over the control channel.

Usage: accented_typing_window_test.py QUORVEL OUTPUT_FOLDER

xdotool has no key for a letter the keyboard map lacks (é, ö, ñ on a US map): it maps a spare key to
the letter for that one stroke and takes the mapping back right after, so a program that looks the key
up once the stroke is over reads another letter or none. "héllo wörld ñ" is typed 40 ms a key into a
new text frame while the program's frames are made slower than a stroke (ui.slowFrames), as a loaded
machine makes them with a software renderer: every letter lands, in order.

xdotool takes its spare key back half a delay after the press, so a machine that keeps the program's key
reader off the cores longer than that lets the reader look the key up in the map without it; the
program says so (ui.inspect's perf.keysAfterMapChange) and cannot know the letter. Only a typing in
which it said so for a key is typed again (into a new frame, at most three times); a letter lost
without it fails at once.
"""
import subprocess
import sys
import time

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check
wait_for = control_client.wait_for
TYPED = "h\u00e9llo w\u00f6rld \u00f1"


def story(c):
    stories = (c.run("document.inspect") or {}).get("stories") or [{}]
    return stories[0].get("preview")


def late_keys(c):
    return (control_client.inspect(c).get("perf") or {}).get("keysAfterMapChange", 0)


def type_into_new_frame(c):
    """TYPED typed into a new text frame, the only story; what the story reads once every letter has
    landed or 20 s have passed, and how many keys the program read after the map had changed again."""
    c.run("file.new", title="Accents", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 400, 200], content="text", text="")
    c.run("tool.select", tool="type")
    if not control_client.shown_canvas(c):
        return None, 0
    control_client.activate_window()
    control_client.after_input(c, 3)
    late = late_keys(c)
    check(c("ui.slowFrames", frames=40, ms=120).get("ok"), "ui.slowFrames")
    subprocess.run(["timeout", "60", "xdotool", "type", "--delay", "40", TYPED], check=False)
    # The frames that have taken in every key xdotool sent, then the story once it reads TYPED or the
    # program, with nothing left to take in, has left it as it was at the last look.
    control_client.after_input(c, 3)
    end = time.time() + 20 * control_client.TIME_SCALE
    got = story(c)
    while got != TYPED and time.time() < end:
        time.sleep(0.1)
        idle = (control_client.inspect(c).get("perf") or {}).get("idle")
        now = story(c)
        if idle and now == got:
            break
        got = now
    return got, late_keys(c) - late


def scenario(c):
    for attempt in range(3):
        got, late = type_into_new_frame(c)
        if got == TYPED or not late:
            break
        print(f"the key reader read {late} key(s) after xdotool had taken its spare key back (try {attempt + 1}): "
              f"{got!r}", file=sys.stderr)
    check(got == TYPED, f"the typed story: {got!r}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
