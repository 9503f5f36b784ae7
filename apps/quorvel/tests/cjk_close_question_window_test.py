#!/usr/bin/env python3
"""The unsaved-changes question in Japanese and Chinese, as a person meets it, in the real program under
a virtual X server (run inside xvfb-run) with openbox: a word typed into a new document through the X
server, then Ctrl+W pressed through it. The question's text wraps as those languages break lines: the
file name stays whole and no line starts with "？", "」" or "。" (held against the reviewed pictures).

Usage: cjk_close_question_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for

REST = (700, 820)
# Each language with the document's title and the reviewed picture.
LANGUAGES = (("ja", "ja-doc.quorvel", "close-question-ja"), ("zh", "段落样式和字符样式的页面文档段落样式和字符样式的页面.quorvel", "close-question-zh"))


def language(c):
    return control_client.inspect(c).get("ui", {}).get("language")


def scenario(c):
    for lang, title, picture in LANGUAGES:
        c.run("app.language", lang=lang)
        wait_for(f"{lang}: the interface in its language", lambda: language(c) == lang)
        control_client.word_typed_in_new_document(c, title, [100, 100, 400, 300], "Hello")
        control_client.act(c, f"{lang}: the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
        control_client.key(c, "ctrl+w")
        wait_for(f"{lang}: the question opens about {title}",
                 lambda: (lambda d: d.get("id") == "closeDocument"
                          and d.get("fields", {}).get("title") == title)(control_client.open_dialog(c)))
        control_client.window_matches_reviewed(c, OUT, REVIEWED, picture)
        control_client.key(c, "Escape")
        wait_for(f"{lang}: Escape closes the question", lambda: not control_client.open_dialog(c))
        c.run("file.close")
    c.run("app.language", lang="")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
