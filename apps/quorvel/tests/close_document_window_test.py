#!/usr/bin/env python3
"""Closing a document as a person does it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.key and ui.click over the control channel.

Usage: close_document_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Ctrl+W on a document that was not edited closes it at once. Ctrl+W after an edit asks "Unsaved Changes"
about that document (held against the reviewed picture); Cancel keeps it, and "Don't Save" closes it
with its changes (document.inspect, ui.inspect).
"""
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the question's buttons, left to right (Don't Save, Cancel,
# Save), in the dialog centred on the window.
DONT_SAVE = (800, 476)
CANCEL = (849, 476)
REST = (700, 820)


def documents(c):
    return (c("ui.inspect")["result"].get("documents")) or []


def scenario(c):
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    c.run("file.new", title="Untouched", width=612, height=792, pages=1, facingPages=False)
    control_client.act(c, "Ctrl+W on a document not edited", "ui.key", key="W", ctrl=True)
    wait_for("it closes at once", lambda: not documents(c))
    check(not control_client.open_dialog(c), "no question for an unedited document")

    c.run("file.new", title="Poster", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Changed")
    control_client.act(c, "Ctrl+W after an edit", "ui.key", key="W", ctrl=True)
    wait_for("the question opens about the document",
             lambda: (lambda d: d.get("id") == "closeDocument"
                      and d.get("fields", {}).get("title") == "Poster")(control_client.open_dialog(c)))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "close-document")
    control_client.act(c, "Cancel", "ui.click", x=CANCEL[0], y=CANCEL[1])
    wait_for("Cancel closes the question", lambda: not control_client.open_dialog(c))
    check(documents(c) == [{"dirty": True, "title": "Poster"}], f"the document stays, edited: {documents(c)}")
    control_client.act(c, "Ctrl+W again", "ui.key", key="W", ctrl=True)
    wait_for("the question opens again", lambda: control_client.open_dialog(c).get("id") == "closeDocument")
    control_client.act(c, "Don't Save", "ui.click", x=DONT_SAVE[0], y=DONT_SAVE[1])
    wait_for("Don't Save closes the document", lambda: not documents(c))
    check(not control_client.open_dialog(c), "the question is gone after Don't Save")
    check(not c("document.inspect").get("ok"), "no document is left to inspect")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
