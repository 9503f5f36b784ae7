#!/usr/bin/env python3
"""Dialogs through the control channel (run inside xvfb-run).

Usage: control_dialog_test.py QUORVEL OUTPUT_FOLDER

New Document opened, its width set to 210 mm and confirmed makes a document whose page is 595.276
points wide; a dialog opened by a client closes on the Escape key through the window; a form whose
command fails comes back with the error in "status". A stand-in zenity first on PATH records what
"app.save" suggests for a document titled "../../evil": a plain file name in the chooser's folder.
"""
import json
import os
import sys

import control_client
from control_client import check, wait_for

BIN, OUT = sys.argv[1], sys.argv[2]

# The stand-in zenity, given the folder it records its arguments in.
STUB = """#!/bin/sh
printf '%s\\n' "$@" > '{folder}/zenity.args'
exit 1
"""


def dialog(c):
    return c("ui.inspect")["result"]["dialog"]


def scenario(c, stubs):
    r = c("ui.dialog.open", id="newDocument")
    fields = r.get("result", {}).get("fields", {})
    check(r.get("ok") and len(fields) == 13 and fields.get("width") == "51p0", f"ui.dialog.open: {r}")
    r = c("ui.dialog.set", field="width", value="210mm")
    check(r.get("result", {}).get("fields", {}).get("width") == "210mm", f"ui.dialog.set: {r}")
    r = c("ui.dialog.confirm")
    check(r.get("ok") is True, f"ui.dialog.confirm: {r}")
    check(dialog(c) is None, "New Document closed")
    inspected = json.dumps(c.run("document.inspect"))
    check("595.27" in inspected, f"a 210 mm page: {inspected[:600]}")

    r = c("ui.dialog.open", id="goToPage", fields={"page": "1"})
    check(r.get("ok"), f"goToPage: {r}")
    check(wait_for("the dialog on screen", lambda: dialog(c)), "Go to Page open")
    c("ui.key", key="Escape")
    check(wait_for("Escape closing the dialog", lambda: dialog(c) is None), "Escape cancels through the window")

    r = c("ui.dialog.open", id="cmd:no.such")
    r = c("ui.dialog.confirm")
    check(r.get("error") == "unknown command `no.such`", f"a failing form: {r}")
    d = dialog(c)
    check(d == {"id": "cmd:no.such", "fields": {"status": "unknown command `no.such`"}}, f"put back: {d}")
    c("ui.dialog.cancel")

    check(c.run("file.new", title="../../evil") is not None, "file.new titled ../../evil")
    r = c("engine.execute", command="app.save", params={})
    check(r.get("ok") is True and r.get("result") is None, f"a cancelled save: {r}")
    args_file = os.path.join(stubs, "zenity.args")
    args = open(args_file).read().splitlines() if os.path.exists(args_file) else []
    check("--filename=evil.quorvel" in args, f"the suggested name: {args}")


def main():
    config = control_client.fresh_run(OUT)
    stubs = os.path.join(OUT, "stubs")
    os.makedirs(stubs)
    with open(os.path.join(stubs, "zenity"), "w") as f:
        f.write(STUB.format(folder=stubs))
    os.chmod(os.path.join(stubs, "zenity"), 0o755)
    status = control_client.run_in_window(lambda c: scenario(c, stubs), BIN, OUT,
                                          env=control_client.program_env(config, stubs))
    failed = len(control_client.FAILURES)
    print(f"{'failed' if failed else 'passed'}: {failed} failures")
    return status


if __name__ == "__main__":
    sys.exit(main())
