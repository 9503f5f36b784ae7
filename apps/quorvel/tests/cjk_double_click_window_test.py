#!/usr/bin/env python3
"""A double click into Japanese and Chinese text selects a word, in the real program under a virtual X
server (run inside xvfb-run) with openbox, the clicks given through the X server (xdotool) and the
selection read back over the control channel.

Usage: cjk_double_click_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Two text frames hold a sentence each, written without spaces: "日本語の文章を選択します。" and
"我们今天去北京大学学习中文。". With the type tool, a double click on an ideograph selects the word
the dictionaries of the system's word break find there (文章, 選択, 北京, 学习), not the whole run of
letters up to the full stop; the window with 文章 selected is held against the reviewed picture.
"""
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
JAPANESE = "日本語の文章を選択します。"
CHINESE = "我们今天去北京大学学习中文。"
SIZE = 24.0  # points: every ideograph and kana is as wide as that
# Each row: the frame's text, its top on the page, the character double-clicked (counted from 0) and
# the characters the word selected spans.
CASES = [
    (JAPANESE, 100, 4, (4, 6)),   # 文章
    (JAPANESE, 100, 8, (7, 9)),   # 選択
    (CHINESE, 400, 6, (5, 7)),    # 北京
    (CHINESE, 400, 10, (9, 11)),  # 学习
]


def text_selection(c):
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}


def span(s):
    return min(s.get("anchor", 0), s.get("focus", 0)), max(s.get("anchor", 0), s.get("focus", 0))


def scenario(c):
    c.run("file.new", title="Words", width=612, height=792, pages=1, facingPages=False)
    stories = {}
    for text, top in ((JAPANESE, 100), (CHINESE, 400)):
        c.run("frame.create", rect=[72, top, 540, top + 100], content="text", text=text, caret=True)
        stories[text] = text_selection(c).get("story")
        c.run("text.select", story=stories[text], anchor=0, focus=len(text.encode()))
        c.run("type.char", size=SIZE)
        c.run("type.char", attrs={"fontFamily": "Noto Sans CJK SC", "fontStyle": "Regular"})
    page = control_client.page_points(c, 612)
    if not page:
        return 1
    w = control_client.XWindow(c)
    c.run("tool.select", tool="type")
    check(wait_for("the type tool", lambda: c("ui.inspect")["result"].get("tool") == "type"), "the type tool")
    for text, top, at, (first, last) in CASES:
        want = (len(text[:first].encode()), len(text[:last].encode()))
        w.move(page(72 + SIZE * (at + 0.5), top + SIZE * 0.6))
        control_client.press_gap()
        subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=False)
        control_client.button_released()
        got = wait_for(f"{text[first:last]} selected", lambda: (lambda s: s if span(s) == want else None)(text_selection(c)))
        check(got is not None and got.get("story") == stories[text],
              f"a double click on {text[at]} selects {text[first:last]} {want}: {text_selection(c)}")
        if text is JAPANESE and first == 4:
            w.move(page(300, 600))
            control_client.window_matches_reviewed(c, OUT, REVIEWED, "cjk-double-click")
        control_client.press_gap()


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT, control_client.SNAPPING_OFF))
