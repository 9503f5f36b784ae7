#!/usr/bin/env python3
"""The dock's panel tabs in English, German, French, Japanese, Ukrainian and Arabic, in the real program
under a virtual X server (run inside xvfb-run) with openbox: with Paragraph Styles and Character Styles
opened beside Properties, Pages and Layers, five tabs share the strip as the dock fits them (the
narrow ones at their own width, the wide ones squeezed to one common width; where that would cut a
name, with less room beside each name, and in Japanese the style tabs going by what tells them apart),
side by side and within the dock, every name that fits its tab shown whole, and a tab whose name is
shortened shows it whole in a tooltip
while the pointer, moved through the X server, rests on it. Each language's window is held against its reviewed picture.

Usage: dock_tabs_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
after_input = control_client.after_input

# Each language with its five tabs' names from left to right and the tab the pointer rests on, counted
# from the left: a shortened one in Japanese, whose two style tabs go by "段落…" and "文字…", their
# shared "スタイル" left out; in the others every name is shown whole (in French with less room beside
# each) and the pointer rests on the last, which shows no tooltip. In Arabic the dock stands at the
# window's left and its strip reads from the right.
LANGUAGES = (
    ("", ("Properties", "Pages", "Layers", "Paragraph Styles", "Character Styles"), 4),
    ("de", ("Eigenschaften", "Seiten", "Ebenen", "Absatzformate", "Zeichenformate"), 4),
    ("fr", ("Propriétés", "Pages", "Calques", "Styles de paragraphe", "Styles de caractère"), 4),
    ("ja", ("プロパティ", "ページ", "レイヤー", "段落スタイル", "文字スタイル"), 3),
    ("uk", ("Властивості", "Сторінки", "Шари", "Стилі абзаців", "Стилі символів"), 4),
    ("ar", ("أنماط الأحرف", "أنماط الفقرات", "الطبقات", "الصفحات", "الخصائص"), 0),
)
REST = (700, 820)


def language(c):
    return control_client.inspect(c).get("ui", {}).get("language")


def strip_tabs(drawn):
    """The dock strip's five tabs, left to right, or None: the tabs of the window's top 120 pixels that
    are not the document's ("Tabs")."""
    tabs = sorted((w for w in drawn if w.get("role") == "tab" and w["rect"][1] < 120 and w.get("label") != "Tabs"),
                  key=lambda w: w["rect"][0])
    return tabs if len(tabs) == 5 else None


def scenario(c):
    win = control_client.XWindow(c)
    control_client.activate_window()
    c.run("file.new", title="Tabs", width=612, height=792, pages=1, facingPages=False)
    for panel in ("paragraphStyles", "characterStyles", "properties"):
        c.run("window.panel", panel=panel)
    for lang, names, rest_on in LANGUAGES:
        name = lang or "en"
        c.run("app.language", lang=lang)
        wait_for(f"{name}: the interface in its language", lambda: (language(c) or "") == lang)
        win.move(REST)
        after_input(c, 3)
        tabs = control_client.placed(c, f"{name}: five tabs in the strip", strip_tabs)
        if not tabs:
            continue
        if names is not None:
            check([t["label"] for t in tabs] == list(names), f"{name}: the tabs' names: {[t['label'] for t in tabs]}")
        rects = [t["rect"] for t in tabs]
        for a, b in zip(rects, rects[1:]):
            check(abs(a[0] + a[2] - b[0]) <= 1, f"{name}: the tabs stand side by side: {rects}")
        # Squeezed, a tab keeps at least 40 points; the cut ones share the widest width.
        check(all(r[2] >= 40 for r in rects), f"{name}: every tab 40 points wide or more: {rects}")
        win.move(control_client.centre(tabs[rest_on]))
        after_input(c, 3)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, f"dock-tabs-{name}")
    c.run("app.language", lang="")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
