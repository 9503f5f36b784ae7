#!/usr/bin/env python3
"""Keyboard shortcuts and the menus' control methods in the real program under a virtual X server (run
inside xvfb-run) with openbox managing its window: the keys are typed with xdotool on a German layout,
so they arrive as the window system delivers them.

Usage: menus_window_test.py QUORVEL OUTPUT_FOLDER

V and T change the current tool (QUORVEL_DEBUG_KEYS prints the tool key's line); Ctrl+S on a new
document asks for a place to save (a stand-in file chooser answers) and saves there; Ctrl and the key
labelled Z undo, the key in the place US keyboards have Z does not; a ui.json that holds queued web
addresses opens none of them; the nine menus, a menu command's form and the 127 interface commands
are listed over the control channel.

Then the in-window menu bar and the command palette as a new user meets them: Ctrl+Return opens the
palette, part of a style's name and Return apply the style; a click opens the Edit menu, where an
entry hidden over the control channel is missing until "Show All Menu Items"; the File, Edit and
Window menus in English, Japanese, Arabic and Ukrainian match reviewed pictures (compare -fuzz 2%);
in Arabic, whose bar is mirrored (Home at the right end, File next to it), the arrow keys move between
the open menus as the titles stand.

Usage with a third argument, the folder of reviewed pictures: MENUS_REVIEWED.
"""
import json
import os
import re
import subprocess
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
REVIEWED = sys.argv[3] if len(sys.argv) > 3 else None
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
inspect = control_client.inspect
after_input = control_client.after_input


def stand_ins(folder):
    """A file chooser that notes what it was asked and chooses OUT/saved.quorvel, and a browser opener
    that notes every address."""
    os.makedirs(folder)
    for name, body in (("zenity", f'printf "%s\\n" "$*" >> {OUT}/zenity.log\nprintf "%s\\n" {OUT}/saved.quorvel\n'),
                       ("xdg-open", f'printf "%s\\n" "$*" >> {OUT}/xdg-open.log\n')):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=False)


bar_titles = control_client.menu_bar_titles


def settled_titles(c, shot, tries=20, from_right=False):
    """The menu titles (bar_titles) once two window pictures in a row give the same: a language's
    glyphs may reach the font atlas frames after the switch, and the titles move when they do."""
    last = None
    control_client.language_taken(c)
    for _ in range(tries):
        c("ui.screenshot", path=shot)
        now = bar_titles(shot, from_right)
        if now == last:
            break
        last = now
        after_input(c)
    return now


def menu_bottom(shot, x):
    """The y of an open drop-down's lower edge in a column of the window's picture: scanning up from
    just above the status bar along the window's bottom, the first pixel that differs from the
    pasteboard there."""
    pgm = subprocess.run(["convert", shot, "-crop", f"1x900+{int(x)}+0", "+repage", "-colorspace", "gray",
                          "-compress", "none", "pgm:-"], capture_output=True, text=True).stdout.split()
    column = [int(v) for v in pgm[4:]]
    start = len(column) - 18
    ground = column[start]
    for y in range(start, 0, -1):
        if abs(column[y] - ground) > 6:
            return y
    return None


def click_in_window(wid, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(x)), str(int(y)),
                    *control_client.without_trailing_pause(["click", "1"])], check=False)


