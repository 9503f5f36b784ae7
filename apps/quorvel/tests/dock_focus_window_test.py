#!/usr/bin/env python3
"""A tab or grip of the docking surface holding the keyboard focus, with the caret in a story, as a person
meets it in the real program under a virtual X server (run inside xvfb-run) with openbox: every key
and press given through the X server (xdotool) at a person's pace, what it did read back over the
control channel (document.inspect, ui.widgets).

Usage: dock_focus_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret clicked into a text frame and the Swatches panel floating, a click on its window's tab
gives the tab the focus and its ring, and a drag of the window's corner grip gives the grip the
focus: a word, Backspace and an arrow typed at either go nowhere, the story and the caret as they
were, the widget still focused (the window with the tab's ring and the untouched story is held
against a reviewed picture). Escape gives the tab's focus up, leaving the caret where it was, and a
click into the text takes the keys from the grip; what is typed next arrives.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

TEXT = "Quay"
PANEL = "Swatches"
GRIP = "Resize panel window"
# The pause between keys, in ms: a person typing steadily.
PACE = 120


def document(c):
    """The stories' previews and the text selection document.inspect gives."""
    doc = c.run("document.inspect") or {}
    return [s.get("preview") for s in doc.get("stories", [])], (doc.get("selection") or {}).get("text") or {}


def focused(c):
    return next(((w.get("role"), w.get("label")) for w in control_client.widgets(c) if w.get("focused")), None)


def scenario(c):
    _, _, at = control_client.letter_page(c, "Dock focus")
    if at is None:
        return 1
    c.run("frame.create", rect=[72, 72, 540, 300], content="text", text=TEXT)
    c.run("tool.select", tool="type")
    c.run("window.panel.float", panel=PANEL.lower(), x=900, y=400, width=300, height=300)
    control_client.after_input(c, 3)
    w = control_client.XWindow(c)
    control_client.pace_with(c)
    control_client.widgets(c)  # turns the record on

    def stories():
        return document(c)[0]

    def click_tab():
        tab = control_client.widget(c, f"the {PANEL} window's tab", "tab", PANEL)
        if tab:
            w.click(control_client.centre(tab))
        return wait_for(f"the {PANEL} tab focused", lambda: focused(c) == ("tab", PANEL))

    def drag_grip():
        grip = control_client.widget(c, "the window's corner grip", "button", GRIP)
        if not grip:
            return False
        start = control_client.centre(grip)
        w.drag(start, (start[0] + 20, start[1] + 20), 5)
        return wait_for("the corner grip focused", lambda: focused(c) == ("button", GRIP))

    def typed_at(holder, label, shot=None):
        before = document(c)
        control_client.type_text(c, "balance", delay=PACE)
        control_client.key(c, "BackSpace", "Left", delay=PACE)
        check(document(c) == before, f"the story and the caret after typing at {holder}: {document(c)}")
        check(focused(c) == label, f"{holder} keeps the focus while typed at: {focused(c)}")
        if shot:
            control_client.window_matches_reviewed(c, OUT, REVIEWED, shot)
        return before

    # On the first line, past its end: the caret after the story's last letter.
    w.click(at(300, 80))
    wait_for("the caret at the story's end", lambda: document(c)[1].get("focus") == len(TEXT))
    check(stories() == [TEXT], f"the story before: {stories()}")

    # The tab, clicked: typing goes nowhere; Escape gives the focus up, the caret where it was.
    if not click_tab():
        return 1
    before = typed_at("the focused tab", ("tab", PANEL), "dock-tab-typed-at")
    control_client.key(c, "Escape", delay=PACE)
    wait_for("Escape gives the tab's focus up", lambda: focused(c) is None)
    check(document(c) == before, f"the story and the caret after Escape: {document(c)}")
    control_client.type_text(c, " side", delay=PACE)
    wait_for("the letters typed after Escape arrive", lambda: stories() == [TEXT + " side"])

    # The corner grip, dragged: typing goes nowhere until a click into the text takes the keys back.
    if not drag_grip():
        return 1
    typed_at("the focused grip", ("button", GRIP))
    w.click(at(300, 80))
    wait_for("a click into the text ends the grip's focus", lambda: focused(c) is None)
    control_client.type_text(c, "s", delay=PACE)
    wait_for("the letters typed after the click arrive", lambda: stories() == [TEXT + " sides"])


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
