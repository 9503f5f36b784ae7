#!/usr/bin/env python3
"""Window test: the frames the window draws only in the box where they changed are the frames it
draws whole, through what a person does to it, in the real program under Xvfb with openbox.

Usage: part_drawn_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

The program runs with QUORVEL_PART_CHECK set: each frame drawn in part is drawn whole as well and the
two pictures compared byte for byte, the frames that differ logged with where. Debian's GPL-3 is placed
with autoflow into a new letter document; Document Setup is opened over it twice by clicks (the window
under it kept as a picture, kept again when the canvas under it changes); on its second page a click
through the X server puts the caret mid-line and a sentence and a Return are typed through the X
server at 12 keys a second (the caret's blink, each typed line's patch of the page image filled in bands); Escape leaves the text;
the pointer goes over the tool column and out of the window; the Edit menu is opened by a click on
its title and closed with Escape; the window is minimised and given back and then made smaller (frames drawn
whole among those drawn in part). The window left after them matches its reviewed picture, and the
program's log says frames were drawn in part and checked, that none differed from its whole, and that
the dialog's dim layer was drawn into the picture of the window under it and a frame closing the
dialog drawn in part over the window as it was before the dialog (so that those frames were among the
checked).
"""
import os
import re
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

TYPED = "Typed where a person types, "


story = control_client.caret_story


def minimised_and_back(c, w):
    """The window minimised and given back: its next frame is drawn whole."""
    w.xdotool("windowminimize", "--sync", w.wid)
    # The frames that have taken in the window's going: given back before, it would be drawn as it was.
    control_client.after_input(c)
    control_client.activate_window()
    control_client.page_drawn(c, 4)


def shows_what_it_drew(c, what):
    """The window as the X server holds it is the frame the program drew last (ui.screenshot, whose
    frame draws nothing new): a frame drawn in part is put on screen by its box, which holds only
    when the window showed the frame it was drawn over but for that box."""
    shot = os.path.join(OUT, "drawn.png")
    r = c("ui.screenshot", path=shot)
    if not r.get("ok"):
        check(False, f"{what}: ui.screenshot: {r}")
        return
    drawn = control_client.rgb_of(shot)
    shown = control_client.settled_on_screen(os.path.join(OUT, "shown.png"))
    apart = -1 if shown is None or len(shown) != len(drawn) else sum(
        1 for i in range(0, len(drawn), 3) if drawn[i:i + 3] != shown[i:i + 3])
    check(apart == 0, f"{what}: the window shows {apart} pixels other than its frame drew (-1: another size)")


def dialog(c, w):
    """Document Setup opened from the File menu by clicks, twice: the window under it dimmed, kept as
    one picture and copied while the pointer goes over the dialog's buttons; while it is open the
    canvas under it goes to another page and back (the picture kept again in the box that changed);
    Escape closes it, the first time with the window as it was before the dialog still kept, so that
    the closing frame is drawn over it where the menu and the page changed, the second time after the
    window was minimised and given back with the dialog open (a frame drawn whole with all of the
    picture copied, and a closing frame drawn whole)."""
    for turn in range(2):
        if not control_client.dialog_from_drawn_menu(c, w, "File", "Document Setup…", "documentSetup"):
            return
        control_client.after_input(c, 3)
        buttons = wait_for("the dialog's buttons", lambda: [
            b for b in control_client.widgets(c) if b.get("role") == "button" and (b.get("label") or "").strip() in ("OK", "Cancel")])
        for b in buttons or []:
            w.move(control_client.centre(b))
            control_client.after_input(c, 3)
        if turn == 0:
            for page in (1, 2):
                c.run("view.goToPage", page=page)
                control_client.page_drawn(c, 3)
                for b in buttons or []:
                    w.move(control_client.centre(b))
                    control_client.after_input(c, 3)
        if turn == 1:
            minimised_and_back(c, w)
        w.xdotool("key", "Escape")
        wait_for("Document Setup closed", lambda: not control_client.open_dialog(c).get("id"))
        if turn == 0:
            control_client.after_input(c, 3)
            shows_what_it_drew(c, "the dialog closed over the window before it")
            minimised_and_back(c, w)
        w.move((700, 960))
        control_client.after_input(c, 3)
    c.run("view.fitPage")
    control_client.after_control_input(c)


