#!/usr/bin/env python3
"""The Find/Replace Font dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.click over the control channel.

Usage: find_font_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A text frame set in "Gone Sans" Bold, a font this machine does not have. Type › Find/Replace Font… lists
it, marked missing, in a summary of one font and one missing; a click chooses it, the family list
gives Source Serif 4 (compiled in) and the style list Bold. The dialog with those chosen is held
against the reviewed picture; OK replaces the font in the text in one undo step, and the document's
fonts are Source Serif 4 Bold alone, found.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
click = control_client.move_and_click

# Window points of a 1440 by 900 window: the Type menu's title and its "Find/Replace Font…" entry; in
# the dialog, centred, the missing font's row, the family drop-down and its "Source Serif 4" row (among
# the compiled-in families, listed first), the style drop-down and its "Bold" row, and OK; a place on
# the pasteboard to rest the pointer.
TYPE_MENU = (136, 18)
FIND_FONT = (165, 38)
MISSING_ROW = (565, 397)
FAMILY = (663, 455)
SOURCE_SERIF = (634, 725)
STYLE = (663, 482)
BOLD = (596, 549)
OK = (894, 537)
REST = (700, 850)


def scenario(c):
    c.run("file.new", title="Fonts", width=612, height=792, pages=1, facingPages=False)
    frame = (c.run("frame.create", rect=[72, 72, 540, 400], content="text",
                   text="Set in a font that is gone.") or {}).get("id")
    c.run("selection.set", ids=[frame])
    c.run("type.char", attrs={"fontFamily": "Gone Sans", "fontStyle": "Bold"})
    c.run("selection.set", ids=[])
    fonts = c.run("font.list") or []
    check([(f.get("family"), f.get("style"), f.get("missing")) for f in fonts] == [("Gone Sans", "Bold", True)],
          f"the text is set in a missing font: {fonts}")
    steps = len(control_client.undo_labels(c))
    c("ui.focus")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])

    control_client.dialog_from_menu(c, "Type", TYPE_MENU, FIND_FONT, "Find/Replace Font…", "findFont")

    click(c, "the missing font's row", MISSING_ROW)
    fields = dialog(c).get("fields", {})
    check((fields.get("family"), fields.get("style")) == ("Gone Sans", "Bold"), f"the font chosen: {fields}")
    click(c, "the family drop-down", FAMILY)
    click(c, "Source Serif 4 in the family list", SOURCE_SERIF)
    click(c, "the style drop-down", STYLE)
    click(c, "Bold in the style list", BOLD)
    fields = dialog(c).get("fields", {})
    check((fields.get("toFamily"), fields.get("toStyle")) == ("Source Serif 4", "Bold"),
          f"the replacement chosen: {fields}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "find-font")

    click(c, "OK", OK)
    replaced = wait_for("OK replaces the missing font",
                        lambda: [(f.get("family"), f.get("style"), f.get("missing"))
                                 for f in (c.run("font.list") or [])] == [("Source Serif 4", "Bold", False)])
    check(replaced, f"the document's fonts after OK: {c.run('font.list')}")
    check(not dialog(c), "the dialog closes after OK")
    check(len(control_client.undo_labels(c)) == steps + 1, f"one undo step: {control_client.undo_labels(c)}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