def matches_reviewed(c, name, crop="820x900+0+0"):
    """The window's top-left part (where the menus open) against the reviewed picture."""
    full = os.path.join(OUT, name + "-window.png")

    def take(shot):
        r = c("ui.screenshot", path=full)
        if not r.get("ok"):
            return str(r)
        # Cropped here when the picture is one the client reads (the program writes it so), in the form
        # of the reviewed pictures; else by ImageMagick.
        width, height, left, top = (int(v) for v in re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", crop).groups())
        if control_client.crop_png(full, shot, width, height, left, top):
            return ""
        cropped = subprocess.run(["convert", full, "-crop", crop, "+repage", shot], capture_output=True)
        return "" if cropped.returncode == 0 else "convert failed"
    return control_client.matches_reviewed(take, os.path.join(OUT, name + ".png"),
                                           os.path.join(REVIEWED or OUT, name + ".png"))


def menu_bar_and_palette(c, wid):
    """The in-window menu bar and the command palette, driven with real input."""
    c.run("file.new", title="Menus", width=400, height=300, pages=1)
    c.run("style.paragraph.create", name="Caption Huge", chars={"size": 48})
    made = c.run("frame.create", rect=[20, 20, 220, 200], content="text", text="one two three")
    c.run("text.placeCaret", frame=made["id"], point=[21, 21])
    story = lambda: c("document.inspect").get("result", {}).get("stories", [{}])[0]
    before = story().get("lines")
    # Ctrl+Return opens the palette; part of the style's name and Return apply it.
    c("ui.focus")
    key("ctrl+Return")
    wait_for("Ctrl+Return opens the palette", lambda: inspect(c).get("palette") == "")
    subprocess.run(["xdotool", "type", "--delay", "80", "caption hu"], check=False)
    wait_for("the search text", lambda: inspect(c).get("palette") == "caption hu")
    key("Return")
    wait_for("Return closes the palette", lambda: inspect(c).get("palette") is None)
    history = c.run("document.history") or {}
    check(history.get("undo", [])[-1:] == ["Apply Paragraph Style"], f"the style applied: {history}")
    check(story().get("lines", 0) > before, f"the text set at 48 points takes more lines: {story()}")
    # A range rather than the caret for the pictures: the caret blinks, a range stands still.
    c.run("text.select", story=story().get("id"), anchor=0, focus=3)

    # The Edit menu opened with a click, an entry hidden over the control channel, shown again by
    # "Show All Menu Items".
    shot = os.path.join(OUT, "bar.png")
    titles = settled_titles(c, shot)
    check(len(titles) == 9, f"nine menu titles: {titles}")
    if len(titles) != 9:
        return
    c.run("window.hideMenuItem", item="Edit/Copy")
    check(inspect(c).get("ui", {}).get("hiddenMenuItems") == ["Edit/Copy"], "the hidden entry")
    edit_x = (titles[1][0] + titles[1][1]) / 2
    click_in_window(wid, edit_x, 18)
    after_input(c, 3)
    matches_reviewed(c, "menu-edit-hidden")
    # "Show All Menu Items", the menu's last row, shows the hidden entries from the next frame on.
    c("ui.screenshot", path=shot)
    bottom = menu_bottom(shot, edit_x)
    check(bottom is not None and bottom > 300, f"the Edit menu's lower edge: {bottom}")
    if bottom:
        click_in_window(wid, edit_x, bottom - 11)
        wait_for("Show All Menu Items", lambda: inspect(c).get("ui", {}).get("showFullMenus") is True)
        after_input(c)
        matches_reviewed(c, "menu-edit-full")  # the menu stays open, Copy back in it
        key("Escape")
    c.run("window.hideMenuItem", item="Edit/Copy", hidden=False)
    check(inspect(c).get("ui", {}).get("showFullMenus") is False, "hiding an entry ends the full menus")

    for lang in ("", "ja", "ar", "uk"):
        c.run("app.language", lang=lang)
        titles = settled_titles(c, shot, from_right=lang == "ar")
        # The Arabic bar is mirrored: its menus open at the window's top right.
        size = subprocess.run(["identify", "-format", "%w", shot], capture_output=True, text=True).stdout.strip()
        crop = f"820x900+{int(size or 820) - 820}+0" if lang == "ar" else "820x900+0+0"
        check(len(titles) == 9, f"{lang or 'en'}: nine menu titles: {titles}")
        if len(titles) != 9:
            continue
        order = {"File": 0, "Edit": 1, "Window": 7}
        for menu, at in order.items():
            span = titles[8 - at] if lang == "ar" else titles[at]
            click_in_window(wid, (span[0] + span[1]) / 2, 18)
            after_input(c, 3)
            matches_reviewed(c, f"menu-{menu.lower()}-{lang or 'en'}", crop)
            key("Escape")
            after_input(c)
        if lang == "ar":
            # With File open (the rightmost title, next to Home at the bar's right end) the arrows go
            # by the titles as they stand: Left opens Edit, the next one to the left; Right brings File
            # back, and from there, round the row, the leftmost menu, Help, nearest the window title.
            span = titles[8]
            click_in_window(wid, (span[0] + span[1]) / 2, 18)
            after_input(c, 3)
            for arrow, at in (("Left", 7), ("Right", 8), ("Right", 0)):
                key(arrow)
                after_input(c, 3)

                def opened():
                    # The title drawn open, found by where it stands among the titles in the picture.
                    xs = [control_client.centre(w)[0] for w in control_client.widgets(c)
                          if w.get("role") == "menuItem" and w.get("selected") and w["rect"][1] < 30]
                    return xs if len(xs) == 1 and titles[at][0] <= xs[0] < titles[at][1] else None
                wait_for(f"{arrow} opens the menu at {titles[at]}", opened)
            key("Escape")
            after_input(c)
    c.run("app.language", lang="")

    # With the text frame selected rather than text in it, Table > Create Table… cannot act: the entry
    # is disabled, says why when the pointer rests on it, and a click on it opens nothing.
    c.run("selection.set", ids=[made["id"]])
    titles = settled_titles(c, shot)
    if len(titles) == 9:
        table_x = (titles[5][0] + titles[5][1]) / 2
        click_in_window(wid, table_x, 18)
        after_input(c, 3)
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(titles[5][0] + 30)), "42"], check=False)
        after_input(c, 3)
        matches_reviewed(c, "menu-table-disabled")
        subprocess.run(["xdotool", *control_client.without_trailing_pause(["click", "1"])], check=False)
        after_input(c, 3)
        check(inspect(c).get("dialog") is None, f"the disabled entry opened {inspect(c).get('dialog')}")
        key("Escape")
        after_input(c)


