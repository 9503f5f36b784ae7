#!/usr/bin/env python3
"""Typing into a long story as a person types, in the real program under a virtual X server (run
inside xvfb-run) with openbox: the click and every key given through the X server (xdotool), what
they did read back over the control channel.

Usage: long_typing_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Debian's GPL-3, three times over, is placed with autoflow into a new letter document: one story of
some 100 KB through a frame on each of its pages. On the second page a click through the X server
puts the caret mid-paragraph, and 59 characters are typed through the X server, each once the program
has taken the one before and its page has no work left (perf.pageWork: the patch drawn and the story
set whole again on the render worker), the pace a person's typing keeps on a quiet machine; then four
Backspaces at 12 a second. While the canvas shows the document and nothing else keeps it, a keystroke
writes the story's text where it lies instead of copying it: ui.inspect's perf.keystrokesInPlace and
perf.keystrokesCopied count how each wrote, and most must have written in place (a keystroke that
comes while a render or a composition on another thread reads the document copies: at a fixed pace a
loaded machine's worker is still at the key before). The story then
reads the license with the typed text at the caret, the patched window is the window a whole render
draws (view.typicalDisplay) byte for byte once Escape has left the text, and it matches its reviewed
picture; Ctrl+Z then takes the last Backspace back.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

TYPED = "typed in place where the license lies, letter after letter "
BACKSPACES = 4
REPEATS = 3


def perf(c):
    return control_client.inspect(c).get("perf") or {}


story = control_client.caret_story


def scenario(c):
    rect, _, _ = control_client.letter_page(c, "Long")
    if not rect:
        return 1
    text = control_client.license_file(OUT, REPEATS)
    placed = c.run("file.place", path=text, autoflow=True, spread=0, x=72, y=72) or {}
    pages = len((c.run("document.inspect") or {}).get("spreads", []))
    check(pages > 30, f"the license runs through many pages: {pages} ({placed})")
    c.run("view.goToPage", page=2)
    c.run("view.fitPage")
    control_client.after_control_input(c)
    act(c, "the type tool", "ui.key", key="T")

    w = control_client.XWindow(c)
    # Mid-line in a paragraph of the page's upper half, whatever the canvas puts the page at.
    w.click((rect[0] + (rect[2] - rect[0]) * 0.45, rect[1] + (rect[3] - rect[1]) * 0.25))
    sel = wait_for("the caret in the license", lambda: story(c)[0] or None) or {}
    _, before = story(c)
    check(len(before.get("text", "")) > 100_000, f"a long story: {len(before.get('text', ''))} bytes")
    at = sel.get("focus")
    check(isinstance(at, int) and sel.get("anchor") == at, f"a caret, not a selection: {sel}")
    if not isinstance(at, int):
        return 1
    control_client.page_drawn(c)

    counts = perf(c)
    in_place0, copied0 = counts.get("keystrokesInPlace", 0), counts.get("keystrokesCopied", 0)
    def taken():
        now = perf(c)
        return now.get("keystrokesInPlace", 0) - in_place0 + now.get("keystrokesCopied", 0) - copied0

    for n, letter in enumerate(TYPED, 1):
        subprocess.run(["xdotool", "type", letter], check=False)
        wait_for(f"keystroke {n} taken", lambda: taken() >= n)
        control_client.page_drawn(c)
    for _ in range(BACKSPACES):
        subprocess.run(["xdotool", "key", "--delay", "80", "BackSpace"], check=False)
    want = before["text"][:at] + TYPED[:len(TYPED) - BACKSPACES] + before["text"][at:]
    wait_for("every key in the story", lambda: story(c)[1].get("text") == want)
    control_client.page_drawn(c)

    counts = perf(c)
    in_place = counts.get("keystrokesInPlace", 0) - in_place0
    copied = counts.get("keystrokesCopied", 0) - copied0
    keys = len(TYPED) + BACKSPACES
    print(f"{keys} keystrokes into a story of {len(before['text'])} bytes: {in_place} written in place, "
          f"{copied} copied (the last because {counts.get('lastCopyBecause')!r})", file=sys.stderr)
    check(in_place + copied == keys, f"each keystroke counted once: {in_place} + {copied} for {keys}")
    check(in_place > keys // 2, f"most keystrokes written in place: {in_place} of {keys} "
                                     f"(the last copy because {counts.get('lastCopyBecause')!r})")
    check(story(c)[0].get("focus") == at + len(TYPED) - BACKSPACES, f"the caret after the typing: {story(c)[0]}")

    # Escape leaves the text (no caret blinking in the pictures). The page as the patches left it is
    # the page a whole render draws.
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    wait_for("the text left", lambda: not story(c)[0])
    patched_path = os.path.join(OUT, "long-typing-patched.png")
    patched = control_client.settled_screenshot(c, patched_path)
    c.run("view.typicalDisplay")
    control_client.after_control_input(c)
    whole = control_client.settled_screenshot(c, os.path.join(OUT, "long-typing-whole.png"))
    check(patched == whole, "the page patched keystroke by keystroke is the page a whole render draws")
    control_client.matches_reviewed(lambda shot: "" if os.path.exists(shot) else "no picture",
                                    patched_path, os.path.join(REVIEWED, "long-typing-patched.png"), tries=1)

    # An undo after keystrokes written in place gives the text back from before the last of them.
    subprocess.run(["xdotool", "key", "ctrl+z"], check=False)
    wait_for("the undo of the last Backspace",
             lambda: story(c)[1].get("text") == before["text"][:at] + TYPED[:len(TYPED) - BACKSPACES + 1] +
             before["text"][at:])


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, control_client.SNAPPING_OFF))
