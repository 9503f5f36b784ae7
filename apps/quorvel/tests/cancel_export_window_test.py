#!/usr/bin/env python3
"""Cancel pressed on a long PDF export as a person presses it, in the real program under a virtual X
server (run inside xvfb-run) with openbox; a stand-in zenity is the save dialog.

Usage: cancel_export_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A book of 100 pages of text. The Export PDF dialog confirmed with Enter through the X server starts the
export in the background, and the line over the canvas names the file; a click on the line's Cancel
through the X server stops it: no file is left where it was to go, nor any part of one beside it, the
window keeps drawing frames and takes an edit and a key right after, and shows the book as before
with the line gone (held against the reviewed picture). A second export started the same way and
left alone writes its file whole, so the first stopped because of the Cancel.

The book need only outlast the way to the Cancel: pressed some 0.1 s after the export shows, the
Cancel ends it within 0.05 s more, where the 100 pages left alone take some 2 s under the sanitizers on
an idle core (a book of 300 took 6-7 s, all of it in the second export, which only has to end).
"""
import os
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
inspect = control_client.inspect

PAGES = 100
TEXT = ("A long export stopped half way leaves nothing behind: the file it was to write is never "
        "begun, and the person goes on working in the window. ") * 12
FOLDER = os.path.join(OUT, "exports")


def book(c):
    """PAGES pages of TEXT under translucent bands (control_client.banded_book)."""
    control_client.banded_book(c, PAGES, TEXT)
    c.run("edit.deselectAll")


def export_by_hand(c, wid, name):
    """The Export PDF dialog, confirmed with Enter through the X server, writing FOLDER/NAME: gives
    whether the export started in the background."""
    control_client.choose_path(OUT, os.path.join(FOLDER, name))
    r = c("ui.menu.invoke", command="app.exportPdf")
    check(r.get("ok") and r["result"] == {"dialog": "pdfExport"}, f"app.exportPdf opens the dialog: {r}")
    c("ui.dialog.set", field="flatten", value="medium")
    control_client.after_input(c, 2)
    control_client.activate_window()
    control_client.after_input(c)
    control_client.xdo("key", "Return")
    return bool(wait_for(f"the export of {name} starts", lambda: inspect(c).get("exports") == [name]))


def scenario(c):
    os.makedirs(FOLDER)
    book(c)
    wid = control_client.activate_window()
    control_client.pace_with(c)
    control_client.xdo("mousemove", "--window", wid, 700, 860)
    control_client.after_input(c, 3)

    # Started by hand, cancelled by hand.
    if export_by_hand(c, wid, "cancelled.pdf"):
        cancel = control_client.widget(c, "the line's Cancel", "button", "Cancel")
        if cancel:
            x, y = control_client.centre(cancel)
            control_client.xdo("mousemove", "--window", wid, x, y)
            check(inspect(c).get("exports") == ["cancelled.pdf"],
                  "the export still ran when Cancel was pressed (the book is too short for this machine)")
            control_client.xdo("click", "1")
            gone = wait_for("the export ends after Cancel", lambda: inspect(c).get("exports") == [])
            check(gone, "Cancel ended the export")
    left = sorted(os.listdir(FOLDER))
    check(left == [], f"a cancelled export left nothing in its folder: {left}")

    # The window answers at once: frames go on, an edit and a key are taken, the picture settles on
    # the book without the line.
    before = inspect(c)["perf"]["frames"]
    r = c("engine.execute", command="layout.pages.insert", params={"count": 1})
    check(r.get("ok"), f"an edit right after the Cancel: {r}")
    spreads = len((c.run("document.inspect") or {}).get("spreads") or [])
    check(spreads == PAGES + 1, f"the edit took: {spreads} spreads")
    control_client.xdo("key", "ctrl+z")
    check(wait_for("the key is taken", lambda: len((c.run("document.inspect") or {}).get("spreads") or []) == PAGES),
          "Ctrl+Z through the X server undid the edit")
    check(inspect(c)["perf"]["frames"] > before, "frames went on after the Cancel")
    control_client.xdo("mousemove", "--window", wid, 700, 860)
    control_client.after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "cancel-export")

    # Left alone, the same export writes its file whole: the first stopped because of the Cancel.
    if export_by_hand(c, wid, "whole.pdf"):
        # Its end is waited for while the job is listed, as long as a busy machine takes for it: on two
        # cores shared with other programs the book takes a minute or more under the sanitizers.
        wait_for("the second export ends", lambda: inspect(c).get("exports") != ["whole.pdf"], seconds=600)
        check(inspect(c).get("exports") == [], f"only the second export ran: {inspect(c).get('exports')}")
    whole = os.path.join(FOLDER, "whole.pdf")
    check(os.path.exists(whole), "the export left alone wrote its file")
    if os.path.exists(whole):
        with open(whole, "rb") as f:
            check(f.read().rstrip().endswith(b"%%EOF"), "the file written is whole")
    check(sorted(os.listdir(FOLDER)) == ["whole.pdf"], f"only that file: {sorted(os.listdir(FOLDER))}")


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.repeating_zenity(OUT))
    stopped = control_client.run_in_window(scenario, BIN, OUT, env=env)
    return 1 if FAILURES or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