def items(c):
    return c("document.inspect").get("result", {}).get("spreads", [{}])[0].get("items", [])


def scenario(c):
    # The settings file's queued address is not opened, and the queue starts empty. An address
    # queued now (Help's website) opens in the frames after its request, after any the first
    # frames opened: once its line is written the log holds every address opened so far.
    check(inspect(c).get("ui", {}).get("pendingUrls") == [], "pendingUrls read back from ui.json")
    check(inspect(c).get("ui", {}).get("shortcuts") == {"view.zoomIn": ""}, "the overrides read back")
    website = (c.run("app.links") or {}).get("website")
    r = c("ui.menu.invoke", command="help.website")
    check(r.get("ok") and website, f"help.website: {r}")
    opened = os.path.join(OUT, "xdg-open.log")
    wait_for("Help's website opened", lambda: os.path.exists(opened) and open(opened).read().endswith(f"{website}\n"))
    lines = open(opened).read().splitlines() if os.path.exists(opened) else []
    check(lines == [website], f"an address from ui.json was opened: {lines}")

    c.run("file.new", title="Keys", width=400, height=300, pages=1)
    wid = control_client.activate_window()
    c("ui.focus")

    key("t")
    wait_for("T selects the type tool", lambda: inspect(c).get("tool") == "type")
    key("v")
    wait_for("V selects the selection tool", lambda: inspect(c).get("tool") == "selection")
    with open(os.path.join(OUT, "quorvel.err"), encoding="utf-8", errors="replace") as err:
        said = err.read()
    check("tool shortcut T (T, alt: false, ctrl: false, shift: false, mac_cmd: false, command: false) -> type\n"
          in said, "QUORVEL_DEBUG_KEYS: no line for T")
    check("-> selection\n" in said, "QUORVEL_DEBUG_KEYS: no line for V")

    # Ctrl+S on a document never saved asks where, then saves there.
    # The save runs on a worker: its file is in place a while before the window takes the save's
    # answer, which names the document after the file and marks it saved.
    key("ctrl+s")
    saved = os.path.join(OUT, "saved.quorvel")
    want = [{"dirty": False, "title": "saved.quorvel"}]
    wait_for("Ctrl+S saved the new document", lambda: inspect(c).get("documents") == want)
    docs = inspect(c).get("documents")
    check(docs == want, f"documents after Ctrl+S: {docs}")
    check(os.path.exists(saved), "Ctrl+S wrote no file")
    asked = open(os.path.join(OUT, "zenity.log")).read() if os.path.exists(os.path.join(OUT, "zenity.log")) else ""
    check("--save" in asked and "--filename=Keys.quorvel" in asked, f"the file chooser was asked: {asked!r}")

    # On the German layout the key labelled Z is where US keyboards have Y: Ctrl and it undo, Ctrl and
    # the key labelled Y (where US keyboards have Z) does not.
    c.run("frame.create", rect=[20, 20, 120, 120])
    check(len(items(c)) == 1, "a frame to undo")
    key("ctrl+y")
    after_input(c)  # the frames that took the key and ran what it stands for
    check(len(items(c)) == 1, "Ctrl and the key labelled Y undid")
    key("ctrl+z")
    wait_for("Ctrl and the key labelled Z undo", lambda: len(items(c)) == 0)

    # The menus, a menu command that opens its form, and the command list.
    r = c("ui.menu.list")
    menus = r.get("result") or []
    check([(m[0], len(m[1])) for m in menus] ==
          [("File", 32), ("Edit", 56), ("Layout", 23), ("Type", 124), ("Object", 117), ("Table", 33),
           ("View", 70), ("Window", 44), ("Help", 10)], f"ui.menu.list: {[m[0] for m in menus]}")
    r = c("ui.menu.invoke", command="layout.pages.insert")
    check(r.get("result") == {"dialog": "cmd:layout.pages.insert"}, f"ui.menu.invoke: {r}")
    form = inspect(c).get("dialog") or {}
    check(form.get("id") == "cmd:layout.pages.insert" and all(k.startswith("_") for k in form.get("fields", {})),
          f"the form is open, with nothing filled in but the window's bookkeeping: {form}")
    # A key press while a dialog is open is not a shortcut.
    key("t")
    after_input(c)
    check(inspect(c).get("tool") == "selection", "a key went to the tools under a dialog")
    r = c("engine.commands")
    rows = [row for row in r.get("result", []) if row.get("ui") is True]
    check(len(rows) == 127 and rows[0]["id"] == "app.newDocumentDialog" and all("menu" not in x for x in rows),
          f"engine.commands: {len(rows)} interface rows")
    check(r.get("result", [])[-127:] == rows, "the interface rows come last")
    key("Escape")
    wait_for("Escape closes the form", lambda: inspect(c).get("dialog") is None)
    if wid:
        menu_bar_and_palette(c, wid)


def main():
    config = control_client.fresh_run(OUT, json.dumps(
        {"pendingUrls": ["https://example.org/from-settings"], "shortcuts": {"view.zoomIn": ""}}))
    stand_ins(os.path.join(OUT, "bin"))
    subprocess.run(["setxkbmap", "de"], check=True)
    try:
        layout = subprocess.run(["setxkbmap", "-query"], capture_output=True, text=True).stdout
        check("layout:     de" in layout, f"the German layout: {layout!r}")
        env = control_client.program_env(config, os.path.join(OUT, "bin"), QUORVEL_DEBUG_KEYS="")
        return control_client.run_in_window(scenario, BIN, OUT, env=env)
    finally:
        subprocess.run(["setxkbmap", "us"], check=False)


if __name__ == "__main__":
    sys.exit(main())
