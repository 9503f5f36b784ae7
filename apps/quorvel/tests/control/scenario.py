#!/usr/bin/env python3
"""Plays a control scenario against the real program (run inside xvfb-run).

Usage: scenario.py QUORVEL OUTPUT_FOLDER SCENARIO.jsonl [REVIEWED_FOLDER]

A scenario is a file of JSON lines, one step a line; blank lines and lines starting with "//" are
notes. The program starts with a fresh configuration folder and `--control 0`; each step is one of:

  {"send": METHOD, "params": {...}, "client": N,    a request on connection N (1 by default), then
   "reply": ANSWER | "members": PART | "check": EXPR} its answer, without "id", held against ANSWER
                                                    exactly, or against PART (objects: the members
                                                    named; arrays: as long, item by item; "$any"
                                                    anything, "$finite" a finite number, "$absent" a
                                                    member that must not be there), or EXPR, a
                                                    python3 expression over `r` (the answer) and
                                                    `result` that must be true
  {"repeat": N, "send": ...}                        the same request N times, each answer checked
  {"send": ..., "within": S}                        asked again until its answer is right, for S seconds
  {"interleave": [[STEP, ...], ...], "rounds": N}   each list on a connection of its own, all at
                                                    once on threads, N times over: every answer must
                                                    be its own request's, in order
  {"screenshot": NAME}                              ui.screenshot against REVIEWED_FOLDER/NAME.png
                                                    (compare -fuzz 2%)
  {"quit": true, "ui_json": PART}                   app.quit: the program ends with status 0 and its
                                                    ui.json (members as above) is PART
  {"quit": true, "ui_json_equal": {KEY: VALUE}}     the same, and each member KEY of ui.json is VALUE
                                                    exactly (compared with sorted keys, as jq -S)
  {"start": true}                                   starts the program again, same configuration

Waits ("within", the program's start, replies and exit) are QUORVEL_TEST_TIME_SCALE times as long when
that is set (control_client.TIME_SCALE). A ThreadSanitizer build reads the tree's suppressions
(cmake/tsan_suppressions.txt) with history_size=7 unless TSAN_OPTIONS names others, and any report it makes ends the
program with a status that is not 0, which fails the scenario.

"$OUT" anywhere in a step is the output folder. A failing step is named on standard error with its line; the window's screenshot then is saved as
OUTPUT_FOLDER/step-LINE.png and the program's log beside it. The exit status counts failures.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import control_client  # noqa: E402

BIN, OUT, SCENARIO = sys.argv[1], sys.argv[2], sys.argv[3]
REVIEWED = sys.argv[4] if len(sys.argv) > 4 else os.path.join(os.path.dirname(os.path.dirname(__file__)), "reviewed")
FAILURES = []
TSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "cmake",
                                 "tsan_suppressions.txt")


def matches(want, got):
    if want == "$any":
        return True
    if want == "$finite":
        return isinstance(got, (int, float)) and not isinstance(got, bool) and math.isfinite(got)
    if isinstance(want, dict):
        if not isinstance(got, dict):
            return False
        for k, v in want.items():
            if v == "$absent":
                if k in got:
                    return False
            elif k not in got or not matches(v, got[k]):
                return False
        return True
    if isinstance(want, list):
        return isinstance(got, list) and len(want) == len(got) and all(matches(a, b) for a, b in zip(want, got))
    if isinstance(want, bool) or isinstance(got, bool):
        return want is got
    return want == got


def steps_of(path):
    """The steps with their line numbers; "$OUT" in a step stands for the output folder."""
    out = json.dumps(os.path.abspath(OUT))[1:-1]
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            text = line.strip()
            if text and not text.startswith("//"):
                yield n, json.loads(text.replace("$OUT", out))


class Program:
    def __init__(self):
        shutil.rmtree(OUT, ignore_errors=True)
        self.config = os.path.join(OUT, "config")
        os.makedirs(self.config)
        self.env = dict(os.environ, QUORVEL_CONFIG_DIR=self.config)
        self.env["ASAN_OPTIONS"] = self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        # Given first, so that the caller's TSAN_OPTIONS take their place. The longest history keeps
        # the earlier access's stack, which the suppressions of TBB's bookkeeping are matched against.
        self.env["TSAN_OPTIONS"] = (f"suppressions={os.path.normpath(TSAN_SUPPRESSIONS)}:history_size=7:"
                                    + self.env.get("TSAN_OPTIONS", ""))
        self.wm = control_client.start_window_manager()
        self.runs = 0
        self.app = None
        self.start()

    def start(self):
        self.runs += 1
        self.app, self.port, _ = control_client.start_program(BIN, OUT, f"quorvel-{self.runs}", env=self.env)
        self.clients = {}

    def client(self, n=1):
        if n not in self.clients:
            self.clients[n] = control_client.Client(self.port, check)
        return self.clients[n]

    def quit(self):
        self.client()("app.quit")
        try:
            self.app.wait(timeout=60 * control_client.TIME_SCALE)
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait()
            return "app.quit left the program running"
        self.clients = {}
        return "" if self.app.returncode == 0 else f"exit status {self.app.returncode}"

    def end(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        self.wm.kill()


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def answer_ok(step, r):
    """Empty when the answer R is what STEP expects, else what differs."""
    got = {k: v for k, v in r.items() if k != "id"}
    if "reply" in step and got != step["reply"]:
        return f"answered {json.dumps(got)}, expected {json.dumps(step['reply'])}"
    if "members" in step and not matches(step["members"], got):
        return f"answered {json.dumps(got)}, expected members {json.dumps(step['members'])}"
    if "check" in step:
        try:
            fine = eval(step["check"], {"math": math}, {"r": got, "result": got.get("result")})
        except Exception as e:  # a failing check names itself, whatever its fault
            fine, step = False, dict(step, check=f"{step['check']} ({e!r})")
        if not fine:
            return f"answered {json.dumps(got)[:2000]}, which fails {step['check']}"
    return ""


def request(p, step):
    return p.client(step.get("client", 1))(step["send"], **step.get("params", {}))


def interleave(p, step):
    """Every list of steps on a connection of its own, on threads, `rounds` times; the answers each
    got (ids in order are checked by the client)."""
    problems = []
    lists = step["interleave"]
    clients = [control_client.Client(p.port, lambda c, w: c or problems.append(w)) for _ in lists]

    def play(c, items):
        for _ in range(step.get("rounds", 1)):
            for item in items:
                said = answer_ok(item, c(item["send"], **item.get("params", {})))
                if said:
                    problems.append(f"{item['send']}: {said}")
                    return

    threads = [threading.Thread(target=play, args=(c, items)) for c, items in zip(clients, lists)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return "; ".join(problems[:3])


def canonical(value):
    """VALUE as `jq -S` writes it: keys sorted, and a number with no fraction written as an integer."""
    def plain(v):
        if isinstance(v, float) and v.is_integer():
            return int(v)
        if isinstance(v, dict):
            return {k: plain(x) for k, x in v.items()}
        if isinstance(v, list):
            return [plain(x) for x in v]
        return v
    return json.dumps(plain(value), sort_keys=True)


def ui_json_differs(p, want):
    """Empty when every member named in WANT is in the stored ui.json exactly so, else what differs."""
    with open(os.path.join(p.config, "ui.json"), encoding="utf-8") as f:
        stored = json.load(f)
    return "; ".join(f"ui.json's {k} is {canonical(stored.get(k))}, expected {canonical(v)}"
                     for k, v in want.items() if canonical(stored.get(k)) != canonical(v))


def keep_evidence(p, line):
    """The window's screenshot and the program's log of a failing step."""
    try:
        if p.app.poll() is None:
            p.client()("ui.screenshot", path=os.path.join(os.path.abspath(OUT), f"step-{line}.png"))
    except OSError:
        pass
    log = os.path.join(p.config, "logs", "quorvel.log")
    if os.path.exists(log):
        shutil.copy(log, os.path.join(OUT, f"step-{line}.log"))


def main():
    p = Program()
    try:
        for line, step in steps_of(SCENARIO):
            said = ""
            if "send" in step:
                # "within": seconds the answer may take to come right (state the window sets when it
                # next draws), asked again every tenth of a second.
                end = time.time() + step.get("within", 0) * control_client.TIME_SCALE
                for _ in range(step.get("repeat", 1)):
                    said = answer_ok(step, request(p, step))
                    while said and time.time() < end:
                        time.sleep(0.1)
                        said = answer_ok(step, request(p, step))
                    if said:
                        break
                said = f"{step['send']}: {said}" if said else ""
            elif "interleave" in step:
                said = interleave(p, step)
            elif "screenshot" in step:
                before = len(control_client.FAILURES)
                control_client.window_matches_reviewed(p.client(), os.path.abspath(OUT), REVIEWED, step["screenshot"])
                said = "; ".join(control_client.FAILURES[before:])
            elif step.get("quit"):
                said = p.quit()
                if not said and "ui_json" in step:
                    with open(os.path.join(p.config, "ui.json"), encoding="utf-8") as f:
                        stored = json.load(f)
                    if not matches(step["ui_json"], stored):
                        said = f"ui.json holds {json.dumps({k: stored.get(k) for k in step['ui_json']})}"
                if not said and "ui_json_equal" in step:
                    said = ui_json_differs(p, step["ui_json_equal"])
            elif step.get("start"):
                p.start()
            else:
                said = f"not a step: {json.dumps(step)}"
            if said:
                check(False, f"{os.path.basename(SCENARIO)}:{line}: {said}")
                keep_evidence(p, line)
        if p.app.poll() is None:
            check(p.quit() == "", "the program did not end cleanly at the end of the scenario")
    finally:
        p.end()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
