#!/usr/bin/env python3
"""Typing into a text frame as a person does, in the real program under a virtual X server (run inside
xvfb-run) with openbox: each edit redraws only the lines it changed, and the page it leaves is the
very page a whole render draws.

Usage: typing_patch_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The type tool draws a frame and three paragraphs are typed into it; a click puts the caret into the
first line, and a word, a character, Backspace, Enter and more words are typed (the Enter moves
every line below it within the frame), each a patch of the page's texture (ui.inspect's perf.patches grows by one per edit, no whole render).
Escape leaves the text; the window is then captured, "view.typicalDisplay" has the page rendered
again whole, and the two pictures must be equal byte for byte: a line the damage left out would
keep its old pixels in the first. The patched window also matches the reviewed picture (compare
-fuzz 2%).

Then the selection tool drags the frame by (30, 20) pixels in steps, each a patch of its old and new
place: the frame's text moves with it, set as it was, and again the dragged page is the page a whole
render draws and matches its reviewed picture.

Last, a new document has Debian's GPL-3 placed with autoflow, one story through a frame on each of its
pages; on its second page a click puts the caret mid-paragraph, and two Enters and a Backspace are
typed. The canvas sets the story only as far as the screen shows it for these edits, so again the
patched page must be the page a whole render draws, and match its reviewed picture.
"""
import os
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for


def ui(c):
    return c("ui.inspect")["result"]


def same_as_whole_render(c, name, what):
    """The window as the patches left it (NAME-patched.png) is byte for byte the window after
    "view.typicalDisplay" has the page rendered again whole, and matches its reviewed picture."""
    patched_path = os.path.join(OUT, f"{name}-patched.png")
    patched = control_client.settled_screenshot(c, patched_path)
    c.run("view.typicalDisplay")
    control_client.after_control_input(c)
    whole = control_client.settled_screenshot(c, os.path.join(OUT, f"{name}-whole.png"))
    check(patched == whole, f"{what} is the page a whole render draws")
    control_client.matches_reviewed(lambda shot: "" if os.path.exists(shot) else "no picture",
                                    patched_path, os.path.join(REVIEWED, f"{name}-patched.png"), tries=1)


