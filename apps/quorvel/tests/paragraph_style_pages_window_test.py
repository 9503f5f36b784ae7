#!/usr/bin/env python3
"""The pages of Paragraph Style Options as a person meets them, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.click and ui.text over the control channel.

Usage: paragraph_style_pages_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret in a paragraph of the style "Body", the menus' "Paragraph Style Options…" opens the
dialog on that style. On Indents and Spacing 2p is typed into Left Indent; on Drop Caps and Nested
Styles "New Nested Style" adds a row (held against the reviewed picture); OK. The document still lists
"Body" (document.inspect), the last undo step is the style's edit (document.history), and the
paragraph of the style has the indent of 24 points and the nested style (type.selectionAttrs).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
FAILURES = control_client.FAILURES

# Window points of a 1440 by 900 window with the dialog centred: two entries of the section list, the
# Left Indent field, the button that adds a nested style, and OK.
INDENTS_SECTION = (450, 290)
NESTED_SECTION = (464, 349)
LEFT_INDENT = (703, 294)
NEW_NESTED_STYLE = (631, 444)
OK = (1010, 660)
REST = (700, 820)


def dialog(c):
    return c("ui.inspect")["result"].get("dialog") or {}


def fields(c):
    return dialog(c).get("fields", {})


def para(c):
    return (c.run("type.selectionAttrs") or {}).get("para") or {}


def scenario(c):
    c.run("file.new", title="Styles", width=612, height=792, pages=1, facingPages=False)
    c.run("style.character.create", name="Emphasis")
    c.run("style.paragraph.create", name="Body", chars={"size": 11})
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Styled paragraph", caret=True)
    c.run("style.paragraph.apply", name="Body")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    act(c, "Paragraph Style Options… from the menus", "ui.menu.invoke", command="style.paragraph.edit")
    wait_for("the dialog opens on the caret's style",
             lambda: dialog(c).get("id") == "paragraphStyleOptions" and fields(c).get("name") == "Body")

    act(c, "Indents and Spacing is clicked", "ui.click", x=INDENTS_SECTION[0], y=INDENTS_SECTION[1])
    wait_for("the section changes", lambda: fields(c).get("section") == "indents")
    act(c, "a click in Left Indent selects its text", "ui.click", x=LEFT_INDENT[0], y=LEFT_INDENT[1])
    act(c, "2p is typed", "ui.text", text="2p")
    act(c, "Drop Caps and Nested Styles is clicked", "ui.click", x=NESTED_SECTION[0], y=NESTED_SECTION[1])
    wait_for("the section changes and the indent is kept in points",
             lambda: fields(c).get("section") == "nested" and fields(c).get("p.leftIndent") == 24)
    act(c, "New Nested Style", "ui.click", x=NEW_NESTED_STYLE[0], y=NEW_NESTED_STYLE[1])
    wait_for("a row applying the first style after [None]",
             lambda: fields(c).get("p.nestedStyles") == [
                 {"count": 1, "style": "Emphasis", "through": True, "until": {"kind": "words"}}])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "paragraph-style-pages")
    act(c, "OK", "ui.click", x=OK[0], y=OK[1])
    wait_for("the dialog closes", lambda: not dialog(c))

    styles = (c.run("document.inspect") or {}).get("paragraphStyles") or []
    check("Body" in styles, f"document.inspect still lists the style: {styles}")
    undo = (c.run("document.history") or {}).get("undo") or []
    check(undo and undo[-1] == "Paragraph Style Options…", f"the last undo step is the style's edit: {undo}")
    wait_for("the paragraph of the style is indented 24 points", lambda: para(c).get("leftIndent") == 24)
    nested = para(c).get("nestedStyles") or []
    check(len(nested) == 1 and nested[0].get("style") == "Emphasis", f"its nested style: {nested}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
