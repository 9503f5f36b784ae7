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

Every other test is run by a second program at the same time (start_second_lane), on a virtual X
server of its own: the two lanes' tests share nothing, and each program works while the other waits
for its screenshots.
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


def start_second_lane(binary, out, reviewed, names):
    """The tests NAMES run by a second program of this runner's, on a virtual X server of its own
    (control_client.start_display) with its own openbox, at the same time as this one's: a screenshot
    is taken some frames and 120 ms after it is asked for, and each program works while the other
    waits so. Its configuration, standard error and stand-ins are in OUT/second-lane, the tests'
    folders in OUT as this lane's are; what it says goes to OUT/second-lane.log, shown once it ends.
    Gives the X server, the runner and that log's path."""
    x, display = control_client.start_display()
    log = os.path.join(out, "second-lane.log")
    with open(log, "wb") as f:
        lane = subprocess.Popen([sys.executable, os.path.abspath(__file__), SECOND_LANE, binary, out, reviewed, *names],
                                env=dict(os.environ, DISPLAY=display), stdout=f, stderr=subprocess.STDOUT)
    return x, lane, log


# The first argument of the runner that start_second_lane starts: it runs its tests and no lane of its own.
SECOND_LANE = "--second-lane"


def main():
    second = sys.argv[1] == SECOND_LANE
    args = sys.argv[2:] if second else sys.argv[1:]
    binary, out, reviewed, names = args[0], args[1], args[2], args[3:]
    # This lane's program keeps its configuration and standard error in HOME.
    home = os.path.join(out, "second-lane") if second else out
    config = control_client.fresh_run(home)
    lane = None
    if not second and len(names) > 1:
        # Every other test to the second lane: neighbours in the list are about as long.
        lane = start_second_lane(binary, out, reviewed, names[1::2])
        names = names[0::2]
    empty = os.path.join(home, "no-stand-ins")
    os.makedirs(empty)
    stand_ins = os.path.join(home, "stand-ins")
    os.symlink(empty, stand_ins)
    shared = control_client.SharedProgram(None, config, stand_ins, empty)
    wm = control_client.start_window_manager()
    failed = []
    try:
        app, shared.c = control_client.start_client(binary, home, shared.env())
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
        if lane is not None:
            x, runner, log = lane
            if runner.wait() != 0:
                failed.append("the second lane's tests (above)")
            x.terminate()
            x.wait()
            with open(log, encoding="utf-8", errors="replace") as f:
                print("window_scenarios: the second lane said:\n" + f.read(), file=sys.stderr)
    if failed:
        print("window_scenarios: failed: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
