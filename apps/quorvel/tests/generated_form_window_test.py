#!/usr/bin/env python3
"""A form made from a command's arguments as a person meets it, in the real program under a virtual X
server (run inside xvfb-run) with openbox, every click and key given through the X server with xdotool.

Usage: generated_form_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A document of three pages in millimetres whose pages have three columns and margins of their own:
Layout › Margins and Columns… opens on the margins, columns and gutter of the page in view, each
length in millimetres (as ui.widgets reads the fields), the pages drop-down on all pages and Adjust Layout a check box; the form is held
against the reviewed picture. Four columns typed into it reach every page at OK, and the margins
nobody touched stay as they were, read back with document.inspect. In German the form's title and
captions read in German.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
widget = control_client.widget
centre = control_client.centre
REST = (700, 860)
MARGINS = {"top": 36, "bottom": 72, "inside": 18, "outside": 28.3465}


def pages_of(c):
    doc = c("document.inspect").get("result") or {}
    return [p for s in doc.get("spreads") or [] for p in s.get("pages") or []]


def scenario(c):
    c.run("file.new", title="Forms", width=612, height=792, pages=3, facingPages=False)
    c.run("document.preferences", horizontalUnits="millimeters")
    c.run("layout.marginsAndColumns", margins=MARGINS, columns=3, gutter=14.1732)
    win = control_client.XWindow(c)
    win.move(REST)
    control_client.widgets(c)
    control_client.dialog_from_drawn_menu(c, win, "Layout", "Margins and Columns…", "cmd:layout.marginsAndColumns")
    drawn = {w.get("label"): w.get("text") for w in control_client.widgets(c) if w.get("role") == "textField"}
    shown = {k: drawn.get(k) for k in ("columns", "gutter", "margins.top", "margins.bottom", "margins.inside",
                                       "margins.outside")}
    check(shown == {"columns": "3", "gutter": "5 mm", "margins.top": "12.7 mm", "margins.bottom": "25.4 mm",
                    "margins.inside": "6.35 mm", "margins.outside": "10 mm"},
          f"the form shows the page's values in millimetres: {shown}")
    check([k for k in dialog(c).get("fields", {}) if not k.startswith("_")] == [],
          f"showing the values writes none of them into the dialog: {dialog(c)}")
    widget(c, "the pages drop-down on all pages", "other", "All")
    labels = [w.get("label", "") for w in control_client.widgets(c)]
    check(not any(n in l for l in labels for n in ("|", "{", "[index]")), f"no argument notation: {labels}")
    win.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "margins-columns-form")

    columns = widget(c, "the Columns field", "textField", "columns")
    if columns:
        win.click(centre(columns))
        control_client.xdo("key", "ctrl+a")
        control_client.xdo("type", "--delay", "60", "4")
    wait_for("4 typed into Columns", lambda: dialog(c).get("fields", {}).get("columns") == "4")
    ok = widget(c, "the dialog's OK", "button", "  OK  ")
    if ok:
        win.click(centre(ok))
    wait_for("OK closes the form", lambda: not dialog(c))
    pages = wait_for("four columns on every page", lambda: (lambda p: p if p and all(
        x.get("columns") == 4 for x in p) else None)(pages_of(c)))
    for p in pages or []:
        got = p.get("margins") or {}
        check(all(abs(got.get(k, -1) - v) < 1e-6 for k, v in MARGINS.items()),
              f"page {p.get('name')} keeps its margins: {got}")

    # In German the form reads in German: its title as the menu entry has it, and its captions.
    c.run("app.language", lang="de")
    control_client.after_input(c, 3)
    check(c("ui.menu.invoke", command="layout.marginsAndColumns").get("ok"), "Margins and Columns opens")
    wait_for("the form in German", lambda: dialog(c).get("id") == "cmd:layout.marginsAndColumns")
    control_client.after_input(c, 3)
    labels = [w.get("label", "") for w in control_client.widgets(c) if w.get("role") == "label"]
    for german in ("R\u00e4nder und Spalten", "Layout anpassen", "Spalten", "Seiten"):
        check(german in labels, f"the form shows {german!r}: {labels}")
    win.move(REST)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "margins-columns-form-de")


def main():
    return control_client.run_in_window(scenario, BIN, OUT)


if __name__ == "__main__":
    sys.exit(main())
