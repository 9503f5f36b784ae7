#!/usr/bin/env python3
"""Actions on the whole of a long story as a person gives them, in the real program under a virtual X
server (run inside xvfb-run) with openbox: every key and click through the X server (xdotool), what
they did read back over the control channel.

Usage: story_actions_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER [--aim MS]

Two text frames threaded on a letter page, the caret in the first, take some 31,000 characters of
text placed from a file at the caret: Ctrl+D, the file's path typed into the window's path field and
Return; the story then holds the file's text, overset. With the whole story selected, a click on the Character panel's family box opens the
font menu, "dejavu serif" typed into its search and Return set the story in DejaVu Serif; Ctrl+Z
takes the font back and Ctrl+Shift+Z sets it again. The program's slowest frame of each action (ui.inspect's perf.slowestMs, from a reset right before its
last key until the page and the highlight are drawn) is printed, which bench/story_action_frames.py
reads on the optimised program, and held under --aim MS when given. Without --aim nothing is timed:
on two loaded cores the sanitizers' build took 77 ms for a font change whose work had left the frame,
so a bound there tells the machine's load, not the program's.
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
AIM = float(sys.argv[sys.argv.index("--aim") + 1]) if "--aim" in sys.argv else None
check = control_client.check
wait_for = control_client.wait_for
key = control_client.key
type_text = control_client.type_text

# Window points of a 1440 by 900 window: the Character panel's family box (character_window_test.py).
FAMILY_BOX = (1440 - 310 + 8 + 100, 110)
# 45 paragraphs of 60 words each, some 31,000 characters: more than the two frames hold.
TEXT = "\n".join(" ".join(f"word{(p * 37 + k) % 101} text" if k % 9 else "Paragraph" for k in range(60))
                 for p in range(45))


def perf(c):
    return (c("ui.inspect").get("result") or {}).get("perf") or {}


def story(c, sid):
    return c.run("story.get", story=sid) or {}


def slowest_of(c, what):
    """The slowest frame since the reset, printed, and held under the aim when one is given."""
    control_client.page_drawn(c)
    ms = perf(c).get("slowestMs")
    check(isinstance(ms, (int, float)), f"{what}: the slowest frame reported: {perf(c)}")
    if not isinstance(ms, (int, float)):
        return
    if AIM is None:
        print(f"slowest frame of {what}: {ms:.1f} ms", file=sys.stderr)
        return
    print(f"slowest frame of {what}: {ms:.1f} ms (aim {AIM:.0f} ms)", file=sys.stderr)
    check(ms < AIM, f"{what}: the slowest frame {ms:.1f} ms under {AIM:.0f} ms")


def reset_slowest(c):
    r = c("ui.inspect", resetSlowest=True)
    check(r.get("ok"), f"ui.inspect resetting the slowest frame: {r}")


def scenario(c):
    rect, _, _ = control_client.letter_page(c, "Story")
    if not rect:
        return 1
    path = os.path.join(os.path.dirname(OUT.rstrip("/")) or ".", os.path.basename(OUT.rstrip("/")) + "-long.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(TEXT)
    first = (c.run("frame.create", rect=[72, 72, 300, 720], content="text", text="") or {}).get("id")
    sid = (c.run("text.thread", **{"from": first}, rect=[320, 72, 540, 720]) or {}).get("story")
    check(first is not None and sid is not None, "two threaded frames")
    if sid is None:
        return 1
    # The caret in the first frame, as after a click into it with the type tool: the file's text goes
    # in at the caret.
    c.run("text.select", story=sid, anchor=0, focus=0)
    control_client.after_control_input(c)

    key(c, "ctrl+d")
    picker = lambda: c("ui.inspect")["result"].get("pathPicker")  # noqa: E731
    if not wait_for("Place asks for a path", picker):
        return 1
    key(c, "ctrl+a")
    type_text(c, path)
    wait_for("the field shows the path", lambda: (picker() or {}).get("text") == path)
    control_client.page_drawn(c)
    reset_slowest(c)
    key(c, "Return")
    wait_for("the text placed into the frames", lambda: story(c, sid).get("length") == len(TEXT), seconds=30)
    slowest_of(c, "Place of the long text")
    placed = story(c, sid)
    check(placed.get("text") == TEXT and placed.get("overset") is not None,
          f"the story holds the file's text, overset: {placed.get('length')} {placed.get('overset')}")

    c.run("text.select", story=sid, anchor=0, focus=len(TEXT))
    attrs = lambda: (c.run("type.selectionAttrs") or {}).get("char", {})  # noqa: E731
    family = attrs().get("fontFamily")
    c.run("window.panel.activate", panel="character")
    control_client.page_drawn(c)
    w = control_client.XWindow(c)
    w.click(FAMILY_BOX)
    type_text(c, "dejavu serif")
    control_client.page_drawn(c)
    reset_slowest(c)
    key(c, "Return")
    wait_for("the story set in DejaVu Serif", lambda: attrs().get("fontFamily") == "DejaVu Serif")
    slowest_of(c, "a font chosen for the whole story")
    check(story(c, sid).get("text") == TEXT, "the font change keeps the text")

    # Its undo and redo, from the keyboard with the story still selected.
    check(family != "DejaVu Serif", f"the story's font before the change: {family}")
    for keys, what, want in (("ctrl+z", "the undo of the font change", family),
                             ("ctrl+shift+z", "the redo of the font change", "DejaVu Serif")):
        control_client.page_drawn(c)
        reset_slowest(c)
        key(c, keys)
        wait_for(f"{what} sets the story in {want}", lambda: attrs().get("fontFamily") == want)
        slowest_of(c, what)
        check(story(c, sid).get("text") == TEXT, f"{what} keeps the text")
    return 0


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, control_client.SNAPPING_OFF))