def scenario(c):
    rect, zoom, at = control_client.letter_page(c, "Typing")
    if not rect:
        return 1

    control_client.act(c, "the type tool", "ui.key", key="T")
    a, b = at(72, 72), at(540, 500)
    control_client.act(c, "a frame dragged", "ui.drag", x=a[0], y=a[1], toX=b[0], toY=b[1], steps=12)
    paragraphs = ["The quick brown fox jumps over the lazy dog. " * 4, "A second paragraph under the first. " * 3,
                  "And a third one, at the foot of the frame. " * 3]
    for n, p in enumerate(paragraphs):
        if n:
            control_client.act(c, "Enter", "ui.key", key="enter")
        control_client.act(c, "typing", "ui.text", text=p)
    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    frames = [i for s in (c.run("document.inspect") or {}).get("spreads", []) for i in s.get("items", [])]
    check(frames, "a text frame")
    control_client.act(c, "the type tool again", "ui.key", key="T")
    x, y = at(150, 80)
    control_client.act(c, "a click into the first line", "ui.click", x=x, y=y)
    wait_for("the caret in the story", lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("text"))
    # The keys once the page shows the view they are typed into: one that comes while the worker still
    # renders the page whole for the click or the view goes into that render, with no patch of its own.
    control_client.page_drawn(c, 3)

    before = ui(c)["perf"]["patches"]
    edits = [("ui.text", {"text": "Typed "}), ("ui.text", {"text": "x"}), ("ui.key", {"key": "backspace"}),
             ("ui.key", {"key": "enter"}), ("ui.text", {"text": "A new paragraph, typed as a person types it."})]
    # A patch drawn on the worker reaches the texture frames later, and an edit made while one
    # is out waits for it and is patched with the next: each edit waits for its patch, and for the
    # rest of the page's work (rows off screen, the story set whole again: page_drawn), which a loaded
    # machine's worker may still be at when the next edit comes, and which that edit would then
    # render whole instead.
    for method, params in edits:
        count = ui(c)["perf"]["patches"]
        control_client.act(c, f"{method} {params}", method, **params)
        wait_for(f"a patch for {method} {params}", lambda: ui(c)["perf"]["patches"] > count)
        control_client.page_drawn(c)
    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    patches = ui(c)["perf"]["patches"] - before
    check(patches >= len(edits), f"each edit a patch of the texture: {patches} patches for {len(edits)} edits")

    same_as_whole_render(c, "typing", "the patched page")

    def frame_now():
        doc = c.run("document.inspect") or {}
        items = [i for s in doc.get("spreads", []) for i in s.get("items", [])]
        return items[0] if items else {}

    def stories():
        # Each story's length, paragraphs, lines and overset, as document.inspect gives them.
        return (c.run("document.inspect") or {}).get("stories")

    start, stories_before = frame_now(), stories()
    control_client.act(c, "the selection tool", "ui.key", key="V")
    check(ui(c).get("tool") == "selection" or (c.run("document.inspect") or {}).get("tool") == "selection",
          f"the selection tool: {(c.run('document.inspect') or {}).get('tool')}")
    x, y = at(200, 110)
    control_client.act(c, "a click on the frame's text", "ui.click", x=x, y=y)
    time.sleep(control_client.PRESS_GAP)  # past the double-click time, which would take the click and the press into the text
    before = ui(c)["perf"]["patches"]
    control_client.act(c, "the frame dragged", "ui.drag", x=x, y=y, toX=x + 30, toY=y + 20, steps=8)
    moved = frame_now()
    check(start.get("bounds") and moved.get("bounds"), f"the frame's bounds: {start} {moved}")
    if start.get("bounds") and moved.get("bounds"):
        shift = [m - s for m, s in zip(moved["bounds"], start["bounds"])]
        want = [30 / zoom, 20 / zoom] * 2
        check(all(abs(a - b) < 0.5 for a, b in zip(shift, want)), f"the frame moved by {shift}, not {want}")
    check(stories_before and stories() == stories_before, "the drag leaves the story as it was set")
    wait_for("the drag patches the texture", lambda: ui(c)["perf"]["patches"] > before)
    same_as_whole_render(c, "drag", "the dragged page")

    c.run("file.new", title="Long", width=612, height=792, pages=1, facingPages=False)
    text = os.path.join(OUT, "gpl-3.txt")  # placed as text by its extension
    with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
        open(text, "w", encoding="utf-8").write(f.read())
    placed = c.run("file.place", path=text, autoflow=True, spread=0, x=72, y=72) or {}
    pages = len((c.run("document.inspect") or {}).get("spreads", []))
    check(pages > 10, f"the license runs through more pages than the canvas sets ahead: {pages} ({placed})")
    c.run("view.goToPage", page=2)
    c.run("view.fitPage")
    control_client.after_control_input(c)
    control_client.act(c, "the type tool", "ui.key", key="T")
    # The middle of the second page's frame, whatever the canvas puts the page at.
    x, y = rect[0] + (rect[2] - rect[0]) / 2, rect[1] + (rect[3] - rect[1]) / 2
    control_client.act(c, "a click into the second page's text", "ui.click", x=x, y=y)
    wait_for("the caret in the license", lambda: ((c.run("document.inspect") or {}).get("selection") or {}).get("text"))
    # The keys once the page shows the view they are typed into: one that comes while the worker still
    # renders the page whole for the click or the view goes into that render, with no patch of its own.
    control_client.page_drawn(c, 3)
    before = ui(c)["perf"]["patches"]
    for key in ["enter", "enter", "backspace"]:
        count = ui(c)["perf"]["patches"]
        control_client.act(c, key, "ui.key", key=key)
        wait_for(f"a patch for {key}", lambda: ui(c)["perf"]["patches"] > count)
        control_client.page_drawn(c)
    control_client.act(c, "Escape leaves the text", "ui.key", key="escape")
    check(ui(c)["perf"]["patches"] > before, "the edits patch the texture")
    same_as_whole_render(c, "long-enter", "the page after Enters in a long story")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'))
