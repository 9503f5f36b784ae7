#!/usr/bin/env python3
"""Loading a colour profile on a desktop without a chooser program: the real program under a virtual X
server (run inside xvfb-run) with openbox, with neither zenity nor kdialog on its PATH, every click and
key given through the X server with xdotool.

Usage: load_profile_field_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Edit › Color Settings…, then "Load Profile…": the window's path field asks above the dialog, as Open
and Save do. A path that is no profile keeps the field open with the loader's message; an ICC profile
of Debian's icc-profiles-free typed there and Return load it, the field closes, and the profile is
listed at once in the dialog. Chosen from the RGB drop-down (the dialog held against the reviewed
picture), OK makes it the working RGB space.
"""
import os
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


key = control_client.key
type_text = control_client.type_text


def picker(c):
    return c("ui.inspect")["result"].get("pathPicker")


def into_field(c, what, path):
    key(c, "ctrl+a")
    type_text(c, path)
    wait_for(f"{what}: the field shows the path", lambda: (picker(c) or {}).get("text") == path)
    key(c, "Return")


def scenario(c, empty):
    c.run("file.new", title="Colours", width=612, height=792, pages=1, facingPages=False)
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)
    if not control_client.dialog_from_drawn_menu(c, win, "Edit", "Color Settings…", "colorSettings"):
        return
    before = control_client.rgb_profile_names(dialog(c).get("fields", {}))
    load = widget(c, "Load Profile…", "button", "Load Profile…")
    if load:
        win.click(centre(load))
    if not wait_for("the path field asks for the profile", lambda: picker(c)):
        return
    check(dialog(c).get("id") == "colorSettings", f"the dialog stays open behind the field: {dialog(c)}")

    not_a_profile = os.path.join(OUT, "not-a-profile.icc")
    with open(not_a_profile, "w") as f:
        f.write("not a profile\n")
    into_field(c, "a file that is no profile", not_a_profile)
    failed = wait_for("the loader's message in the field", lambda: (picker(c) or {}).get("error"))
    check(bool(failed) and bool(picker(c)), f"the field stays open with the message: {failed}")

    into_field(c, "the profile", PROFILE)
    win.move(REST)
    wait_for("the field closes", lambda: not picker(c))
    control_client.choose_loaded_rgb_profile(c, win, before, OUT, REVIEWED, "load-profile-field-loaded", REST)
    check(not os.path.exists(os.path.join(empty, "zenity")), "no chooser came about")


def main():
    config = control_client.fresh_run(OUT)
    # A PATH holding no chooser program: a folder of its own, empty.
    empty = os.path.join(OUT, "no-choosers")
    os.makedirs(empty, exist_ok=True)
    env = control_client.program_env(config)
    env["PATH"] = empty
    return control_client.run_in_window(lambda c: scenario(c, empty), BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
