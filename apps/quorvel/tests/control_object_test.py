#!/usr/bin/env python3
"""The Stroke and Text Frame Options values set through the control channel (run inside xvfb-run).

Usage: control_object_test.py QUORVEL OUTPUT_FOLDER

Makes a document with a text frame and a rectangle, sets their stroke and the frame's options with
engine.execute as the Stroke panel and the Text Frame Options dialog send them, and reads every value
back with document.inspect; a column rule out of range is refused with its message and changes
nothing; the rendered page shows the stroke where it was set; undo gives the values from before.
"""
import base64
import os
import subprocess
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
FAILURES = []
CHECKS = [0]


def check(cond, what):
    CHECKS[0] += 1
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


class Client:
    """The program's client, its `run` giving engine.execute's whole reply."""

    def __init__(self, c):
        self.c = c

    def __call__(self, method, **params):
        return self.c(method, **params)

    @property
    def n(self):
        """The id of the last request."""
        return self.c.n

    def run(self, command, **params):
        return self.c("engine.execute", command=command, params=params)


def items_by_id(c):
    r = c("document.inspect")
    check(r.get("ok"), f"document.inspect: {r}")
    found = {}
    stack = []
    for spread in r["result"]["spreads"]:
        stack.extend(spread["items"])
    while stack:
        item = stack.pop()
        found[item["id"]] = item
        stack.extend(item.get("children", []))
    return found


def scenario(program):
    c = Client(program)

    check(c.run("file.new", width=300, height=200, pages=1, margins=0).get("ok"), "file.new")
    r = c.run("frame.create", rect=[20, 20, 180, 120], content="text", text="Three columns of text")
    check(r.get("ok"), f"frame.create text: {r}")
    frame = r["result"]["id"]
    r = c.run("frame.create", rect=[200, 20, 280, 180])
    box = r["result"]["id"]

    # The Stroke panel on the selected rectangle, then its weight field on both objects.
    r = c.run("object.stroke", swatch="[Black]", weight=6, align="inside", type={"kind": "dashed", "pattern": [9, 3]})
    check(r == {"id": c.n, "ok": True, "result": {"changed": 1}}, f"object.stroke: {r}")
    r = c.run("object.stroke", ids=[frame, box], weight=2.5)
    check(r.get("result") == {"changed": 2}, f"object.stroke ids: {r}")
    # The Text Frame Options dialog's values for the frame.
    options = {"ids": [frame], "columns": 3, "gutter": 6, "inset": [4, 4, 4, 4], "columnRule": True,
               "columnRuleWeight": 0.5, "columnRuleColor": "[Black]", "columnRuleTint": 0.5,
               "columnRuleOffset": -1, "columnRuleTopInset": 2, "columnRuleBottomInset": 3}
    r = c.run("object.textFrameOptions", **options)
    check(r.get("result") == {"changed": 1}, f"object.textFrameOptions: {r}")

    items = items_by_id(c)
    check(items[box]["stroke"] == {"swatch": "[Black]", "weight": 2.5}, f"rectangle stroke: {items[box]['stroke']}")
    check(items[frame]["stroke"] == {"swatch": "[Black]", "weight": 2.5}, f"frame stroke: {items[frame]['stroke']}")
    want = {"columns": 3, "columnRule": True, "columnRuleWeight": 0.5, "columnRuleColor": "[Black]",
            "columnRuleTint": 0.5, "columnRuleOffset": -1.0, "columnRuleTopInset": 2.0, "columnRuleBottomInset": 3.0}
    got = {k: items[frame].get(k) for k in want}
    check(got == want, f"frame options: {got}")

    # Out of range: refused with its message, nothing changed, no undo step.
    before = c("document.inspect")["result"]
    r = c.run("object.textFrameOptions", ids=[frame], columns=5, columnRuleWeight=2000)
    check(r.get("ok") is False and r.get("error") ==
          "invalid parameters for `object.textFrameOptions`: columnRuleWeight must be a number of points from 0 to "
          "1000, not 2000", f"refused column rule: {r}")
    after = c("document.inspect")["result"]
    check(after == before, "a refused command changed the document")

    # The page shows the rectangle's stroke: dark pixels on its edge, white inside.
    r = c("ui.render", page=0, scale=2)
    check(r.get("ok"), f"ui.render: {r}")
    if r.get("ok"):
        png = os.path.join(OUT, "page.png")
        open(png, "wb").write(base64.b64decode(r["result"]["pngBase64"]))

        def darkest(x, y, w, h):
            """The smallest red value (0-255) of a region of the page image."""
            out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format",
                                  "%[fx:int(255*minima.r)]", "info:"], capture_output=True, text=True).stdout
            return int(out or -1)
        # A stretch of the left edge longer than a dash and its gap, and a patch inside.
        edge, inside = darkest(400, 180, 3, 40), darkest(470, 180, 20, 40)
        check(0 <= edge < 100, f"no stroke on the rectangle's left edge: {edge}")
        check(inside > 200, f"the rectangle's inside is not white: {inside}")

    # Undo takes the options back to one column, then the stroke back to 6 pt.
    check(c.run("edit.undo").get("ok"), "undo")
    items = items_by_id(c)
    check(items[frame]["columns"] == 1 and items[frame]["columnRule"] is False, f"undone options: {items[frame]}")
    check(c.run("edit.undo").get("ok"), "undo")
    check(items_by_id(c)[box]["stroke"]["weight"] == 6, "undone stroke weight")


def main():
    status = control_client.run_in_window(scenario, BIN, OUT)
    print(f"{CHECKS[0] - len(FAILURES)} passed, {len(FAILURES)} failed")
    return 1 if FAILURES else status


if __name__ == "__main__":
    sys.exit(main())
