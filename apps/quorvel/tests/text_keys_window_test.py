#!/usr/bin/env python3
"""The keys that move the caret through a story, as a Linux user presses them: the real program under a
virtual X server (run inside xvfb-run) with openbox, the keys given through the X server with xdotool
and the caret read back over the control channel.

Usage: text_keys_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Two paragraphs typed with the type tool. Home and End go to the line's start and end; Ctrl+Home and
Ctrl+End to the story's, Ctrl+Shift+Home and Ctrl+Shift+End selecting up to there; Ctrl+Left and
Ctrl+Right step by words, and Ctrl+Up and Ctrl+Down by lines as the plain arrows do.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
key = control_client.key

FIRST, SECOND = "first paragraph here", "second one"


def caret(c):
    sel, _ = control_client.caret_story(c)
    return sel.get("anchor"), sel.get("focus")


def scenario(c):
    control_client.word_typed_in_new_document(c, "Caret Keys", [72, 72, 540, 400], FIRST)
    key(c, "Return")
    control_client.type_text(c, SECOND)
    text = FIRST + "\n" + SECOND
    wait_for("both paragraphs typed", lambda: control_client.caret_story_text(c) == text)
    end, second = len(text), len(FIRST) + 1
    # Each row: the keys pressed, then where the caret's anchor and focus stand after them, or a test
    # of a bare caret's place for a line step (whose x lands where the glyphs fall).
    first_line = lambda f: f is not None and f <= len(FIRST)
    second_line = lambda f: f is not None and f >= second
    rows = [
        (["Home"], (second, second)),
        (["End"], (end, end)),
        (["ctrl+Home"], (0, 0)),
        (["End"], (len(FIRST), len(FIRST))),
        (["ctrl+End"], (end, end)),
        (["ctrl+shift+Home"], (end, 0)),
        (["ctrl+Home", "ctrl+shift+End"], (0, end)),
        (["ctrl+Home", "ctrl+Right"], (len("first"), len("first"))),
        (["ctrl+Right"], (len("first paragraph"), len("first paragraph"))),
        (["ctrl+Left"], (len("first "), len("first "))),
        (["ctrl+Down"], second_line),
        (["ctrl+Up"], first_line),
    ]
    for keys, want in rows:
        key(c, *keys)
        if callable(want):
            def moved():
                anchor, focus = caret(c)
                return anchor == focus and want(focus)
            check(wait_for(f"{keys}: a line step", moved, seconds=10), f"{keys}: the caret at {caret(c)}")
            continue
        check(wait_for(f"{keys} moves the caret", lambda: caret(c) == want, seconds=10),
              f"{keys}: the caret's anchor and focus {caret(c)}, not {want}")

if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
