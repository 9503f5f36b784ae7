#!/usr/bin/env python3
"""The X server going away under the running program: the program is started on a virtual X server of
this test's own (with openbox), a word is typed into a new document through the X server, and the
server is then ended. The program must end in order, within a minute: its main thread notices the lost
connection, saves the recovery data of the unsaved document as on any other end, and exits with an
error status, with no sanitizer report. The key reader's own connection fails with the window
system's: it must stop reading keys and leave the end to the main thread rather than end the process
from its own thread, whose exit-time cleanup ran under the frame the main thread was drawing
(AddressSanitizer's reports of freed memory read by the frame). Started again on the X server the test
runs under, the program opens the document back from its recovery data, the word in it.

Then the same with a paste under way when the server ends: Ctrl+V typed while the clipboard belongs to
a program that never answers (silent_clipboard_owner.py), so that the frame waits inside the window
system's clipboard read, whose wait a lost connection turns into a loop that never ends. The program
must still end within a minute, with an error status and the word in its recovery data.

Usage: lost_display_window_test.py QUORVEL OUTPUT_FOLDER
"""
import json
import os
import subprocess
import sys
import threading
import time

import control_client
from control_client import recovery_entries

HERE = os.path.dirname(os.path.abspath(__file__))

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check
# The X server the test runs under (xvfb-run's), where the program starts again.
RUN_DISPLAY = os.environ.get("DISPLAY")
WORD = "Kept"


def private_server():
    """A virtual X server of its own and its display name, the number chosen by the server."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return server, ":" + number


def end_run(app, wm):
    """Kills the program if it still runs, then ends the window manager."""
    if app.poll() is None:
        app.kill()
        app.wait()
    wm.terminate()
    wm.wait()


def silent_owner_asked():
    """A program of its own owning the clipboard that never answers, given once the program under test
    has asked it for the clipboard's contents (Ctrl+V typed through the X server), or has not within
    30 seconds (noted as failed); the caller ends it."""
    owner = subprocess.Popen([sys.executable, os.path.join(HERE, "silent_clipboard_owner.py")], stdout=subprocess.PIPE)
    check(owner.stdout.readline().strip() == b"owner", "the silent program owns the clipboard")
    control_client.xdo("key", "ctrl+v")
    asked = []
    # Read on a thread: the line comes when the program asks, which it must do at once.
    reader = threading.Thread(target=lambda: asked.append(owner.stdout.readline().strip()), daemon=True)
    reader.start()
    reader.join(30 * control_client.TIME_SCALE)
    check(asked == [b"asked"], f"Ctrl+V asks the clipboard's owner for its contents: {asked}")
    return owner


def typed_then_lost(config, out, paste=False):
    """The run whose server ends under it, a word typed into a new document first (and with PASTE, a
    Ctrl+V waiting on a clipboard owner that never answers); the program's standard error."""
    server, display = private_server()
    os.environ["DISPLAY"] = display
    try:
        wm = control_client.start_window_manager()
    except BaseException:
        # The server of its own ends with the test, which leaves no X server running behind it.
        server.terminate()
        server.wait()
        raise
    app, port, err = control_client.start_program(BIN, out, "quorvel", env=control_client.program_env(config))
    owner = None
    try:
        c = control_client.Client(port)
        control_client.pace_with(c)
        control_client.word_typed_in_new_document(c, "Lost", [72, 72, 400, 300], WORD)
        check(recovery_entries(config) == [], "no recovery data before the server ends")
        check(app.poll() is None, "the program runs before the server ends")
        control_client.pace_with(None)
        if paste:
            owner = silent_owner_asked()
        server.terminate()
        server.wait()
        try:
            app.wait(60 * control_client.TIME_SCALE)
        except subprocess.TimeoutExpired:
            check(False, "the program still runs a minute after the X server ended")
        check(app.returncode not in (None, 0), f"the program ends with an error status: {app.returncode}")
    finally:
        end_run(app, wm)
        if owner is not None:
            owner.kill()
            owner.wait()
        if server.poll() is None:
            server.terminate()
            server.wait()
    err.seek(0)
    return err.read().decode("utf-8", errors="replace")


def reopened(config, out):
    """The run after it, on the test's own X server: the document comes back from its recovery data."""
    os.environ["DISPLAY"] = RUN_DISPLAY
    wm = control_client.start_window_manager()
    app, port, _ = control_client.start_program(BIN, out, "again", env=control_client.program_env(config))
    try:
        c = control_client.Client(port)
        docs = c.run("document.list") or []
        check([(d.get("title"), d.get("dirty")) for d in docs] == [("Lost", True)],
              f"the unsaved document is recovered: {docs}")
        shown = c("document.inspect").get("result") or {}
        frames = [i for spread in shown.get("spreads") or [] for i in spread.get("items") or [] if "story" in i]
        stories = [(c.run("story.get", story=f["story"]) or {}).get("text") for f in frames]
        check(stories == [WORD], f"the recovered frame holds the word typed: {stories}")
        status = (control_client.inspect(c).get("status") or "")
        check(status == "Recovered 1 unsaved document from the last session.", f"the status line: {status!r}")
        control_client.shown_canvas(c)
        control_client.page_drawn(c)
        shot = os.path.join(out, "recovered.png")
        check(c("ui.screenshot", path=shot).get("ok"), "a screenshot of the recovered document")
        c("app.quit")
        app.wait(60 * control_client.TIME_SCALE)
        check(app.returncode == 0, f"the run after it quits in order: {app.returncode}")
    finally:
        end_run(app, wm)


def fresh_config(out):
    config = control_client.fresh_run(out)
    # No autosave within the run: what the recovery folder holds is what the end wrote.
    with open(os.path.join(config, "prefs.json"), "w") as f:
        json.dump({"recoveryMinutes": 60}, f)
    return config


def main():
    config = fresh_config(OUT)
    text = typed_then_lost(config, OUT)
    check("Sanitizer" not in text and "runtime error" not in text, f"a sanitizer report:\n{text[-4000:]}")
    check("the key reader's connection to the X server was lost" in text,
          f"the key reader did not stop on its lost connection:\n{text[-2000:]}")
    check("Error: the connection to the X server was lost" in text, f"the end says why:\n{text[-2000:]}")
    check(len(recovery_entries(config)) == 1, f"the recovery data is written: {recovery_entries(config)}")
    reopened(config, OUT)

    pasting = os.path.join(OUT, "pasting")
    config = fresh_config(pasting)
    text = typed_then_lost(config, pasting, paste=True)
    check("Sanitizer" not in text and "runtime error" not in text, f"a sanitizer report:\n{text[-4000:]}")
    check("inside a call that waits for it without end" in text, f"the end says why:\n{text[-2000:]}")
    check(len(recovery_entries(config)) == 1,
          f"the recovery data is written with a paste under way: {recovery_entries(config)}")
    reopened(config, pasting)
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
