#!/usr/bin/env python3
"""The Print dialog as a person meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.move, ui.click, ui.key and ui.text over the control channel, with
the print tests' stand-in lp and lpstat first on the program's PATH.

Usage: print_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER SPOOLER_FOLDER

File › Print… over a three-page document opens on the spooler's default destination with its three
queues listed; Remote_Queue chosen, 2 copies typed, Range: chosen with 2-3 typed and Include Bleed
ticked, the dialog is held against its reviewed picture; OK hands lp a PDF of two pages for
Remote_Queue, two copies, and the status bar says so. Opened again with Cmd+P it starts over from one
copy of all pages; a spooler that refuses brings it back with the spooler's words below its options
(against the second picture), and Escape closes it.
"""
import os
import re
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED, SPOOLER = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
move_and_click = control_client.move_and_click
type_over = control_client.type_over  # given enter=False: Enter would confirm the dialog

# Window points of a 1440 by 900 window: the File menu and its Print… entry.
FILE_MENU = (45, 18)
PRINT = (60, 387)
# The dialog, centred: the Printer drop-down and its Remote_Queue entry, the Copies field, the Range:
# button and its field, Include Bleed, a place beside the fields, OK.
PRINTER_FACE = (674, 365)
REMOTE_QUEUE = (640, 418)
COPIES = (589, 392)
RANGE = (575, 445)
RANGE_TEXT = (679, 445)
BLEED = (574, 521)
BLANK = (820, 470)
OK = (894, 561)
REST = (700, 850)
QUEUES = ["Office_Laser", "Photo_\ufffdInkjet", "Remote_Queue"]


def lp_args(log):
    path = os.path.join(log, "lp.args")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [a.decode(errors="replace") for a in f.read().split(b"\0")[:-1]]


def print_from_the_dialog(c, log):
    control_client.dialog_from_menu(c, "File", FILE_MENU, PRINT, "Print…", "print")
    fields = dialog(c).get("fields", {})
    check(fields == {"printers": QUEUES, "printer": "Office_Laser", "copies": 1, "range": "all", "pages": "1",
                     "spreads": False, "marks": False, "bleed": False}, f"the dialog as it opens: {fields}")
    move_and_click(c, "the Printer drop-down", PRINTER_FACE, settle=True)
    move_and_click(c, "Remote_Queue", REMOTE_QUEUE, settle=True)
    type_over(c, "Copies", COPIES, "2", enter=False)
    move_and_click(c, "Range:", RANGE, settle=True)
    type_over(c, "the range", RANGE_TEXT, "2-3", enter=False)
    move_and_click(c, "Include Bleed", BLEED, settle=True)
    fields = dialog(c).get("fields", {})
    seen = (fields.get("printer"), fields.get("copies"), fields.get("range"), fields.get("pages"), fields.get("bleed"))
    check(seen == ("Remote_Queue", "2", "range", "2-3", True), f"the choices made: {fields}")
    # A click beside the fields ends the typing, so that no blinking caret is pictured.
    move_and_click(c, "the dialog beside its fields", BLANK)
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "print-dialog")

    move_and_click(c, "OK", OK)
    wait_for("OK closes the Print dialog", lambda: not dialog(c))
    # The job makes the PDF and hands it to lp on a worker, listed with the exports while it runs; its
    # answer comes to the status bar in the frame that ends it.
    ended = wait_for("the print job ends", lambda: (lambda r: r if not r.get("exports") else None)(
        control_client.inspect(c))) or {}
    status = ended.get("status")
    check(status == "Sent 2 page(s) to Remote_Queue", f"the status bar: {status}")
    args = lp_args(log)
    check(args[:4] == ["-d", "Remote_Queue", "-n", "2"], f"lp's arguments: {args}")
    received = os.path.join(log, "lp.stdin")
    info = subprocess.run(["pdfinfo", received], capture_output=True, text=True).stdout
    check(re.search(r"^Pages:\s+2$", info, re.M) is not None, f"lp read a PDF of two pages: {info}")


def refused(c, log):
    with open(os.path.join(log, "lp.mode"), "w") as f:
        f.write("refuse")
    act(c, "Cmd+P opens the dialog again", "ui.key", key="P", ctrl=True)
    fields = wait_for("the Print dialog again", lambda: dialog(c).get("id") == "print" and dialog(c)) or {}
    fields = fields.get("fields", {})
    seen = (fields.get("printer"), fields.get("copies"), fields.get("range"), fields.get("bleed"))
    check(seen == ("Office_Laser", 1, "all", False), f"it starts over: {fields}")
    move_and_click(c, "OK", OK, settle=True)
    error = "invalid parameters for `file.print`: lp: The printer or class does not exist."
    back = wait_for("the refused dialog comes back", lambda: dialog(c).get("fields", {}).get("status") == error)
    check(back, f"the spooler's words in the dialog: {dialog(c)}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "print-dialog-refused")
    act(c, "Escape closes the dialog", "ui.key", key="Escape")
    wait_for("Escape closes the refused dialog", lambda: not dialog(c))


def scenario(c, log):
    c.run("file.new", title="Catalogue", width=300, height=200, pages=3, facingPages=False)
    check(wait_for("the canvas rectangle", lambda: c("ui.inspect")["result"]["canvasRect"]), "the canvas shows")
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    print_from_the_dialog(c, log)
    refused(c, log)


def main():
    config = control_client.fresh_run(OUT)
    log = os.path.join(OUT, "spooler")
    os.makedirs(log)
    env = control_client.program_env(config, path_first=SPOOLER, FAKE_SPOOLER_LOG=log)
    return control_client.run_in_window(lambda c: scenario(c, log), BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
