#!/usr/bin/env python3
"""The Page tool and the Story Editor as a new user meets them, in the real program under a virtual X
server (run inside xvfb-run) with openbox managing its window, driven over the control channel.

Usage: page_story_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Shift+P chooses the Page tool; a click selects the page; dragging its right-middle handle 30 points
to the right with Alt held makes it 30 points wider in one undo step, and the same drag without Alt
leaves it as it was. Ctrl+Y opens the Story Editor on the selected frame's story, a click into its
field and typed text reach the story, and the window (title, style names, OVERSET row) matches the
reviewed picture (compare -fuzz 2%).
"""
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


def page_width(c):
    doc = c.run("document.inspect") or {}
    b = doc["spreads"][0]["pages"][0]["bounds"]
    return b[2] - b[0]


def ui(c):
    return c("ui.inspect")["result"]


def scenario(c):
    c.run("file.new", title="Pages", width=600, height=800, pages=1, facingPages=False)
    rect = wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"])
    if not rect:
        return 1
    c("ui.focus")

    def screen(x, y):
        # Canvas points of the single page (x from -300 to 300) on the screen.
        v = ui(c)["view"]
        o, z = v["origin"], v["zoom"]
        return rect[0] + (x - o["x"]) * z, rect[1] + (y - o["y"]) * z

    c("ui.key", key="P", shift=True)
    check(wait_for("the Page tool", lambda: ui(c)["tool"] == "page"), f"Shift+P: {ui(c)['tool']}")
    x, y = screen(0, 400)
    c("ui.click", x=x, y=y)
    sel = wait_for("the page selected",
                   lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("page") == 0)
    check(sel, "a click selects the page")
    control_client.after_control_input(c)  # the click's release too

    zoom = ui(c)["view"]["zoom"]
    hx, hy = screen(300, 400)
    undo_before = len((c.run("document.history") or {}).get("undo", []))
    c("ui.drag", x=hx, y=hy, toX=hx + 30 * zoom, toY=hy, alt=True)
    wide = wait_for("the wider page", lambda: abs(page_width(c) - 630) < 0.5 and page_width(c))
    check(wide, f"Alt keeps the new size: {page_width(c)}")
    # The drag's preview shows the new width before its release commits it: wait for the step.
    history = lambda: (c.run("document.history") or {}).get("undo", [])
    wait_for("the drag's undo step", lambda: len(history()) > undo_before)
    undo = history()
    check(len(undo) == undo_before + 1 and undo[-1:] == ["Resize Page"], f"one undo step: {undo}")
    c.run("edit.undo")
    check(abs(page_width(c) - 600) < 1e-6, f"undone: {page_width(c)}")
    time.sleep(0.3)
    hx, hy = screen(300, 400)
    c("ui.drag", x=hx, y=hy, toX=hx + 30 * zoom, toY=hy)
    # Nothing is committed to wait for: the drag's events delivered to the end, then a preview
    # still showing may settle back.
    control_client.after_control_input(c)
    wait_for("the page back at its size", lambda: abs(page_width(c) - 600) < 1e-6, seconds=10)
    check(abs(page_width(c) - 600) < 1e-6, f"without Alt the page keeps its size: {page_width(c)}")
    undo = (c.run("document.history") or {}).get("undo", [])
    check(len(undo) == undo_before, f"and adds no undo step: {undo}")

    # The Story Editor on a frame too small for its text.
    c.run("tool.select", tool="selection")
    made = c.run("frame.create", rect=[36, 36, 236, 76], content="text",
                 text="Hello world\nA second paragraph, long enough to run past the bottom of its small frame.")
    check(made is not None, "a text frame")
    # Cmd is the platform's command key, Ctrl on this system (the control channel's "ctrl" is the
    # Control key itself, which on a Mac is another key).
    c("ui.key", key="Y", cmd=True)
    story = wait_for("the Story Editor", lambda: ui(c)["storyEditor"])
    check(story is not None, "Ctrl+Y opens the Story Editor")
    control_client.after_input(c, 3)  # its window laid out and shown
    # The window opens at the toolkit's first place, (60, 60): a click right of the first line, past
    # the name column, puts the caret at its end.
    c("ui.click", x=60 + 400, y=60 + 40)
    # The click has reached the field before the text is sent: ui.text types into a focused field
    # and otherwise inserts at the document's caret.
    control_client.after_control_input(c)
    r = c("ui.text", text="abc")
    check(r.get("ok"), f"ui.text: {r}")
    text = wait_for("the typed text in the story", lambda: ((c.run("story.get", story=story) or {}).get("text") or "")
                    .startswith("Hello worldabc\n"))
    check(text, f"the story: {(c.run('story.get', story=story) or {}).get('text')}")
    # The status bar counts the overset text once the background preflight has read the typed story:
    # the picture waits for it, where it could show the count from before the frame was made.
    preflight = control_client.widget(c, "the status bar's preflight count", "label", "1 error \u25be")
    check(preflight is not None, "the status bar counts the overset text")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "story_editor")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
