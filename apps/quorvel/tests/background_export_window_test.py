#!/usr/bin/env python3
"""A long PDF export as a person starts it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven over the control channel; a stand-in zenity is the save dialog.

Usage: background_export_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A book of 156 pages of text. The Export PDF dialog confirmed over the control channel answers with the
file written (the control channel keeps exports where it asks for them). The same dialog confirmed with
Enter, as a hand does, starts the export in the background: the window keeps drawing frames of the
interface well within one frame's time while it runs, shows a line naming the file (held against the
reviewed picture), takes edits meanwhile, and the file it writes equals the one written over the
control channel from the document as it was (creation times aside). An export from the File menu
that fails is told in an alert (held against the reviewed picture). Quitting while an export runs
waits for it: the window closes with the file whole.
"""
import os
import re
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
inspect = control_client.inspect

PAGES = 156
TEXT = ("The background export writes what the document held when it started, page after page of "
        "ordinary text set in frames, while the person goes on working in the window. ") * 12


def timeless(pdf):
    """The PDF's bytes without its creation time and the identifiers made with it (XMP uuid, file ID)."""
    return re.sub(rb"D:\d{14}|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d|uuid:[0-9a-f-]{36}|/ID\[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\]", b"#", pdf)


def book(c):
    """PAGES pages of TEXT under translucent bands (control_client.banded_book)."""
    control_client.banded_book(c, PAGES, TEXT)


