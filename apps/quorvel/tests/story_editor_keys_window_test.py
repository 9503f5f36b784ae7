#!/usr/bin/env python3
"""Keys typed the moment the Story Editor opens or is brought to the front, as a person meets them in
the real program under a virtual X server (run inside xvfb-run) with openbox: every key and click given
through the X server (xdotool), the story read back over the control channel.

Usage: story_editor_keys_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With a text frame selected, Ctrl+Y opens the Story Editor and a word follows it at once, as fast as
the X server takes it: every letter lands at the start of the story. A click on the canvas takes the
keyboard away; a click on the editor's title bar brings it to the front, and a word typed at once at a
person's pace lands after the first. The frame is selected again (over the control channel), the editor closed with its close
button (its first click, though the field holds the keyboard) and opened again with Ctrl+Y, and a word typed at a person's pace right after it lands too. The
window, its field holding the caret after the words, matches the reviewed picture (compare -fuzz 2%).
Before, the field took the keyboard only from a click into it, and every letter typed after Ctrl+Y
went nowhere (or chose a tool).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

TEXT = "Hello world\nSecond paragraph"
# The pause between keys, in ms: a person typing steadily.
PACE = 120
# The editor opens at the toolkit's first place for a window, (60, 60), 560 points wide: its title bar
# runs along the top, its close button at the right end.
TITLE_BAR = (60 + 200, 60 + 9)
CLOSE_BUTTON = (60 + 560 - 12, 60 + 9)


def ui(c):
    return c("ui.inspect")["result"]


def story_text(c, story):
    return (c.run("story.get", story=story) or {}).get("text") or ""


def scenario(c):
    c.run("file.new", title="Story keys", width=600, height=800, pages=1, facingPages=False)
    rect = wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"])
    if not rect:
        return 1
    frame = (c.run("frame.create", rect=[36, 36, 400, 300], content="text", text=TEXT) or {}).get("id")
    check(frame is not None, "a text frame")
    win = control_client.XWindow(c)
    control_client.pace_with(c)

    def lands(what, expect):
        story = wait_for("the Story Editor", lambda: ui(c)["storyEditor"])
        if story is None:
            check(False, f"{what}: the Story Editor is open")
            return False
        got = wait_for(what, lambda: expect(story_text(c, story)), seconds=10)
        check(got, f"{what}: {story_text(c, story)!r}")
        return got

    # Ctrl+Y and a word at once, a millisecond a key.
    win.xdotool("key", "ctrl+y", "type", "--delay", "1", "Quick ")
    control_client.after_input(c, 3)
    if not lands("the word typed right after Ctrl+Y", lambda t: t == "Quick " + TEXT):
        return 1

    # Away to the canvas (past the page, on the pasteboard), then the editor's title bar and a word.
    win.click((rect[2] - 30, rect[3] - 30))
    win.move(TITLE_BAR)
    control_client.press_gap()
    win.xdotool("click", "1", "type", "--delay", str(PACE), "paced ")
    control_client.after_input(c, 3)
    if not lands("the word typed after the title bar's click", lambda t: t == "Quick paced " + TEXT):
        return 1

    # The frame selected again, the editor closed and opened again with Ctrl+Y.
    c.run("selection.set", ids=[frame])
    win.click(CLOSE_BUTTON)
    check(wait_for("the close button closes the editor", lambda: ui(c)["storyEditor"] is None),
          "the close button closes the Story Editor")
    win.xdotool("key", "ctrl+y", "type", "--delay", str(PACE), "again ")
    control_client.after_input(c, 3)
    if not lands("the word typed at a person's pace after Ctrl+Y", lambda t: t == "Quick paced again " + TEXT):
        return 1
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "story_editor_keys")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
