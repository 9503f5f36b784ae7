#!/usr/bin/env python3
"""The panel icon rail worked from the keyboard, in the real program under a virtual X server (run
inside xvfb-run) with openbox, the keys given through the X server (xdotool) and read back over the
control channel (ui.widgets: which widget has the keyboard focus).

Usage: rail_keys_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

From the application bar's search field, Tab goes on to the rail's first icon and then to each in
turn, Shift+Tab goes back, and the focused icon shows its outline (a reviewed picture). Return on the
focused icon opens its panel, and so does Space on another.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

# The rail's first icons, in the panel registry's order (the dock shows Properties, Pages and Layers).
FIRST_ICONS = ["Stroke", "Swatches", "Color", "Gradient"]


def focused(c):
    for w in control_client.widgets(c):
        if w.get("focused"):
            return w.get("label")
    return None


def key(c, name):
    control_client.key(c, name, delay=None, frames=3)


def focus_becomes(c, label):
    return wait_for(f"the focus on {label}", lambda: focused(c) == label)


def search_clicked(c, w):
    search = control_client.widget(c, "the search field", "textField", "Search")
    if search:
        w.click(control_client.centre(search))
    focus_becomes(c, "Search")


def tab_opens(c, label):
    return wait_for(f"the {label} panel open", lambda: any(
        x.get("role") == "tab" and x.get("label") == label for x in control_client.widgets(c)))


def scenario(c):
    w = control_client.XWindow(c)
    control_client.widgets(c)  # turns the record on
    search_clicked(c, w)
    for label in FIRST_ICONS:
        key(c, "Tab")
        focus_becomes(c, label)
    key(c, "shift+Tab")
    focus_becomes(c, FIRST_ICONS[-2])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "rail-keys")

    # Return opens the focused icon's panel; Space another's.
    key(c, "Return")
    check(tab_opens(c, FIRST_ICONS[-2]), f"Return opens {FIRST_ICONS[-2]}")
    search_clicked(c, w)
    key(c, "Tab")
    focus_becomes(c, FIRST_ICONS[0])
    key(c, "space")
    check(tab_opens(c, FIRST_ICONS[0]), f"Space opens {FIRST_ICONS[0]}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
