#!/usr/bin/env python3
"""The Story Editor's wrapping field as a person uses it, in the real program under a virtual X server
(run inside xvfb-run) with openbox, every click and key given through the X server (xdotool) and the
story read back over the control channel.

Usage: story_editor_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A frame holds a short paragraph, one long enough to wrap into several rows of the editor's field, and
a third. Ctrl+Y opens the Story Editor; a click past the first paragraph's end and typed text land
there; a click on the long paragraph's second row and Home put the caret at that row's start; Up and
End go to the end of the row above (before the space it wraps at), and Up again to the short
paragraph's end. The window, with the long paragraph wrapped and its style name beside its first row,
matches the reviewed picture (compare -fuzz 2%).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
xdo = control_client.xdo

LONG = ("The quick brown fox jumps over the lazy dog while the Story Editor wraps this paragraph "
        "at the width of its window, row after row, so that all of it can be read and edited there. ")
TEXT = "Hello world\n" + LONG.strip() + "\nThird paragraph"


def ui(c):
    return c("ui.inspect")["result"]


def story_text(c, story):
    return (c.run("story.get", story=story) or {}).get("text") or ""


def scenario(c):
    c.run("file.new", title="Story", width=600, height=800, pages=1, facingPages=False)
    if not wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"]):
        return 1
    made = c.run("frame.create", rect=[36, 36, 400, 300], content="text", text=TEXT)
    check(made is not None, "a text frame")
    win = control_client.XWindow(c)
    control_client.pace_with(c)
    xdo("key", "ctrl+y")
    story = wait_for("the Story Editor", lambda: ui(c)["storyEditor"])
    check(story is not None, "Ctrl+Y opens the Story Editor")
    if story is None:
        return 1
    control_client.after_input(c, 3)

    def typed(what, expect):
        xdo("type", "--delay", "40", what)
        got = wait_for(f"{what!r} in the story", lambda: expect(story_text(c, story)), seconds=10)
        check(got, f"{what!r} typed: {story_text(c, story)!r}")

    # The window opens at the toolkit's first place, (60, 60); the field's rows are 14 points apart
    # from its first at y = 100. Past the end of the first paragraph:
    win.click((60 + 400, 60 + 40))
    typed(" there", lambda t: t.startswith("Hello world there\n"))
    # On the long paragraph's second row (the field's third), then to that row's start.
    win.click((60 + 340, 60 + 71))
    xdo("key", "Home")
    typed("#", lambda t: "#" in t)
    text = story_text(c, story)
    at = text.find("#")
    check(text[at - 1:at] == " " and len("Hello world there\n") + 20 < at < text.find("\nThird"),
          f"Home on the second row: {text!r}")
    # Up and End: the end of the row above, before the space it wraps at.
    xdo("key", "Up")
    xdo("key", "End")
    typed("|", lambda t: "| #" in t)
    # Up again: the short paragraph's end, the caret's column being past it.
    xdo("key", "Up")
    typed("!", lambda t: t.startswith("Hello world there!\n"))
    text = story_text(c, story)
    check(text.endswith("\nThird paragraph") and text.count("\n") == 2, f"the story's paragraphs: {text!r}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "story_editor_wrapped")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
