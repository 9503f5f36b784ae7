#!/usr/bin/env python3
"""Preflight as a person meets it, in the real program under a virtual X server (run inside xvfb-run)
with openbox, driven through the control channel's input (ui.text, ui.key, ui.move).

Usage: preflight_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A small text frame is typed full past its end. "preflight.run" then lists one overset error on the
frame and page 1; the status bar's preflight state says "1 error" and the Preflight panel, shown in the
dock, lists "Overset text" with its page (both held against the reviewed picture). Undoing the typing
leaves the frame empty, which the preflight lists as a warning only. Hebrew and Arabic typed into a
new document show as boxes, and the preflight, its panel and the status bar name the missing glyphs.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

REST = (700, 820)
TYPED = "Preflight finds the words that do not fit in this small frame. " * 3


def preflight(c):
    return c.run("preflight.run") or {}


def scenario(c):
    c.run("file.new", title="Preflight", width=612, height=792, pages=1, facingPages=False)
    frame = c.run("frame.create", rect=[100, 100, 260, 140], content="text", text="", caret=True)
    frame_id = (frame or {}).get("id")
    c("ui.focus")
    control_client.act(c, "typing past the frame's end", "ui.text", text=TYPED)
    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    wait_for("the preflight finds the overset text",
             lambda: [i.get("kind") for i in preflight(c).get("issues", [])] == ["overset"])
    result = preflight(c)
    issue = (result.get("issues") or [{}])[0]
    check(result.get("errors") == 1 and result.get("warnings") == 0, f"one error, no warning: {result}")
    check(issue.get("severity") == "error" and issue.get("message", "").startswith("Overset text: ")
          and issue.get("message", "").endswith(" characters"), f"the overset message: {issue}")
    check(frame_id is None or issue.get("item") == frame_id, f"the issue names the frame {frame_id}: {issue}")
    check(issue.get("page") == 0, f"the issue names the first page: {issue}")

    c.run("window.panel.activate", panel="preflight")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "preflight-overset")

    control_client.act(c, "Ctrl+Z undoes the typing", "ui.key", key="Z", ctrl=True)
    wait_for("with the typing undone only the empty frame is left, as a warning",
             lambda: [i.get("kind") for i in preflight(c).get("issues", [])] == ["emptyText"])
    check(preflight(c).get("errors") == 0, "no error is left")
    missing_glyphs(c)


def missing_glyphs(c):
    """Hebrew and Arabic typed into a new document, whose glyph fallback is off: the frame shows
    boxes, the preflight names the face and the characters it lacks, and the panel and the status
    bar show that error."""
    c.run("file.new", title="Glyphs", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 200], content="text", text="", caret=True)
    c("ui.focus")
    control_client.act(c, "typing Hebrew and Arabic", "ui.text", text="שלום مرحبا")
    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    wait_for("the preflight finds the missing glyphs",
             lambda: [i.get("kind") for i in preflight(c).get("issues", [])] == ["missingGlyphs"])
    issue = (preflight(c).get("issues") or [{}])[0]
    check(issue.get("severity") == "error" and issue.get("message", "").startswith("Missing glyphs in ")
          and issue.get("message", "").endswith(": ש ל ו ם م ر ح ب ا"),
          f"the missing glyphs message: {issue}")
    c.run("window.panel.activate", panel="preflight")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    wait_for("the status bar's check counts the error",
             lambda: (c("ui.inspect").get("result") or {}).get("preflightErrors") == 1)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "preflight-missing-glyphs")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
