#!/usr/bin/env python3
"""The Character panel as a new user meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven through the control channel's input (ui.click, ui.text, ui.key).

Usage: character_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A text frame's text is selected and the Character panel shown in the dock. A click on its family box
opens the font menu; "inter" typed into its search (the menu held against its reviewed picture) and Enter set the text in Inter Regular, as
"type.selectionAttrs" then reports. The panel is held against the reviewed pictures in English and,
after the interface language is switched, in Arabic, where a click through the X server on the
mirrored Bold toggle sets the text bold.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the dock's panel body begins 8 points inside the dock, which
# is 310 wide at the window's right edge; the family box is the panel's first row under its heading.
BODY = 1440 - 310 + 8
FAMILY_BOX = (BODY + 100, 110)
REST = (700, 820)


def chars(c):
    return (c.run("type.selectionAttrs") or {}).get("char", {})


def scenario(c):
    c.run("file.new", title="Character", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Sample text", caret=True)
    c.run("edit.selectAll")
    c.run("window.panel.activate", panel="character")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "character-en")

    box = FAMILY_BOX
    control_client.act(c, "a click on the family box opens the font menu", "ui.click", x=box[0], y=box[1])
    control_client.act(c, "typing into the menu's search", "ui.text", text="inter")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "character-menu")
    control_client.act(c, "Enter chooses the first match", "ui.key", key="enter")
    wait_for("the selected text is set in Inter Regular",
             lambda: (lambda a: a.get("fontFamily") == "Inter" and a.get("fontStyle") == "Regular")(chars(c)))

    c.run("app.language", lang="ar")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "character-ar")

    # Mirrored, Bold leads the toggles from the panel's right edge; a click there through the X server
    # finds it.
    bold = control_client.widget(c, "the Bold toggle", "button", "B")
    family = control_client.widget(c, "the family box", "button", "font_family")
    if bold and family:
        check(bold["rect"][0] + bold["rect"][2] > family["rect"][0] + family["rect"][2] - 40,
              f"Bold stands at the panel's right edge: {bold['rect']} beside {family['rect']}")
        win = control_client.XWindow(c)
        win.click(control_client.centre(bold))
        wait_for("a click on the mirrored Bold sets the text bold", lambda: "Bold" in chars(c).get("fontStyle", ""))


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
