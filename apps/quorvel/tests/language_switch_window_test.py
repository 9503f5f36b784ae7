#!/usr/bin/env python3
"""Switching the interface language while the window runs, English → 日本語 → 简体中文 → English, first
over the control channel (app.language) and then as a person does, through Edit ▸ Interface Language
clicked through the X server. The three languages' fonts make three atlases; each is visited once
first, after which a switch puts back the atlas last baked for the language. After every switch the
start screen is the reviewed picture of the new language (its texts drawn in its fonts, nothing of
the last language's left), and the program's slowest frame from the switch until it was drawn
(ui.inspect's perf.slowestMs) is printed; with --aim MS (an optimised build: bench/language_frames.py
times the same) each must be under MS.

Usage: language_switch_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER [--aim MS]
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
AIM = float(sys.argv[sys.argv.index("--aim") + 1]) if "--aim" in sys.argv else None
check = control_client.check
after_input = control_client.after_input
widget = control_client.widget
centre = control_client.centre

# The languages in the order switched to, each with its name as the language menu gives it.
ORDER = (("ja", "日本語"), ("zh", "简体中文"), ("", "English"))
# The Edit menu's title and its Interface Language entry in each of them.
EDIT = {"": "Edit", "ja": "編集", "zh": "编辑"}
LANGUAGE_ENTRY = {"": "Interface Language", "ja": "インターフェイスの言語", "zh": "界面语言"}
PICTURE = {"ja": "lang-start-ja", "zh": "lang-start-zh", "": "lang-start-en"}


def language(c):
    return control_client.inspect(c).get("ui", {}).get("language")


def slowest_since_reset(c):
    return (control_client.inspect(c).get("perf") or {}).get("slowestMs")


def through_the_channel(c, win, now, lang, name):
    c.run("app.language", lang=lang)
    control_client.language_taken(c)


def through_the_menu(c, win, now, lang, name):
    title = widget(c, f"{now or 'en'}: the Edit menu's title", "menuItem", EDIT[now])
    if title:
        win.click(centre(title))
    entry = widget(c, f"{now or 'en'}: Interface Language in the Edit menu", "menuItem", LANGUAGE_ENTRY[now])
    if entry:
        win.click(centre(entry))
    item = widget(c, f"{now or 'en'}: {name} in the language menu", "menuItem", name)
    if item:
        win.click(centre(item))
    control_client.wait_for(f"{now or 'en'}: the switch to {name}", lambda: language(c) == lang)


def scenario(c):
    win = control_client.XWindow(c)
    win.move((600, 860))
    # A first visit to each language reads or bakes its atlas.
    for lang, _ in ORDER:
        c.run("app.language", lang=lang)
        control_client.language_taken(c)
        after_input(c, 3)
    now = ""
    for how, switch in (("the control channel", through_the_channel), ("the menu", through_the_menu)):
        for lang, name in ORDER:
            r = c("ui.inspect", resetSlowest=True)
            check(r.get("ok"), f"ui.inspect resetting the slowest frame: {r}")
            switch(c, win, now, lang, name)
            win.move((600, 860))
            after_input(c, 3)
            ms = slowest_since_reset(c)
            check(language(c) == lang, f"{how}: switched to {name}: {language(c)!r}")
            print(f"{how}: {now or 'en'} to {lang or 'en'}: slowest frame {ms} ms" +
                  (f" (aim: under {AIM} ms)" if AIM else ""), file=sys.stderr)
            check(isinstance(ms, (int, float)), f"{how}: the slowest frame reported: {ms!r}")
            if AIM is not None and isinstance(ms, (int, float)):
                check(ms < AIM, f"{how}: {now or 'en'} to {lang or 'en'}: the slowest frame {ms} ms under {AIM} ms")
            control_client.window_matches_reviewed(c, OUT, REVIEWED, PICTURE[lang])
            now = lang


sys.exit(control_client.run_in_window(scenario, BIN, OUT))
