#!/usr/bin/env python3
"""The style and document dialogs as a person meets them, in the real program under a virtual X server
(run inside xvfb-run) with openbox, driven by ui.click, ui.text and ui.menu.invoke over the control
channel.

Usage: style_options_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret in a paragraph of the style "Body", the menus' "Paragraph Style Options…" opens the
dialog on that style; "Basic Character Formats" is clicked in the section list, 18 typed into Size and
OK clicked: the paragraph's size is 18 (type.selectionAttrs). A new paragraph style with a left indent
of 12 is listed by document.inspect and gives a paragraph it is applied to that indent; a paragraph
style renamed onto an existing name and a character style renamed to "[x]" come back on General with
the message and the edits. The dialog is
held against reviewed pictures in English and Arabic. Document Setup from the menus with 3 pages,
confirmed, gives the document 3 pages.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window with the dialog centred: the section list's "Basic Character
# Formats", the Size field of that page and OK.
CHARS_SECTION = (456, 275)
SIZE = (687, 321)
OK = (1010, 660)
REST = (700, 820)


def dialog(c):
    return c("ui.inspect")["result"].get("dialog") or {}


def selection(c):
    return c.run("type.selectionAttrs") or {}


def pages(c):
    return (c.run("document.inspect") or {}).get("pageCount")


def scenario(c):
    c.run("file.new", title="Styles", width=612, height=792, pages=1, facingPages=False)
    c.run("style.paragraph.create", name="Body", chars={"size": 11})
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Styled paragraph", caret=True)
    c.run("style.paragraph.apply", name="Body")
    c.run("edit.selectAll")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    act(c, "Paragraph Style Options… from the menus", "ui.menu.invoke", command="style.paragraph.edit")
    wait_for("the dialog opens on the caret's style",
             lambda: dialog(c).get("id") == "paragraphStyleOptions"
             and dialog(c).get("fields", {}).get("name") == "Body")
    act(c, "Basic Character Formats is clicked", "ui.click", x=CHARS_SECTION[0], y=CHARS_SECTION[1])
    wait_for("the section changes", lambda: dialog(c).get("fields", {}).get("section") == "chars")
    act(c, "a click in Size selects its text", "ui.click", x=SIZE[0], y=SIZE[1])
    act(c, "18 is typed", "ui.text", text="18")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "paragraph-style-options")
    act(c, "OK", "ui.click", x=OK[0], y=OK[1])
    wait_for("the dialog closes", lambda: not dialog(c))
    wait_for("the paragraph of the style is 18 points",
             lambda: (selection(c).get("char") or {}).get("size") == 18)

    # A new style from the menus, its indent set through the control channel.
    act(c, "New Paragraph Style… from the menus", "ui.menu.invoke", command="style.paragraph.create")
    wait_for("it opens with the next free name",
             lambda: dialog(c).get("fields", {}).get("rename") == "Paragraph Style 1")
    act(c, "a left indent of 12", "ui.dialog.set", field="p.leftIndent", value=12)
    act(c, "confirmed", "ui.dialog.confirm")
    styles = (c.run("document.inspect") or {}).get("paragraphStyles") or []
    check("Paragraph Style 1" in styles, f"document.inspect lists the new style: {styles}")
    c.run("style.paragraph.apply", name="Paragraph Style 1")
    check((selection(c).get("para") or {}).get("leftIndent") == 12, f"its indent: {selection(c)}")

    # A paragraph style renamed onto a name that exists, and a character style renamed to "[x]",
    # come back on General with the engine's message and the edits.
    c.run("style.character.create", name="Emphasis")
    for kind, name, rename in (("paragraph", "Body", "Paragraph Style 1"), ("character", "Emphasis", "[x]")):
        act(c, f"the {kind} style's options", "ui.dialog.open", id=f"{kind}StyleOptions",
            fields={"name": name, "rename": rename, "section": "chars", "c.size": 9})
        c("ui.dialog.confirm")
        fields = dialog(c).get("fields", {})
        check(dialog(c).get("id") == f"{kind}StyleOptions" and fields.get("section") == "general"
              and fields.get("status") and fields.get("c.size") == 9 and fields.get("rename") == rename,
              f"the {kind} dialog comes back with the message and the edits: {dialog(c)}")
        act(c, "cancelled", "ui.dialog.cancel")

    # The same dialog in Arabic.
    c.run("app.language", lang="ar")
    act(c, "Paragraph Style Options… again", "ui.menu.invoke", command="style.paragraph.edit")
    wait_for("it opens", lambda: dialog(c).get("id") == "paragraphStyleOptions")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "paragraph-style-options-ar")
    act(c, "cancelled", "ui.dialog.cancel")
    c.run("app.language", lang="")

    # Document Setup from the menus, 3 pages.
    act(c, "Document Setup… from the menus", "ui.menu.invoke", command="layout.documentSetup")
    wait_for("Document Setup opens with the document's page count",
             lambda: dialog(c).get("id") == "documentSetup" and dialog(c).get("fields", {}).get("pages") == 1)
    act(c, "3 pages", "ui.dialog.set", field="pages", value="3")
    act(c, "confirmed", "ui.dialog.confirm")
    wait_for("the document has 3 pages", lambda: pages(c) == 3)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