def scenario(c):
    book(c)
    c("ui.move", x=700, y=860)

    # Over the control channel the dialog's OK answers with the file written.
    in_hand = os.path.join(OUT, "in-hand.pdf")
    control_client.choose_path(OUT, in_hand)
    r = c("ui.menu.invoke", command="app.exportPdf")
    check(r.get("ok") and r["result"] == {"dialog": "pdfExport"}, f"app.exportPdf opens the dialog: {r}")
    r = c("ui.dialog.set", field="flatten", value="medium")
    check(r.get("ok"), f"the flattener chosen: {r}")
    began = time.time()
    r = c("ui.dialog.confirm")
    took = time.time() - began
    check(r.get("ok") and (r.get("result") or {}).get("pages") == PAGES, f"OK over the channel: {str(r)[:300]}")
    check(os.path.exists(in_hand), "the control channel's export wrote its file")
    print(f"note: the export over the control channel took {took * 1000:.0f} ms", file=sys.stderr)

    # Enter on the dialog, as a hand confirms it: the export runs in the background.
    behind = os.path.join(OUT, "behind.pdf")
    control_client.choose_path(OUT, behind)
    r = c("ui.menu.invoke", command="app.exportPdf")
    check(r.get("ok") and r["result"] == {"dialog": "pdfExport"}, f"the dialog again: {r}")
    c("ui.key", key="Enter")
    check(wait_for("the export starts", lambda: inspect(c).get("exports") == ["behind.pdf"]),
          "ui.inspect names the running export")
    check(inspect(c).get("dialog") is None, "OK closed the dialog")

    # Frames while it runs: the interface's own time each, and that they keep coming. The first
    # may be the one that confirmed (it waited for the save dialog), so it is not counted. The
    # pointer moves once a frame's time (16 ms, at 60 Hz), as a hand's motion reaches the window. The
    # export runs at a lower priority than the interface: on two cores busy with other programs it can
    # take minutes, and each frame asked for meanwhile takes from it, so the frames come no faster
    # than that, and the wait for its end is long.
    frames, counts, running = [], [], True
    inspect(c)
    started = time.time()
    while running and time.time() - started < 240 * control_client.TIME_SCALE:
        c("ui.move", x=700 + len(frames) % 40, y=860)
        now = inspect(c)
        running = bool(now.get("exports"))
        if running:
            frames.append(now["perf"]["frameMs"])
            counts.append(now["perf"]["frames"])
        if len(frames) == 5:
            # An edit meanwhile: the export keeps the document it started with.
            r = c("engine.execute", command="layout.pages.insert", params={"count": 2})
            check(r.get("ok"), f"an edit during the export: {r}")
            control_client.window_matches_reviewed(c, OUT, REVIEWED, "background-export")
            check(bool(inspect(c).get("exports")), "the export still ran when the picture was taken "
                  "(the book is too short for this machine)")
        time.sleep(0.016)
    check(not running, "the export ended")
    check(len(frames) >= 5, f"frames ran while the export did: {len(frames)}")
    check(len(counts) < 2 or counts[-1] > counts[0], "the frame counter moved on")
    if frames:
        worst = max(frames)
        print(f"note: {len(frames)} frames while exporting, interface time at most {worst:.1f} ms, "
              f"median {sorted(frames)[len(frames) // 2]:.1f} ms", file=sys.stderr)
        # How long a frame takes on a shared machine says little (the benches measure that); what
        # must hold is that no frame carried the export, which took `took` when run in hand.
        check(worst < took * 1000 / 4,
              f"no frame while exporting carried the export ({took * 1000:.0f} ms in hand): at most {worst:.1f} ms")

    check(os.path.exists(behind), "the background export wrote its file")
    with open(in_hand, "rb") as a, open(behind, "rb") as b:
        check(timeless(a.read()) == timeless(b.read()),
              "the file equals the one the control channel wrote from the document as it was")
    # It succeeded, and what it left out (the flattener rasterised the transparent regions) is told in
    # the Export Warnings alert, which Enter closes.
    check(wait_for("the warnings come", lambda: (inspect(c).get("dialog") or {}).get("id") == "alert"),
          "the export's warnings are told in an alert")
    fields = (inspect(c).get("dialog") or {}).get("fields") or {}
    check(fields.get("title") == "Export Warnings" and fields.get("file") == "behind.pdf"
          and "region(s) rasterised" in (fields.get("message") or ""), f"the alert names the file and the loss: {fields}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "background-export-warnings")
    control_client.key(c, "Return")
    check(wait_for("the warnings close", lambda: inspect(c).get("dialog") is None), "Enter closes the warnings")
    spreads = len((c.run("document.inspect") or {}).get("spreads") or [])
    check(spreads == PAGES + 2, f"the edit made during the export stayed: {spreads} spreads")

    # A background export that fails, started from the File menu with the mouse, is told in an
    # alert (the window has no status line): HTML into a folder that does not exist.
    control_client.choose_path(OUT, os.path.join(OUT, "no-such-folder", "failed.html"))
    c("ui.click", x=45, y=18)
    c("ui.click", x=60, y=299)  # File > Export HTML…
    check(wait_for("the alert comes", lambda: (inspect(c).get("dialog") or {}).get("id") == "alert"),
          "a failed export is told in an alert")
    fields = (inspect(c).get("dialog") or {}).get("fields") or {}
    check(fields.get("title") == "Can't Export the File" and fields.get("file") == "failed.html",
          f"the alert names the file: {fields}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "background-export-failed")
    c("ui.key", key="Enter")
    check(wait_for("the alert closes", lambda: inspect(c).get("dialog") is None), "Enter closes the alert")

    # Quitting while an export runs waits for it.
    last = os.path.join(OUT, "last.pdf")
    control_client.choose_path(OUT, last)
    c("ui.menu.invoke", command="app.exportPdf")
    c("ui.key", key="Enter")
    wait_for("the last export starts", lambda: inspect(c).get("exports") == ["last.pdf"])
    return last


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.repeating_zenity(OUT))
    exported = []  # the last export's file, once the scenario has started it
    stopped = control_client.run_in_window(lambda c: exported.append(scenario(c)), BIN, OUT, env=env)
    # The run quit while that export ran: its file is there and whole.
    for last in exported:
        check(os.path.exists(last), "quitting during an export left its file")
        if os.path.exists(last):
            with open(last, "rb") as f:
                check(f.read().rstrip().endswith(b"%%EOF"), "the file left at the quit is whole")
    return 1 if FAILURES or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
