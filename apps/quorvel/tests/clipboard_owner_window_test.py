#!/usr/bin/env python3
"""Pasting with Ctrl+V, typed through the X server, from the programs that can own the clipboard.

A program that owns the clipboard and never answers (silent_clipboard_owner.py, as a hung program):
the window goes on. A control request sent right after the owner was asked is answered within the
paste's deadline of a second and a frame or two, frames keep coming after it, the status line says
the paste was given up, nothing is pasted, and the window is its reviewed picture. Then a program that answers
(answering_clipboard_owner.py): its text is pasted, a large one (sent a piece at a time) whole as
well; and the program's own copy (Ctrl+C on the selected text) pastes back as before.

Usage: clipboard_owner_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import subprocess
import sys
import threading
import time

import control_client

HERE = os.path.dirname(os.path.abspath(__file__))

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
story_text = control_client.caret_story_text
TS = control_client.TIME_SCALE
WORD = "Kept"
GAVE_UP = "Paste given up; the program that owns the clipboard did not answer"


def line_of(owner, seconds):
    """The owner's next line of output, or None when none comes within SECONDS."""
    got = []
    reader = threading.Thread(target=lambda: got.append(owner.stdout.readline().strip()), daemon=True)
    reader.start()
    reader.join(seconds * TS)
    return got[0] if got else None


def start_owner(script, *args):
    owner = subprocess.Popen([sys.executable, os.path.join(HERE, script), *args], stdout=subprocess.PIPE)
    check(line_of(owner, 30) == b"owner", f"{script} owns the clipboard")
    return owner


def end_owner(owner):
    owner.kill()
    owner.wait()


def silent_paste(c):
    """Ctrl+V while the clipboard's owner keeps silent."""
    owner = start_owner("silent_clipboard_owner.py")
    control_client.pace_with(None)  # the key is sent without waiting on the program's frames
    try:
        subprocess.run(["xdotool", "key", "ctrl+v"], check=False)
        asked_at = time.time()
        check(line_of(owner, 30) == b"asked", "Ctrl+V asks the clipboard's owner for its contents")
        before = control_client.frames_of(c)
        answered = time.time() - asked_at
        # The paste's deadline (1 s) and a frame or two, with room for a loaded machine.
        check(before is not None and answered < 1.0 + 0.5 * TS,
              f"a control request is answered within the paste's deadline: {answered:.2f} s")
        control_client.wait_for("frames go on after the paste was given up",
                                lambda: (control_client.inspect(c, frame=True).get("perf") or {}).get("frames", 0)
                                >= (before or 0) + 3)
        status = control_client.inspect(c).get("status")
        check(status == GAVE_UP, f"the status line says the paste was given up: {status!r}")
        check(story_text(c) == WORD, f"nothing is pasted: {story_text(c)!r}")
        check(control_client.window_matches_reviewed(c, OUT, REVIEWED, "paste-given-up"),
              "the window after the paste was given up is its reviewed picture")
    finally:
        end_owner(owner)
        control_client.pace_with(c)


def answered_paste(c, text, name):
    """Ctrl+V while a program that answers owns the clipboard with TEXT: the story gains it."""
    path = os.path.join(OUT, name + ".txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    before = story_text(c)
    owner = start_owner("answering_clipboard_owner.py", path)
    try:
        control_client.xdo("key", "ctrl+v")
        check(line_of(owner, 30) == b"answered", f"the owner hands over the {name} text")
        control_client.wait_for(f"the {name} text pasted", lambda: story_text(c) == before + text, 60)
    finally:
        end_owner(owner)
    os.remove(path)


def main():
    wm, app, c = control_client.start_in_window(BIN, OUT)
    try:
        control_client.word_typed_in_new_document(c, "Clip", [72, 72, 540, 720], WORD)

        silent_paste(c)
        answered_paste(c, " and pasted", "short")
        status = control_client.inspect(c).get("status")
        check(status != GAVE_UP, f"a paste that came through no longer says one was given up: {status!r}")
        # Past one piece of the owner's (64 KiB): the text comes a piece at a time.
        line = "A large text pasted from another program, a line of it é. "
        answered_paste(c, line * (200 * 1024 // len(line)), "large")

        # The program's own copy: all of the story selected and copied, pasted at its end.
        whole = story_text(c)
        control_client.xdo("key", "ctrl+a")
        control_client.xdo("key", "ctrl+c")
        control_client.xdo("key", "ctrl+End")
        control_client.xdo("key", "ctrl+v")
        control_client.wait_for("the program's own copy pasted", lambda: story_text(c) == whole + whole, 60)
        c("app.quit")
        app.wait(60 * TS)
        check(app.returncode == 0, f"the program quits in order: {app.returncode}")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        wm.terminate()
        wm.wait()
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
