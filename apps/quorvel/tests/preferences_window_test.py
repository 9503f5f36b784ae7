#!/usr/bin/env python3
"""The Preferences dialog as a person meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven by ui.key and ui.click over the control channel.

Usage: preferences_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With a document open, Cmd+K opens Preferences on its General page, the document's sections listed.
Include Stroke Weight is unticked on General; on Units & Increments the horizontal ruler unit becomes
Millimeters (the dialog then held against the reviewed picture). Nothing changes before OK; OK stops
stroke weights scaling (the engine's preferences) and puts the document's rulers in millimeters in one
undo step; opened again and confirmed untouched, it changes nothing of the document. A control client
opens the dialog by its id with fields, and confirms (the settings it does not name kept) or cancels it.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog

# Window points of a 1440 by 900 window, the dialog centred: on the General page the Include Stroke
# Weight box; in the section list Units & Increments; on that page the Horizontal drop-down and, in its
# open list, Millimeters; the dialog's OK; a place beside the dialog to rest the pointer.
INCLUDE_STROKE = (581, 251)
UNITS_SECTION = (442, 305)
HORIZONTAL = (684, 254)
MILLIMETERS = (645, 336)
OK = (1015, 690)
REST = (1300, 850)


def scenario(c):
    c.run("file.new", title="Prefs", width=612, height=792, pages=1, facingPages=False)
    steps = len(control_client.undo_labels(c))
    c("ui.focus")
    act(c, "the pointer rests beside the canvas", "ui.move", x=REST[0], y=REST[1])

    act(c, "Cmd+K opens Preferences", "ui.key", key="K", ctrl=True)
    opened = wait_for("the Preferences dialog", lambda: dialog(c).get("id") == "preferences")
    if opened:
        fields = dialog(c).get("fields", {})
        seen = {k: fields.get(k) for k in ("section", "scaleStrokes", "horizontalUnits", "verticalUnits")}
        check(seen == {"section": "general", "scaleStrokes": True, "horizontalUnits": "picas",
                       "verticalUnits": "picas"}, f"the dialog opens on the settings: {seen}")

    control_client.move_and_click(c, "Include Stroke Weight", INCLUDE_STROKE)
    check(dialog(c).get("fields", {}).get("scaleStrokes") is False, "Include Stroke Weight unticked")
    control_client.move_and_click(c, "Units & Increments", UNITS_SECTION)
    check(dialog(c).get("fields", {}).get("section") == "units", "the Units & Increments page")
    control_client.move_and_click(c, "the Horizontal drop-down", HORIZONTAL)
    control_client.move_and_click(c, "Millimeters", MILLIMETERS)
    fields = dialog(c).get("fields", {})
    check((fields.get("horizontalUnits"), fields.get("scaleStrokes")) == ("millimeters", False),
          f"both edits kept: {fields.get('horizontalUnits')}, {fields.get('scaleStrokes')}")
    # Nothing is applied before OK.
    check((c.run("document.preferences") or {}).get("horizontalUnits") == "picas", "the rulers still in picas")
    check((c.run("prefs.set") or {}).get("scaleStrokes") is True, "stroke weights still scale")
    act(c, "the pointer rests beside the dialog", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "preferences")

    control_client.move_and_click(c, "OK", OK)
    wait_for("OK closes the dialog", lambda: not dialog(c))
    check((c.run("document.preferences") or {}).get("horizontalUnits") == "millimeters",
          "the rulers in millimeters")
    check((c.run("document.preferences") or {}).get("verticalUnits") == "picas", "the vertical rulers kept")
    check((c.run("prefs.set") or {}).get("scaleStrokes") is False, "stroke weights no longer scale")
    labels = control_client.undo_labels(c)
    check(len(labels) == steps + 1, f"one undo step: {labels[steps:]}")

    # Opened again and confirmed as it is, it leaves the millimetre document's lengths exact (the
    # pages show them rounded) and adds no undo step.
    before = c.run("document.preferences")
    act(c, "Cmd+K opens Preferences again", "ui.key", key="K", ctrl=True)
    wait_for("the Preferences dialog again", lambda: dialog(c).get("id") == "preferences")
    control_client.move_and_click(c, "OK", OK)
    wait_for("OK closes the dialog again", lambda: not dialog(c))
    after = c.run("document.preferences")
    check(after == before, f"an untouched OK changes no document setting: {before} -> {after}")
    labels = control_client.undo_labels(c)
    check(len(labels) == steps + 1, f"and adds no undo step: {labels[steps:]}")

    # A control client opens the dialog with fields of its own and confirms or cancels it; what its
    # fields do not name keeps its value.
    engine = c.run("prefs.set") or {}
    fields = {"typographersQuotes": True, "scaleStrokes": False, "displayQuality": "typical", "uiScale": 100}
    check(c("ui.dialog.open", id="preferences", fields=fields).get("ok"), "a client opens Preferences")
    check(c("ui.dialog.confirm").get("ok"), "a client confirms it")
    now = c.run("prefs.set") or {}
    check(now.get("typographersQuotes") is True, "typographer's quotes on")
    kept = {k: (engine.get(k), now.get(k)) for k in ("autocorrectList", "highlightSubstitutedFonts", "recoveryMinutes")}
    check(all(was == is_ and was is not None for was, is_ in kept.values()), f"the rest kept: {kept}")
    check(c("ui.dialog.open", id="preferences", fields=dict(fields, typographersQuotes=False)).get("ok"),
          "a client opens Preferences again")
    check(c("ui.dialog.cancel").get("ok") and not dialog(c), "a client cancels it")
    check((c.run("prefs.set") or {}).get("typographersQuotes") is True, "Cancel changes nothing")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
