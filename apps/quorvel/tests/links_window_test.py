#!/usr/bin/env python3
"""The Links panel as a person uses it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move and ui.click over the control channel; a stand-in zenity is
the file dialog.

Usage: links_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A picture placed from OUT/art/photo.png is listed as OK on page 1. Its file is replaced on disk with
another picture while the document stays as it is: within the panel's half second it shows
"▲ Modified" (held against the reviewed picture). A click on its name chooses it; Update takes the new
file in (OK again), Relink… with the dialog choosing OUT/other/poster.png points it at that file, and
Embed keeps only the document's copy.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for

REST = (700, 850)
# Window points of a 1440 by 900 window with the Links panel in the dock: the first link's name, and
# the action row's Relink…, Update and Embed once a link is chosen.
NAME = (1165, 101)
RELINK = (1163, 120)
UPDATE = (1247, 120)
EMBED = (1291, 120)


def picture(path, size, colour):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", size, "xc:" + colour, path], check=True)


def stand_ins(folder, chosen):
    """A zenity that chooses CHOSEN."""
    os.makedirs(folder)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "{chosen}"\n')
    os.chmod(path, 0o755)


def links(c):
    return [(l.get("name"), l.get("status")) for l in c.run("links.list") or []]


def click(c, what, at):
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1])


def scenario(c, photo, poster):
    c.run("file.new", title="Links", width=612, height=792, pages=1, facingPages=False)
    c.run("file.place", path=photo, x=100, y=100)
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="links")
    wait_for("the picture listed", lambda: links(c) == [("photo.png", "ok")])

    picture(photo, "300x200", "#30c060")
    wait_for("the changed file", lambda: links(c) == [("photo.png", "modified")])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    # The panel asks for the list again half a second after it last did, idle or not: the picture is
    # taken again until it shows the change (its tries are half a second apart).
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "links-modified")

    click(c, "the link's name", NAME)
    click(c, "Update", UPDATE)
    wait_for("the new file taken in", lambda: links(c) == [("photo.png", "ok")])
    click(c, "Relink…", RELINK)
    wait_for("the link pointed at the poster", lambda: links(c) == [("poster.png", "ok")])
    paths = [l.get("path") for l in c.run("links.list") or []]
    check(paths == [poster], f"the poster's path: {paths}")
    click(c, "Embed", EMBED)
    wait_for("the picture embedded", lambda: links(c) == [("poster.png", "embedded")])
    labels = control_client.undo_labels(c)
    check(labels[-3:] == ["Update Link", "Relink…", "Embed Link"], f"one undo step each: {labels}")


def main():
    config = control_client.fresh_run(OUT)
    photo = os.path.join(OUT, "art", "photo.png")
    poster = os.path.join(OUT, "other", "poster.png")
    picture(photo, "300x200", "#3060c0")
    picture(poster, "300x200", "#c06030")
    stand_ins(os.path.join(OUT, "bin"), poster)
    env = control_client.program_env(config, path_first=os.path.join(OUT, "bin"))
    return control_client.run_in_window(lambda c: scenario(c, photo, poster), BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
