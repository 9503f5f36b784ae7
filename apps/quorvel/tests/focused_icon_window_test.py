#!/usr/bin/env python3
"""A panel icon of the rail holding the keyboard focus, with the caret in a story, as a person meets it
in the real program under a virtual X server (run inside xvfb-run) with openbox: every key given
through the X server (xdotool) at a person's pace, what it did read back over the control channel
(document.inspect, ui.widgets).

Usage: focused_icon_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret clicked into a text frame, Tab from the Search box gives the rail's first icon (Stroke)
the focus and its ring: a word, Backspace and an arrow typed then go nowhere, the story and the caret
as they were, the icon still focused (the window with the ring and the untouched story is held
against a reviewed picture). Escape gives the icon's focus up and leaves the caret where it was, and
what is typed next arrives. Tab onto the icon again and Space opens its panel, as a click would.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
document = control_client.previews_and_caret

TEXT = "Quay"
ICON = "Stroke"
# The pause between keys, in ms: a person typing steadily.
PACE = 120


def focused(c):
    return next((w.get("label") for w in control_client.widgets(c) if w.get("focused")), None)


def scenario(c):
    at, w = control_client.typing_into_a_frame(c, "Icon focus", TEXT)
    if at is None:
        return 1

    def stories():
        return document(c)[0]

    def tab_to_icon():
        search = control_client.widget(c, "the Search box", "textField", "Search")
        if search:
            w.click(control_client.centre(search))
        wait_for("the Search box focused", lambda: focused(c) == "Search")
        control_client.key(c, "Tab", delay=PACE)
        return wait_for(f"the {ICON} icon focused", lambda: focused(c) == ICON)

    # On the first line, past its end: the caret after the story's last letter.
    w.click(at(300, 80))
    wait_for("the caret at the story's end", lambda: document(c)[1].get("focus") == len(TEXT))
    before = document(c)
    check(before[0] == [TEXT], f"the story before: {before}")

    # Typed while the icon has the focus: nothing reaches the story.
    if not tab_to_icon():
        return 1
    control_client.type_text(c, "balance", delay=PACE)
    control_client.key(c, "BackSpace", "Left", delay=PACE)
    check(document(c) == before, f"the story and the caret after typing at the focused icon: {document(c)}")
    check(focused(c) == ICON, f"the icon keeps the focus while typed at: {focused(c)}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "focused-icon-typed-at")

    # Escape gives the focus up, the caret where it was; the next letters arrive.
    control_client.key(c, "Escape", delay=PACE)
    wait_for("Escape gives the icon's focus up", lambda: focused(c) != ICON)
    check(document(c) == before, f"the story and the caret after Escape: {document(c)}")
    control_client.type_text(c, " side", delay=PACE)
    wait_for("the letters typed after Escape arrive", lambda: stories() == [TEXT + " side"])

    # Space on the focused icon is its click.
    if not tab_to_icon():
        return 1
    control_client.key(c, "space", delay=PACE)
    wait_for(f"Space opens the {ICON} panel", lambda: any(
        x.get("role") == "tab" and x.get("label") == ICON for x in control_client.widgets(c)))
    check(stories() == [TEXT + " side"], f"the story after Space on the icon: {stories()}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
