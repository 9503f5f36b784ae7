#!/usr/bin/env python3
"""Command scripts sent over the control channel (run inside xvfb-run).

Usage: control_script_test.py QUORVEL OUTPUT_FOLDER

Sends one script, written with json.dumps, in line form, as JSON lines and in array form: each run
gives the same results and the same document, is one "Run Script" undo step, and after one
"edit.undo" the document and the undo list are as before. A .qvscript file of 500 lines, read by
python3, leaves the same document as its commands sent one by one.
"""
import json
import os
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
CHECKS = [0]


def check(cond, what):
    CHECKS[0] += 1
    control_client.check(cond, what)


STEPS = [
    ("frame.create", {"rect": [20, 20, 180, 120], "content": "text", "text": "Hello"}),
    ("frame.create", {"rect": [200, 20, 380, 120]}),
    ("selection.set", {"ids": ["$0.id", "$1.id"]}),
    ("transform.move", {"dx": 5, "dy": 7}),
    ("object.label", {"label": "pair ${0.id}/${1.id} moved ${last.moved}"}),
    ("document.history", {}),
]


def forms():
    lines = "# made by python3\n" + "\n".join(f"{c} {json.dumps(p)}" for c, p in STEPS) + "\n"
    json_lines = "\n\n".join(json.dumps({"command": c, "params": p}) for c, p in STEPS)
    array = json.dumps([{"command": c, "params": p} for c, p in STEPS], indent=1)
    return [("line form", lines), ("JSON lines", json_lines), ("array form", array)]


def many_lines():
    """500 lines: comments, blank lines and commands that refer to nothing, so they can also be sent
    one by one."""
    out = []
    for i in range(100):
        x, y = 10 + (i * 7) % 300, 10 + (i * 13) % 200
        out.append(f"// frame {i}")
        out.append("frame.create " + json.dumps({"rect": [x, y, x + 40, y + 30]}))
        out.append("transform.move = " + json.dumps({"dx": 1.5, "dy": -0.5}))
        out.append(json.dumps({"command": "object.label", "params": {"label": f"frame {i}"}}))
        out.append("edit.deselectAll" if i % 2 else "")
    return "\n".join(out) + "\n"


def commands_of(text):
    """The commands of the generated file, as python reads it (no references, no JSON arrays)."""
    out = []
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith("#") or line.startswith("//"):
            continue
        if line.startswith("{"):
            v = json.loads(line)
            out.append((v["command"], v.get("params") or {}))
            continue
        name, _, rest = line.partition(" ")
        rest = rest.lstrip(" \t=").strip()
        out.append((name, json.loads(rest) if rest else {}))
    return out


def scenario(c):
    # Nothing here looks at the window, which draws a frame for each of some 600 requests that change
    # the document: drawn at a quarter of its size, llvmpipe rasterises a quarter of the pixels.
    c("ui.resize", width=720, height=450)

    def attempt(command, **params):
        """The whole reply of a command that may fail."""
        return c("engine.execute", command=command, params=params)

    c.run("file.new", width=400, height=300, pages=1, margins=0)
    before = c.run("document.inspect")
    before_undo = c.run("document.history")["undo"]

    seen = None
    for name, text in forms():
        r = attempt("script.run", text=text)
        check(r.get("ok"), f"{name}: {r}")
        result = r.get("result") or {}
        check(result.get("steps") == len(STEPS), f"{name}: steps {result.get('steps')}")
        after = c.run("document.inspect")
        history = c.run("document.history")
        check(history["undo"] == before_undo + ["Run Script"], f"{name}: history {history}")
        if seen is None:
            seen = (result.get("results"), after)
            ids = [result["results"][0]["id"], result["results"][1]["id"]]
            check(result["results"][3].get("ids") == ids, f"moved {result['results'][3]} for {ids}")
        else:
            check(result.get("results") == seen[0], f"{name}: results {result.get('results')} != {seen[0]}")
            check(after == seen[1], f"{name}: another document")
        c.run("edit.undo")
        check(c.run("document.inspect") == before, f"{name}: undo leaves another document")
        history = c.run("document.history")
        check(history["undo"] == before_undo and history["redo"] == ["Run Script"], f"{name}: undone {history}")

    # A failing step: the message names it, its changes before stay as one step.
    bad = attempt("script.run", text="frame.create {\"rect\": [1, 1, 9, 9]}\nframe.create {}")
    check(bad.get("ok") is False and "step 1 (frame.create): invalid parameters for `frame.create`: missing rect"
          in json.dumps(bad), f"failing script: {bad}")
    check(c.run("document.history")["undo"] == before_undo + ["Run Script"], "failing script's step")
    c.run("edit.undo")

    path = os.path.join(OUT, "many.qvscript")
    with open(path, "w", encoding="utf-8") as f:
        f.write(many_lines())
    with open(path, encoding="utf-8") as f:
        text = f.read()
    check(text.count("\n") == 500, "500 lines")
    commands = commands_of(text)
    r = attempt("script.run", text=text)
    check(r.get("ok") and r["result"]["steps"] == len(commands), f"500 lines: {str(r)[:300]}")
    by_script = c.run("document.inspect")
    check(c.run("document.history")["undo"] == before_undo + ["Run Script"], "500 lines: one step")
    c.run("edit.undo")
    check(c.run("document.inspect") == before, "500 lines undone")
    for name, params in commands:
        c.run(name, **params)
    check(c.run("document.inspect") == by_script, "500 lines one by one leave another document")


def main():
    status = control_client.run_in_window(scenario, BIN, OUT)
    failed = len(control_client.FAILURES)
    print(f"{CHECKS[0] - failed} passed, {failed} failed")
    return status


if __name__ == "__main__":
    sys.exit(main())
