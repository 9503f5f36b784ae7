#!/usr/bin/env python3
"""Keys pressed the moment the window has the keyboard focus, in the real program under a virtual X
server (run inside xvfb-run) with openbox of its own, given through the X server with xdotool and read
back over the control channel.

Usage: first_key_window_test.py QUORVEL OUTPUT_FOLDER

Right after the program's window first shows, it is activated and Ctrl+N is pressed at once: the New
Document dialog opens. Then another program's window (xmessage) takes the focus, the program's
window is activated again and a word is typed at once into the text frame the caret is in: every
letter lands, in order.

The window manager names the window active (_NET_ACTIVE_WINDOW, which `xdotool windowactivate
--sync` waits on) before the X server has moved the keyboard focus to it: keys pressed in between go
to the window that still holds the focus (openbox's own, at the first start), and never reach the
program. activate_window waits on the X server's focus itself.
"""
import subprocess
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check
wait_for = control_client.wait_for

WORD = "focused"


def scenario(c):
    # The window's first focus: the first key goes to the program.
    control_client.activate_window()
    subprocess.run(["xdotool", "key", "ctrl+n"], check=False)
    opened = wait_for("Ctrl+N pressed at the window's first focus opens New Document",
                      lambda: control_client.open_dialog(c).get("id") == "newDocument", seconds=10)
    if opened:
        control_client.key(c, "Escape")

    # The focus taken by another program's window and given back: the first letter typed is the
    # story's first letter.
    c.run("file.new", title="Focus", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[72, 72, 540, 720], content="text", text="", caret=True)
    c.run("tool.select", tool="type")
    control_client.shown_canvas(c)
    c("ui.focus")
    control_client.after_input(c, 3)
    wid = control_client.window_id()[0]
    other = subprocess.Popen(["xmessage", "-geometry", "200x80+20+20", "another program"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for("xmessage takes the focus", lambda: control_client.keyboard_focus() not in ("", wid)):
            return 1
        control_client.activate_window()
        control_client.type_text(c, WORD, delay=12)
        wait_for("every letter typed at the focus's return lands",
                 lambda: control_client.caret_story_text(c) == WORD, seconds=10)
        check(control_client.caret_story_text(c) == WORD,
              f"the story after typing at the focus's return: {control_client.caret_story_text(c)!r}")
    finally:
        other.kill()
        other.wait()


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
