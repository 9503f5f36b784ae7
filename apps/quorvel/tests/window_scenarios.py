#!/usr/bin/env python3
"""Several window tests in one program: each as it runs alone, with its own output folder and its own
checks and reviewed pictures, but started on the program this starts once rather than on a program of
its own. Before each the program starts its interface afresh (control_client.start_afresh: ui.reset on
a configuration folder holding what the test's own run would have written), so the test sees what a
new program shows it; what the tests save nothing on is the program's start and quit (some 0.9 s each
under the sanitizers), openbox's and the virtual X server's.

Usage: window_scenarios.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER NAME...

NAME is a window test's script beside this one without "_test.py" (tools_window), run with the
arguments it takes alone (QUORVEL OUTPUT_FOLDER/NAME REVIEWED_FOLDER), followed by the further ones
NAME gives after commas (idml_window,PACKAGES_SCRIPT). Only tests that need nothing of
a fresh process belong here: none that sets the program's environment beyond its configuration folder
and stand-in programs, its arguments or working folder, reads its standard error or log, restarts it,
or tests its start, its quit or its settings files. The program's exit status is
checked once, at the end. Each test's failures are printed under its name; the exit status is 1 when
any failed.
"""
import os
import runpy
import subprocess
import sys
import time
import traceback

import control_client

HERE = os.path.dirname(os.path.abspath(__file__))


def run_one(name, args, binary, out, reviewed):
    """Runs the test NAME as its script's main does, with ARGS after its usual three arguments, inside
    the shared program; its exit status."""
    script = os.path.join(HERE, name + "_test.py")
    control_client.FAILURES.clear()
    sys.argv = [script, binary, os.path.join(out, name), reviewed, *args]
    try:
        runpy.run_path(script, run_name="__main__")
        status = 1 if control_client.FAILURES else 0
    except SystemExit as e:
        status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
    except Exception:  # a test that raises has failed; the next one still runs
        traceback.print_exc()
        status = 1
    return status


def main():
    binary, out, reviewed, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    config = control_client.fresh_run(out)
    empty = os.path.join(out, "no-stand-ins")
    os.makedirs(empty)
    stand_ins = os.path.join(out, "stand-ins")
    os.symlink(empty, stand_ins)
    shared = control_client.SharedProgram(None, config, stand_ins, empty)
    wm = control_client.start_window_manager()
    failed = []
    try:
        app, shared.c = control_client.start_client(binary, out, shared.env())
        c = shared.c
        control_client.SHARED = shared
        try:
            for entry in names:
                name, *args = entry.split(",")
                began = time.monotonic()
                status = run_one(name, args, binary, out, reviewed)
                print(f"window_scenarios: {name} {'passed' if status == 0 else 'FAILED'} "
                      f"({time.monotonic() - began:.1f} s)", file=sys.stderr)
                if status != 0:
                    failed.append(name)
                if app.poll() is not None:
                    failed.append(f"the program, which ended during {name}")
                    break
                # The pointer back where a new virtual X server has it (the middle of the screen), so
                # that the next test finds nothing under it that this one left hovered.
                subprocess.run(["xdotool", "mousemove", "800", "500"], check=False)
        finally:
            control_client.SHARED = None
            control_client.FAILURES.clear()
            if app.poll() is None:
                control_client.quit_program(c, app)
                if control_client.FAILURES:
                    failed.append("the program's quit")
    finally:
        wm.terminate()
        wm.wait()
    if failed:
        print("window_scenarios: failed: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
