#!/usr/bin/env python3
"""The X server going away under the running program: the program is started on a virtual X server of
this test's own (with openbox), draws its window, and the server is then ended. The key reader's own
connection fails with the window system's: it must stop reading keys and leave the end to the main
thread rather than end the process from its own thread, whose exit-time cleanup ran under the frame
the main thread was drawing (AddressSanitizer's reports of freed memory read by the frame). The
program must end within a minute, with no sanitizer report.

Usage: lost_display_window_test.py QUORVEL OUTPUT_FOLDER
"""
import os
import subprocess
import sys
import time

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
check = control_client.check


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


def main():
    config = control_client.fresh_run(OUT)
    server, display = private_server()
    os.environ["DISPLAY"] = display
    wm = control_client.start_window_manager()
    err_path = os.path.join(OUT, "quorvel.err")
    with open(err_path, "wb") as err:
        app = subprocess.Popen([BIN], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                               env=control_client.program_env(config))
    try:
        control_client.wait_for("the window shows", lambda: b" Vantrel Design\n" in subprocess.run(
            ["wmctrl", "-l"], capture_output=True).stdout)
        time.sleep(1)  # a few frames drawn
        check(app.poll() is None, "the program runs before the server ends")
        server.terminate()
        server.wait()
        try:
            app.wait(60 * control_client.TIME_SCALE)
        except subprocess.TimeoutExpired:
            check(False, "the program still runs a minute after the X server ended")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        wm.terminate()
        if server.poll() is None:
            server.terminate()
    text = open(err_path, encoding="utf-8", errors="replace").read()
    check("Sanitizer" not in text and "runtime error" not in text, f"a sanitizer report:\n{text[-4000:]}")
    check("the key reader's connection to the X server was lost" in text,
          f"the key reader did not stop on its lost connection:\n{text[-2000:]}")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
