#!/usr/bin/env python3
"""The window in four of its languages in the real program under a virtual X server (run inside
xvfb-run) with openbox: for Deutsch, 日本語, العربية and Українська the start screen, the sample magazine
with the Properties panel, its Type menu opened with a click, and the New Document and Export PDF
dialogs against reviewed pictures (compare -fuzz 2%); in 简体中文 the start screen and the sample with its
Properties panel, whose titles and headings set their ideographs in the semibold face; in Deutsch the
Import Options of a file whose styles clash with the document's and in 日本語 Insert Table and
Find/Replace Font; the language is switched while the window runs, so every
picture also shows that a switch redraws every text. Last, the Paragraph panel with a text caret,
whose grid of labels and fields holds labels far longer than the English (the drop-cap counts): cut
with "…" where their row runs out, never pushing a field past the panel's edge; and in Italiano and
Українська the dock's strip of seven tabs, whose two style panels' names begin alike; in Italiano the
pointer on a tab whose name is cut shows the whole name beside it.

Usage: languages_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
after_input = control_client.after_input
LANGUAGES = ("de", "ja", "ar", "uk")
# Shown on the start screen and beside the sample only: the ideographs of their titles and headings in
# the semibold face, as heavy as the semibold Latin beside them ("加入 Vantrel 社区", "文档").
SEMIBOLD = ("zh",)
TYPE_MENU = 3  # File, Edit, Layout, Type, ...
# A placed file two of whose styles the document has too: the count, the names and the three ways of
# settling the clash are in the interface language.
IMPORTED = {"path": "/tmp/letter.docx", "styles": ["Body", "Heading 1", "Caption"],
            "conflicts": ["Body", "Caption"], "styleConflicts": "useExisting", "removeStyles": False, "map": {}}


bar_titles = control_client.menu_bar_titles


def shows(c, name):
    control_client.window_matches_reviewed(c, OUT, REVIEWED, name)


def scenario(c):
    win = control_client.XWindow(c)
    win.move((600, 860))
    for lang in LANGUAGES + SEMIBOLD:
        c.run("app.language", lang=lang)
        shows(c, f"lang-start-{lang}")
    c.run("file.newSample")
    for lang in LANGUAGES + SEMIBOLD:
        c.run("app.language", lang=lang)
        win.move((700, 860))
        shows(c, f"lang-sample-{lang}")
        if lang in SEMIBOLD:
            continue
        shot = os.path.join(OUT, f"titles-{lang}.png")
        c("ui.screenshot", path=shot)
        titles = bar_titles(shot, lang == "ar")
        check(len(titles) == 9, f"{lang}: nine menu titles: {titles}")
        if len(titles) == 9:
            span = titles[8 - TYPE_MENU] if lang == "ar" else titles[TYPE_MENU]
            win.click(((span[0] + span[1]) // 2, 18))
            after_input(c, 3)
            shows(c, f"lang-type-menu-{lang}")
            control_client.xdo("key", "Escape")
            after_input(c)
        win.move((700, 860))
        dialogs = [("newDocument", None), ("pdfExport", None)]
        if lang == "de":
            dialogs.append(("importOptions", IMPORTED))
        if lang == "ja":
            # A table's columns (列), not a text frame's; the font to put in place, not a text.
            dialogs += [("insertTable", None), ("findFont", None)]
        for dialog, fields in dialogs:
            r = c("ui.dialog.open", id=dialog, **({"fields": fields} if fields else {}))
            check(r.get("ok"), f"{lang}: ui.dialog.open {dialog}: {r}")
            after_input(c, 3)
            shows(c, f"lang-{dialog}-{lang}")
            c("ui.dialog.cancel")
            after_input(c)
    c.run("frame.create", rect=[100, 400, 400, 600], content="text", text="Text", caret=True)
    c.run("window.panel.activate", panel="paragraph")
    for lang in LANGUAGES:
        c.run("app.language", lang=lang)
        win.move((700, 860))
        shows(c, f"lang-paragraph-{lang}")
    # Seven tabs in the dock's strip: the two style panels' names, which begin with the same words in
    # Italian and Ukrainian, are cut to the words that tell them apart.
    c.run("window.panel.close", panel="paragraph")
    for panel in ("swatches", "stroke", "characterStyles", "paragraphStyles"):
        c.run("window.panel.activate", panel=panel)
    for lang in ("it", "uk"):
        c.run("app.language", lang=lang)
        win.move((700, 860))
        shows(c, f"lang-style-tabs-{lang}")
        if lang == "it":
            tab = control_client.widget(c, "the cut Paragraph Styles tab", "tab", "Stili di paragrafo")
            if tab:
                win.move(control_client.centre(tab))
                after_input(c, 3)
                shows(c, "lang-tab-hover-it")


sys.exit(control_client.run_in_window(scenario, BIN, OUT))
