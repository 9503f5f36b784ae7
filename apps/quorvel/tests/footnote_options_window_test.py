#!/usr/bin/env python3
"""The Footnote Options dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.click, ui.key and ui.text over the control channel.

Usage: footnote_options_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Type › Document Footnote Options… opens the dialog on the document's options (the tab separator shown
as ^t). 3 is typed over Start at on the first page; the Layout page is chosen and 1p typed over the
minimum space before the first footnote. The Layout page with that typed is held against the reviewed
picture; OK sends both pages at once: numbering from 3, 12 points before the first footnote, the rule's
tint and the tab separator kept, in one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog

# Window points of a 1440 by 900 window: the Type menu's title and its "Document Footnote Options…"
# entry; in the dialog, centred, on the first page the Start at field and the Layout button, on the
# Layout page (shorter, so centred anew) the Minimum Space Before First Footnote field, a place beside
# the fields and OK; a place on the pasteboard to rest the pointer.
TYPE_MENU = (136, 18)
FOOTNOTE_OPTIONS = (180, 565)
START_AT = (657, 342)
LAYOUT_PAGE = (658, 264)
SPACE_BEFORE = (709, 332)
BLANK = (829, 380)
OK = (894, 640)
REST = (700, 850)


def type_over(c, what, at, text):
    """TEXT typed over the field at AT, without the Enter that would confirm the dialog."""
    control_client.type_over(c, what, at, text, enter=False)


def scenario(c):
    c.run("file.new", title="Notes", width=612, height=792, pages=1, facingPages=False)
    c.run("footnote.options", rule={"tint": 0.5})
    before = c.run("footnote.options") or {}
    steps = len(control_client.undo_labels(c))
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    opened = control_client.dialog_from_menu(c, "Type", TYPE_MENU, FOOTNOTE_OPTIONS, "Document Footnote Options…",
                                             "footnoteOptions")
    if opened:
        fields = dialog(c).get("fields", {})
        seen = {k: fields.get(k) for k in ("tab", "startAt", "separator", "rule.tint")}
        check(seen == {"tab": "numbering", "startAt": 1, "separator": "^t", "rule.tint": 0.5},
              f"the dialog opens on the document's options: {seen}")

    type_over(c, "Start at", START_AT, "3")
    control_client.move_and_click(c, "the Layout page", LAYOUT_PAGE)
    wait_for("the Layout page", lambda: dialog(c).get("fields", {}).get("tab") == "layout")
    type_over(c, "the minimum space before the first footnote", SPACE_BEFORE, "1p")
    fields = dialog(c).get("fields", {})
    check((fields.get("startAt"), fields.get("spaceBefore")) == ("3", "1p"), f"the typed fields: {fields}")
    # A click beside the fields ends the typing, so that no blinking caret is pictured.
    control_client.move_and_click(c, "the dialog beside its fields", BLANK)
    check(dialog(c).get("id") == "footnoteOptions", "a click inside the dialog keeps it open")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "footnote-options")

    control_client.move_and_click(c, "OK", OK)
    after = wait_for("OK numbers the footnotes from 3",
                     lambda: (lambda o: o if o.get("startAt") == 3 else None)(c.run("footnote.options") or {}))
    check(not dialog(c), "the dialog closes after OK")
    if after:
        check(after.get("spaceBefore") == 12, f"12 points before the first footnote: {after.get('spaceBefore')}")
        check(after.get("separator") == "\t", f"the tab separator kept: {after.get('separator')!r}")
        check(after.get("rule") == before.get("rule"), f"the rule kept, tint and all: {after.get('rule')}")
        rest = {k: v for k, v in after.items() if k not in ("startAt", "spaceBefore")}
        was = {k: v for k, v in before.items() if k not in ("startAt", "spaceBefore")}
        check(rest == was, f"nothing else changed: {rest} against {was}")
    check(len(control_client.undo_labels(c)) == steps + 1, f"one undo step: {control_client.undo_labels(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
