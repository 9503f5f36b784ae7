#!/usr/bin/env python3
"""Keys typed while a menu of the bar or a drop-down's list is open, with the caret in a story, as a
person meets them in the real program under a virtual X server (run inside xvfb-run) with openbox:
presses and keys given through the X server (xdotool), what they did read back over the control
channel (document.inspect, ui.widgets).

Usage: popup_keys_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret clicked after the story's last letter, the Edit menu is opened with a click and a word
is typed the moment the button comes up, then Backspace and arrows: nothing reaches the story, the
caret stays where it was and the menu stays open (held against a reviewed picture: the open menu over
the untouched story). Escape closes the menu and what is typed next arrives. The same with the
workspace list of the bar, closed by a click into the text. Before, every letter went into the story
behind the menu ("Quaybalanc").

Then the Edit menu once more with the window manager slow to hand the click on: openbox takes every
press on a window itself first (to focus and raise it) and holds the pointer until it has, while the
keys go on to the window, as on a loaded machine. It is stopped for a moment as the click and the word
are given: the keys wait for the click they were typed after ("Quaybalance" before).
"""
import contextlib
import os
import signal
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
document = control_client.previews_and_caret
wait_for = control_client.wait_for

TEXT = "Quay"
# The pause between keys, in ms: a person typing steadily.
PACE = 120


def shown(c, label):
    return any(w.get("role") == "menuItem" and w.get("label") == label for w in control_client.widgets(c))


@contextlib.contextmanager
def window_manager_stopped():
    """The window manager of this test's display stopped (SIGSTOP) while the block runs, and for a
    moment after it, then let go on."""
    display = os.environ.get("DISPLAY", "").encode()
    stopped = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm", "rb") as f:
                if f.read().strip() != b"openbox":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"DISPLAY=" + display not in f.read().split(b"\0"):
                    continue
            os.kill(int(pid), signal.SIGSTOP)
            stopped.append(int(pid))
        except (OSError, ValueError):
            continue
    check(bool(stopped), "the window manager of this display found")
    try:
        yield
        time.sleep(0.2)
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)


def scenario(c):
    at, w = control_client.typing_into_a_frame(c, "Popup keys", TEXT)
    if at is None:
        return 1

    def stories():
        return document(c)[0]

    # On the first line, past its end: the caret after the story's last letter.
    w.click(at(300, 80))
    wait_for("the caret at the story's end", lambda: document(c)[1].get("focus") == len(TEXT))
    check(stories() == [TEXT], f"the story before: {stories()}")

    def typed_at(what, opener, entry, shot=None, held=contextlib.nullcontext):
        before = document(c)
        face = control_client.widget(c, opener, "menuItem", opener)
        if not face:
            return None
        w.move(control_client.centre(face))
        control_client.press_gap()
        # The word follows the click at once, as fast as the X server takes it.
        with held():
            w.xdotool("click", "--delay", "0", "1", "type", "--delay", "1", "balance")
        control_client.after_input(c, 3)
        wait_for(f"{what} open", lambda: shown(c, entry))
        check(document(c) == before, f"the story and the caret after typing at {what}: {document(c)}")
        if shot:
            control_client.window_matches_reviewed(c, OUT, REVIEWED, shot)
        # Backspace, and an arrow (which may move to the menu beside).
        control_client.key(c, "BackSpace", "Right", "Left", delay=PACE)
        wait_for(f"{what} open again", lambda: shown(c, entry))
        check(document(c) == before, f"the story and the caret after keys at {what}: {document(c)}")
        return before

    # The Edit menu: Escape closes it, the caret where it was, and the keys go to the story again.
    before = typed_at("the Edit menu", "Edit", "Select All", "popup-keys-edit-menu")
    if before is None:
        return 1
    control_client.key(c, "Escape", delay=PACE)
    wait_for("Escape closes the Edit menu", lambda: not shown(c, "Select All"))
    check(document(c) == before, f"the story and the caret after Escape: {document(c)}")
    control_client.type_text(c, " side", delay=PACE)
    wait_for("the letters typed after the menu closed arrive", lambda: stories() == [TEXT + " side"])

    # The workspace list: a click into the text closes it and takes the keys back.
    if typed_at("the workspace list", "Essentials ▾", "Advanced") is None:
        return 1
    w.click(at(300, 80))
    wait_for("a click into the text closes the workspace list", lambda: not shown(c, "Advanced"))
    control_client.type_text(c, "s", delay=PACE)
    wait_for("the letters typed after the list closed arrive", lambda: stories() == [TEXT + " sides"])

    # The window manager slow to hand the click on.
    before = typed_at("the Edit menu, the click held by the window manager", "Edit", "Select All",
                      held=window_manager_stopped)
    if before is None:
        return 1
    control_client.key(c, "Escape", delay=PACE)
    wait_for("Escape closes the Edit menu again", lambda: not shown(c, "Select All"))
    check(document(c) == before, f"the story and the caret after Escape: {document(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
