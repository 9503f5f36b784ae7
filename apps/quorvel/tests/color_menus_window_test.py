#!/usr/bin/env python3
"""Color Settings and Menu Customization as a person meets them, in the real program under a virtual
X server (run inside xvfb-run) with openbox, every click and key given through the X server with
xdotool.

Usage: color_menus_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Edit › Color Settings…: "Load Profile…" asks the file picker (a stand-in zenity answering an ICC
profile of Debian's icc-profiles-free) and the profile is listed at once; it is chosen from the RGB
drop-down, the dialog is held against the reviewed picture, and OK makes it the working RGB space.
Edit › Menus…: "keyboard" typed into the search leaves the Keyboard Shortcuts item, its check box is
unticked, the dialog is held against the reviewed picture, and the Edit menu then no longer shows the
item while it still shows its neighbours.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
widget = control_client.widget
centre = control_client.centre
PROFILE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
REST = (700, 860)


def color_settings(c, win):
    if not control_client.dialog_from_drawn_menu(c, win, "Edit", "Color Settings…", "colorSettings"):
        return
    before = control_client.rgb_profile_names(dialog(c).get("fields", {}))
    control_client.answer_dialog(OUT, PROFILE)
    load = widget(c, "Load Profile…", "button", "Load Profile…")
    if load:
        win.click(centre(load))
    control_client.choose_loaded_rgb_profile(c, win, before, OUT, REVIEWED, "color-settings-profile", REST)


def menu_customization(c, win):
    if not control_client.dialog_from_drawn_menu(c, win, "Edit", "Menus…", "menus"):
        return
    field = widget(c, "the search field", "textField", "query")
    if field:
        win.click(centre(field))
        control_client.xdo("type", "--delay", "60", "KEYBOARD")
    # The keys come through the key reader's connection of its own, which on a loaded machine may hand
    # the last of them over frames after xdo's wait: the list is waited for, and the item found in it.
    shown = [None]

    def narrowed():
        shown[0] = [w["label"] for w in control_client.widgets(c)
                    if w.get("role") == "checkbox" and "\u203a" in w["label"]]
        return shown[0] == ["Edit \u203a Keyboard Shortcuts…"]
    if not control_client.wait_for("the search in capitals narrows the list", narrowed):
        check(False, f"the search in capitals finds the one item: {shown[0]}")
    item = widget(c, "the Keyboard Shortcuts item", "checkbox", "Edit \u203a Keyboard Shortcuts…")
    if item:
        win.click(centre(item))
    hidden = wait_for("the item hidden", lambda: "Edit/Keyboard Shortcuts…" in
                      ((c("ui.inspect").get("result") or {}).get("ui") or {}).get("hiddenMenuItems", []))
    check(bool(hidden), "Keyboard Shortcuts is among the hidden menu items")
    win.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "menus-hidden")
    cancel = widget(c, "the dialog's Cancel", "button", "Cancel")
    if cancel:
        win.click(centre(cancel))
    wait_for("the dialog closes", lambda: not dialog(c))
    edit = widget(c, "the Edit menu's title", "menuItem", "Edit")
    if edit:
        win.click(centre(edit))
    widget(c, "the Edit menu open", "menuItem", "Menus…")
    labels = [w["label"] for w in control_client.widgets(c) if w.get("role") == "menuItem"]
    check("Keyboard Shortcuts…" not in labels and "Menus…" in labels,
          f"the Edit menu leaves the hidden item out: {labels}")
    control_client.xdo("key", "Escape")


def scenario(c):
    c.run("file.new", title="Colours", width=612, height=792, pages=1, facingPages=False)
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)
    color_settings(c, win)
    menu_customization(c, win)


def main():
    config = control_client.fresh_run(OUT)
    stand_in = control_client.answering_zenity(OUT)
    env = control_client.program_env(config, path_first=stand_in)
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
