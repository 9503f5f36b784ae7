#!/usr/bin/env python3
"""The cache folder the window tests' programs share (XDG_CACHE_HOME, set for every window test to a folder
in the build), filled once before they start (they are ordered after it): the program started in it
once, under a virtual X server (run inside xvfb-run) with openbox, and shown in each language and at
each display scale the window tests switch to, so that the interface fonts' bake of each is kept there
(interface-fonts-<key>.atlas), with the system fonts' catalogue (font-scan.cache) and Mesa's compiled
shaders.

Without it every program a test starts on a machine with no cache yet (a fresh clone, CI) bakes the
interface fonts again, a second or more of CPU each under the sanitizers, a dozen at once when the
tests start together; and the tests would read and write the user's own cache, which another build's
programs fill with their own bakes.

Usage: window_cache_test.py QUORVEL OUTPUT_FOLDER

It checks what a person's second start relies on: after the program has run, the folder holds the
catalogue and kept bakes of the interface fonts.
"""
import glob
import os
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check
wait_for = control_client.wait_for

# The languages the window tests show the interface in, with fonts of their own to bake (Japanese and
# Chinese their CJK faces, Arabic its own), and the display scales other than 1 they set (a bake is
# of the faces at a size); English at 1 last, the one the tests start in, so that it is the newest of
# the kept bakes.
LANGUAGES = ("de", "uk", "ja", "zh", "ar")
SCALES = (1.25,)


def cache_folder():
    """The program's own folder in XDG_CACHE_HOME."""
    home = os.environ.get("XDG_CACHE_HOME")
    return os.path.join(home, "Vantrel Design") if home else None


def kept_bakes(folder):
    return sorted(glob.glob(os.path.join(folder, "interface-fonts-*.atlas")))


def scenario(c):
    folder = cache_folder()
    if folder is None or not os.path.isabs(folder):
        check(False, f"XDG_CACHE_HOME names an absolute folder: {os.environ.get('XDG_CACHE_HOME')}")
        return 1
    control_client.after_input(c, 3)
    for command, params in ([("app.language", {"lang": lang}) for lang in LANGUAGES] + [("app.language", {"lang": ""})] +
                            [("window.uiScale", {"scale": scale}) for scale in SCALES + (1.0,)]):
        c.run(command, **params)
        control_client.after_input(c, 3)
    check(os.path.isfile(os.path.join(folder, "font-scan.cache")), f"the font catalogue kept in {folder}")
    # One bake for the English interface at least; the languages with faces of their own add theirs.
    check(len(kept_bakes(folder)) >= 2, f"the interface fonts' bakes kept in {folder}: {kept_bakes(folder)}")
    return 0


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
