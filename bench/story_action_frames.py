#!/usr/bin/env python3
"""The slowest frame of actions on the whole of a long story, in the optimised program under a virtual
X server with openbox: the window test apps/quorvel/tests/story_actions_window_test.py (Place of some
31,000 characters into two threaded frames, then a font chosen from the font menu for the whole story,
every key and click through the X server, the program's slowest frame of each read back) run against
each program given, in turns, pinned to the cores given. Prints each action's slowest frame of every
run and the median of the runs, for each program, against the aim of one frame (16 ms); two programs
(an older build first) give the figures before and after a change side by side.

Usage: xvfb-run -a -s '-screen 0 1440x900x24' python3 bench/story_action_frames.py
       [build folder or binary ...] [--cores 12,13] [--runs 3]
(default build/release, built with the release preset)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "apps", "quorvel", "tests")
AIM_MS = 16.0
ROW = re.compile(r"slowest frame of (.+?): ([\d.]+) ms")


def pinned(binary, cores, folder):
    """A wrapper that runs BINARY on CORES (taskset), or BINARY itself without cores."""
    if not cores:
        return binary
    wrapper = os.path.join(folder, "pinned")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec taskset -c {cores} "{binary}" "$@"\n')
    os.chmod(wrapper, 0o755)
    return wrapper


def run_once(program, out):
    """{action: slowest ms} of one run of the window test."""
    test = os.path.join(TESTS, "story_actions_window_test.py")
    done = subprocess.run([sys.executable, test, program, out, os.path.join(TESTS, "reviewed")], cwd=TESTS,
                          capture_output=True, text=True)
    rows = {m.group(1): float(m.group(2)) for m in ROW.finditer(done.stderr)}
    if not rows:
        sys.stderr.write(done.stderr)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="*", default=["build/release"])
    ap.add_argument("--cores", default="", help="the cores the program runs on (taskset -c), e.g. 12,13")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    programs = []
    for build in args.builds:
        binary = os.path.abspath(build)
        if os.path.isdir(binary):
            binary = os.path.join(binary, "apps", "quorvel", "quorvel")
        if not os.access(binary, os.X_OK):
            print(f"build {binary} first (cmake --build build/release --target quorvel)")
            return 1
        folder = tempfile.mkdtemp(prefix="story-actions-")
        programs.append((build, pinned(binary, args.cores, folder), folder))
    results = {build: {} for build, _, _ in programs}
    for k in range(args.runs):
        for build, program, folder in programs:  # in turns, so that a busy stretch falls on each
            for action, ms in run_once(program, os.path.join(folder, f"run{k}")).items():
                results[build].setdefault(action, []).append(ms)
    print(f"slowest frame of each action (ms), {args.runs} runs" + (f" on cores {args.cores}" if args.cores else "")
          + f", against the aim of {AIM_MS:.0f} ms:")
    worst = 0.0
    for build, _, _ in programs:
        print(f"  {build}")
        for action, values in results[build].items():
            median = sorted(values)[len(values) // 2]
            worst = max(worst, median)
            runs = " ".join(f"{v:6.1f}" for v in values)
            print(f"    {action:<36} {runs}   median {median:6.1f} ({median / AIM_MS:.2f} of the aim)")
    return 0 if all(results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
