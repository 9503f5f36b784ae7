#!/usr/bin/env python3
"""The frames that typing into a cell of a table of 200 rows by 5 columns takes, in the optimised
program under a virtual X server with openbox: the window test apps/quorvel/tests/
table_typing_window_test.py (200 characters typed through the X server at 20 a second into a cell,
the program's slowest frame over the typing read back over the control channel) run against the
release build, with the aim of one frame (under 16 ms) held.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24 -noreset' python3 bench/table_typing_frames.py
       [build folder or binary] [--aim MS] [--out FOLDER]
(default build/release, built with the release preset)
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "apps", "quorvel", "tests")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build/release")
    ap.add_argument("--aim", type=float, default=16.0, help="the slowest frame allowed, milliseconds")
    ap.add_argument("--out", help="where the run's files and picture go (a temporary folder by default)")
    args = ap.parse_args()
    binary = os.path.abspath(args.build)
    if os.path.isdir(binary):
        binary = os.path.join(binary, "apps", "quorvel", "quorvel")
    out = os.path.abspath(args.out) if args.out else tempfile.mkdtemp(prefix="table-typing-")
    os.makedirs(out, exist_ok=True)
    test = os.path.join(TESTS, "table_typing_window_test.py")
    return subprocess.run([sys.executable, test, binary, out, os.path.join(TESTS, "reviewed"),
                           "--aim", str(args.aim)], cwd=TESTS).returncode


if __name__ == "__main__":
    sys.exit(main())
