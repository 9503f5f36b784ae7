"""The program's start against a window manager's announcement left behind (a manager that ended, or
one that is restarting): it says what is wrong and exits, where GLFW 3.3 alone aborts on an assertion;
with a window manager running again it starts as ever. Runs under xvfb-run (-noreset: the root keeps
its properties when openbox ends, as a user's display does)."""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_client  # noqa: E402
from control_client import (TIME_SCALE, check, fresh_run, program_env, quit_program, start_client,  # noqa: E402
                            start_window_manager)


def named_by(args):
    """The window a _NET_SUPPORTING_WM_CHECK names (xprop ARGS), or None."""
    r = subprocess.run(["xprop", *args, "-notype", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
    if r.returncode != 0 or "window id # " not in r.stdout:
        return None
    return r.stdout.rsplit("window id # ", 1)[1].strip()


def main():
    binary, out = sys.argv[1], sys.argv[2]
    env = program_env(fresh_run(out))

    # Openbox announces itself, then ends at once (as a crash does): the root still names its window.
    wm = start_window_manager()
    wm.send_signal(signal.SIGKILL)
    wm.wait()
    stale = named_by(["-root"])
    check(stale is not None, "the root keeps the announcement of the window manager that ended")
    check(named_by(["-id", stale]) is None, "the window it names is gone")

    with open(os.path.join(out, "stale.err"), "wb+") as err:
        p = subprocess.run([binary, "--control", "0"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=err, env=env, timeout=120 * TIME_SCALE)
        err.seek(0)
        said = err.read().decode(errors="replace")
    check(p.returncode > 0, f"an exit with an error status, not a signal ({p.returncode}): {said}")
    check("Assertion" not in said, said)
    check("the window manager has not finished announcing itself" in said, said)
    check("xprop -root -remove _NET_SUPPORTING_WM_CHECK" in said, said)

    # A window manager that runs again: the program starts and quits as usual.
    wm = start_window_manager()
    try:
        app, c = start_client(binary, out, env)
        quit_program(c, app)
    finally:
        wm.terminate()
        wm.wait()
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
