#!/usr/bin/env python3
"""Printing through the control channel (run inside xvfb-run).

Usage: control_print_test.py QUORVEL OUTPUT_FOLDER SPOOLER_FOLDER

Starts quorvel with --control 0 and the stand-in lp and lpstat of SPOOLER_FOLDER first on its PATH.
"file.printers" names their queues and the default; a dry run of "file.print" shows the lp command
line and starts no lp; the real run gives the same answer, and the bytes lp read are a PDF that qpdf
checks, of the pages asked, holding the frame's text. An lp that leaves before reading (a broken
pipe in the program), one that refuses and one that floods its outputs give their errors or reply,
and the program keeps running.
"""
import json
import os
import re
import shutil
import subprocess
import sys

import control_client

BIN, OUT, SPOOLER = sys.argv[1], sys.argv[2], sys.argv[3]
CHECKS = [0]


def check(cond, what):
    CHECKS[0] += 1
    control_client.check(cond, what)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    log = os.path.join(OUT, "spooler")
    os.makedirs(log)
    env = dict(os.environ)
    env["QUORVEL_CONFIG_DIR"] = os.path.join(OUT, "config")
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    env["PATH"] = SPOOLER + ":/usr/bin:/bin"
    env["FAKE_SPOOLER_LOG"] = log
    app, port, _ = control_client.start_program(BIN, OUT, "quorvel", env=env)
    c = control_client.Client(port, check)

    r = c.run("file.printers")
    check(r == {"printers": ["Office_Laser", "Photo_\ufffdInkjet", "Remote_Queue"], "default": "Office_Laser"},
          f"file.printers: {r}")

    check(c.run("file.new", width=300, height=200, pages=3, margins=0) is not None, "file.new")
    c.run("frame.create", rect=[20, 20, 280, 180], content="text", text="Printed through lp")
    args = {"printer": "Office_Laser", "pages": "1-2", "copies": 2}
    dry = c.run("file.print", dryRun=True, **args)
    check(not os.path.exists(os.path.join(log, "lp.args")), "a dry run starts no lp")
    real = c.run("file.print", **args)
    check(dry is not None and real is not None and dry["command"] == real["command"], f"dry {dry}, real {real}")
    check((real or {}).get("command", [])[:3] == ["lp", "-d", "Office_Laser"], f"printer first: {real}")
    check((real or {}).get("pages") == 2 and (real or {}).get("copies") == 2, f"pages and copies: {real}")
    received = os.path.join(log, "lp.stdin")
    size = os.path.getsize(received) if os.path.exists(received) else -1
    check(size == (real or {}).get("bytes"), f"lp read {size} bytes of {(real or {}).get('bytes')}")
    qpdf = subprocess.run(["qpdf", "--check", received], capture_output=True, text=True)
    check(qpdf.returncode == 0, f"qpdf --check: {qpdf.stdout}{qpdf.stderr}")
    info = subprocess.run(["pdfinfo", received], capture_output=True, text=True).stdout
    check(re.search(r"^Pages:\s+2$", info, re.M) is not None, f"pdfinfo: {info}")
    text = subprocess.run(["pdftotext", received, "-"], capture_output=True, text=True).stdout
    check("Printed through lp" in text, f"pdftotext: {text!r}")

    # 9,000 sheets make a PDF larger than the pipe holds, so lp leaving early is always a broken pipe.
    answers = {}
    for mode in ("early", "refuse", "flood"):
        with open(os.path.join(log, "lp.mode"), "w") as f:
            f.write(mode)
        answers[mode] = c("engine.execute", command="file.print", params={"pages": [1, 2, 3] * 3000})
    check(answers["early"].get("error") ==
          "invalid parameters for `file.print`: the print job could not be sent to the spooler: Broken pipe",
          f"early: {answers['early']}")
    check(answers["refuse"].get("error") ==
          "invalid parameters for `file.print`: lp: The printer or class does not exist.",
          f"refuse: {answers['refuse']}")
    check(answers["flood"].get("ok") is True, f"flood: {json.dumps(answers['flood'])[:300]}")
    check(app.poll() is None, "the program still runs")

    control_client.quit_program(c, app)
    failed = len(control_client.FAILURES)
    print(f"{CHECKS[0] - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


main()