def scenario(c):
    rect, _, _ = control_client.letter_page(c, "Parts")
    if not rect:
        return 1
    text = control_client.license_file(OUT)
    c.run("file.place", path=text, autoflow=True, spread=0, x=72, y=72)
    c.run("view.goToPage", page=2)
    c.run("view.fitPage")
    control_client.after_control_input(c)
    w = control_client.XWindow(c)
    dialog(c, w)
    act(c, "the type tool", "ui.key", key="T")

    w.click((rect[0] + (rect[2] - rect[0]) * 0.45, rect[1] + (rect[3] - rect[1]) * 0.25))
    sel = wait_for("the caret in the license", lambda: story(c)[0] or None) or {}
    at = sel.get("focus")
    if not isinstance(at, int):
        check(False, f"a caret: {sel}")
        return 1
    _, before = story(c)
    control_client.page_drawn(c)
    w.xdotool("type", "--delay", "80", TYPED)
    w.xdotool("key", "Return")
    want = before["text"][:at] + TYPED + "\n" + before["text"][at:]
    wait_for("every key in the story", lambda: story(c)[1].get("text") == want)
    control_client.page_drawn(c)
    w.xdotool("key", "Escape")
    wait_for("the text left", lambda: not story(c)[0])

    # Over a button of the tool column, then out of the window.
    tools = wait_for("the tool column's buttons", lambda: [
        t for t in control_client.widgets(c) if t.get("role") == "button" and t["rect"][0] < 40 and t["rect"][1] > 100])
    if tools:
        w.move(control_client.centre(tools[len(tools) // 2]))
        control_client.after_input(c, 3)
    w.move((700, 960))
    control_client.after_input(c, 3)

    # The Edit menu opened by a click on its title and closed with Escape.
    edit = control_client.widget(c, "the Edit menu's title", "menuItem", "Edit")
    if edit:
        w.click(control_client.centre(edit))
        control_client.widget(c, "the Edit menu open", "menuItem", "Menus…")
        w.xdotool("key", "Escape")
        wait_for("the Edit menu closed", lambda: not any(m.get("label") == "Menus…" for m in control_client.widgets(c)))
        w.move((700, 960))
        control_client.after_input(c, 3)

    # Minimised and given back, then made smaller: frames drawn whole among those drawn in part.
    minimised_and_back(c, w)
    w.xdotool("windowsize", "--sync", w.wid, "1200", "800")
    control_client.page_drawn(c, 4)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "part-drawn")


def part_check_log():
    """The program's count of frames drawn in part and checked, and of those that differed, from its
    log; with every frame the check found apart."""
    try:
        with open(os.path.join(OUT, "quorvel.err"), encoding="utf-8", errors="replace") as f:
            log = f.read()
    except OSError:
        return None, None, []
    m = re.search(r"frames drawn in part checked against the whole: (\d+), differing: (\d+)", log)
    apart = [line for line in log.splitlines() if "differ from the frame drawn whole" in line]
    return (int(m.group(1)), int(m.group(2)), apart) if m else (None, None, apart)


def logged_count(pattern):
    """The number PATTERN's group reads from the program's log; None when the log does not say."""
    try:
        with open(os.path.join(OUT, "quorvel.err"), encoding="utf-8", errors="replace") as f:
            m = re.search(pattern, f.read())
    except OSError:
        return None
    return int(m.group(1)) if m else None


def closed_in_part():
    """How many frames closing a dialog were drawn in part over the window as it was before the dialog."""
    return logged_count(r"frames closing a dialog over the window before it: \d+, drawn in part: (\d+)")


def dimmed_in_picture():
    """How many frames drew the dialog's dim layer into the picture of the window under it."""
    return logged_count(r"the window under a dialog: \d+ frames copied, \d+ drawn, (\d+) of them dimmed in the picture")


if __name__ == "__main__":
    env = control_client.program_env(control_client.fresh_run(OUT, control_client.SNAPPING_OFF),
                                     QUORVEL_PART_CHECK="1")
    status = control_client.run_in_window(scenario, BIN, OUT, env=env)
    checked, differing, apart = part_check_log()
    check(checked is not None, "the program's log counts the frames drawn in part it checked")
    check((checked or 0) > 0, f"frames drawn in part and checked: {checked}")
    check(differing == 0 and not apart, f"frames drawn in part that differ from the frame drawn whole: "
                                        f"{differing}: {apart[:5]}")
    dimmed = dimmed_in_picture()
    check((dimmed or 0) > 0, f"frames that drew the dim layer into the picture of the window under the dialog: {dimmed}")
    closed = closed_in_part()
    check((closed or 0) > 0, f"frames closing a dialog drawn in part over the window before it: {closed}")
    sys.exit(1 if status or control_client.FAILURES else 0)
