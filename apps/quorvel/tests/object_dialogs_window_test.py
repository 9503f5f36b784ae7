#!/usr/bin/env python3
"""Create Table, Frame Fitting Options and Generate QR Code as a person meets them, in the real program
under a virtual X server (run inside xvfb-run) with openbox, driven by ui.move, ui.click, ui.key and
ui.text over the control channel.

Usage: object_dialogs_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Table › Create Table… with the caret in a text frame opens the dialog on 4 body rows and 4 columns;
3 and 2 typed over them, OK makes a table of three rows and two columns at the caret in one undo step.
Object › Fitting › Frame Fitting Options… on a placed picture opens on its fitting; Fit Content
Proportionally chosen, the top-left reference point clicked and 6 typed over the top crop, OK fits the
picture so in one undo step. Object › Generate QR Code… with nothing selected opens on a web address;
Plain Text chosen keeps the typed text, and OK puts a new code near the page's top left corner. Then
with the picture selected, an address typed and OK: the engine refuses, and the dialog comes back with
the address and the error in the status bar. Each dialog, filled in, is held against its reviewed
picture.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
dialog = control_client.open_dialog
move_and_click = control_client.move_and_click

# Window points of a 1440 by 900 window. The menus: Table and its Create Table…; Object, its
# Generate QR Code… and Fitting, and Frame Fitting Options… at the end of that submenu.
TABLE_MENU = (202, 18)
CREATE_TABLE = (218, 38)
OBJECT_MENU = (168, 18)
QR_CODE = (192, 335)
FITTING = (167, 395)
FITTING_OPTIONS = (435, 473)
# Create Table, centred: the Body Rows and Columns fields, OK, a place beside the fields.
BODY_ROWS = (612, 438)
COLUMNS = (734, 438)
TABLE_OK = (894, 506)
TABLE_BLANK = (820, 445)
# Frame Fitting Options: the Fitting drop-down and its Fit Content Proportionally entry, the
# top-left reference point, the Top crop field, OK, a place beside the reference point.
FIT_FACE = (660, 405)
FIT_PROPORTIONALLY = (660, 458)
ALIGN_TOP_LEFT = (584, 427)
CROP_TOP = (603, 501)
FITTING_BLANK = (820, 440)
FITTING_OK = (894, 569)
# Generate QR Code: the Type drop-down and its Plain Text entry, the content field, OK.
QR_TYPE = (635, 414)
QR_PLAIN_TEXT = (600, 452)
QR_CONTENT = (690, 442)
QR_OK = (894, 510)
REST = (700, 850)


def type_over(c, what, at, text):
    """A click into the field at AT and TEXT typed over what it shows (Cmd+A first, two frames for its
    release); no Enter, which would confirm the dialog."""
    move_and_click(c, what, at)
    act(c, f"Cmd+A in {what}", "ui.key", key="A", ctrl=True)
    control_client.after_input(c)
    act(c, f"typing into {what}", "ui.text", text=text)


def from_menu(c, menu, entry, dialog_id, via=None):
    """MENU's title clicked, then (through the submenu item VIA when given) ENTRY; the open dialog once
    its id is DIALOG_ID."""
    move_and_click(c, "the menu", menu)
    if via:
        act(c, "the pointer goes to the submenu's item", "ui.move", x=via[0], y=via[1])
        act(c, "the pointer moves into the submenu", "ui.move", x=entry[0] - 60, y=via[1])
    move_and_click(c, "the menu entry", entry)
    return wait_for(f"the {dialog_id} dialog", lambda: dialog(c).get("id") == dialog_id and dialog(c)) or {}


def choose(c, what, face, entry):
    """An entry chosen from the drop-down whose face is at FACE."""
    move_and_click(c, f"the {what} drop-down", face, settle=True)
    move_and_click(c, what, entry, settle=True)


def picture_then_ok(c, name, ok, blank=None):
    """A click on BLANK inside the dialog (when given) ending the typing, so that no blinking caret is
    pictured; the pointer off the dialog, the window against its reviewed picture NAME, then OK."""
    if blank:
        move_and_click(c, "the dialog beside its fields", blank)
        check(dialog(c), "a click inside the dialog keeps it open")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, name)
    move_and_click(c, "OK", ok)
    wait_for(f"OK closes the {name} dialog", lambda: not dialog(c))


def create_table(c):
    frame = c.run("frame.create", rect=[72, 72, 540, 300], content="text") or {}
    c.run("text.placeCaret", frame=frame.get("id"), point=[100, 100])
    steps = len(control_client.undo_labels(c))
    fields = from_menu(c, TABLE_MENU, CREATE_TABLE, "insertTable").get("fields", {})
    check((fields.get("bodyRows"), fields.get("columns")) == (4, 4), f"4 body rows and 4 columns to start: {fields}")
    type_over(c, "Body Rows", BODY_ROWS, "3")
    type_over(c, "Columns", COLUMNS, "2")
    fields = dialog(c).get("fields", {})
    check((fields.get("bodyRows"), fields.get("columns")) == ("3", "2"), f"the typed counts: {fields}")
    picture_then_ok(c, "create-table", TABLE_OK, TABLE_BLANK)
    doc = c.run("document.inspect") or {}
    key = (((doc.get("selection") or {}).get("text") or {}).get("cell") or {}).get("table")
    report = c.run("table.get", table=key) or {} if key is not None else {}
    check((len(report.get("rows", [])), len(report.get("columns", []))) == (3, 2),
          f"a table of 3 rows and 2 columns at the caret: {report}")
    labels = control_client.undo_labels(c)
    check(len(labels) == steps + 1, f"one undo step for the table: {labels[steps:]}")


def fitting_options(c):
    photo = os.path.join(OUT, "photo.png")
    subprocess.run(["convert", "-size", "300x200", "gradient:orange-navy", photo], check=True)
    placed = c.run("file.place", path=photo, x=100, y=400) or {}
    c.run("selection.set", ids=[placed.get("id")])
    steps = len(control_client.undo_labels(c))
    fields = from_menu(c, OBJECT_MENU, FITTING_OPTIONS, "fittingOptions", via=FITTING).get("fields", {})
    check((fields.get("fitting"), fields.get("align")) == ("none", 4), f"the picture's own fitting: {fields}")
    choose(c, "Fit Content Proportionally", FIT_FACE, FIT_PROPORTIONALLY)
    move_and_click(c, "the top-left reference point", ALIGN_TOP_LEFT, settle=True)
    type_over(c, "the top crop", CROP_TOP, "6")
    fields = dialog(c).get("fields", {})
    seen = (fields.get("fitting"), fields.get("align"), fields.get("cropTop"))
    check(seen == ("fitProportionally", 0, "6"), f"the chosen fitting, point and crop: {seen}")
    picture_then_ok(c, "frame-fitting-options", FITTING_OK, FITTING_BLANK)
    # document.inspect does not show the fitting: it is read from the saved file.
    content = control_client.saved_item(c, os.path.join(OUT, "dialogs.quorvel"), placed.get("id")).get("content") or {}
    seen = (content.get("fitAlign"), content.get("crop"))
    check(seen == (0, [6, 0, 0, 0]), f"the top-left point and a 6 pt top crop stored: {seen}")
    labels = control_client.undo_labels(c)
    check(len(labels) == steps + 1, f"one undo step for the fitting: {labels[steps:]}")
    return placed.get("id")


def qr_code_refused(c, picture):
    """With the placed picture selected the engine refuses a code: OK brings the dialog back with the
    typed text and the error in the status bar, and nothing changes; Escape closes it."""
    c.run("selection.set", ids=[picture])
    before = set(control_client.top_items(c))
    steps = len(control_client.undo_labels(c))
    from_menu(c, OBJECT_MENU, QR_CODE, "qrCode")
    type_over(c, "the URL", QR_CONTENT, "https://vantrel.org")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    move_and_click(c, "OK", QR_OK, settle=True)
    fields = dialog(c).get("fields", {})
    check(dialog(c).get("id") == "qrCode" and fields.get("content") == "https://vantrel.org",
          f"the dialog back with the typed address: {dialog(c)}")
    control_client.after_input(c)
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "generate-qr-code-refused")
    check(set(control_client.top_items(c)) == before, "no code added")
    check(len(control_client.undo_labels(c)) == steps, "no undo step")
    act(c, "Escape closes the dialog", "ui.key", key="Escape")
    wait_for("Escape closes the refused dialog", lambda: not dialog(c))


def qr_code(c):
    c.run("selection.set", ids=[])
    before = set(control_client.top_items(c))
    fields = from_menu(c, OBJECT_MENU, QR_CODE, "qrCode").get("fields", {})
    check((fields.get("type"), fields.get("content")) == ("url", "https://"), f"a web address to start: {fields}")
    type_over(c, "the URL", QR_CONTENT, "Hello from Vantrel")
    choose(c, "Plain Text", QR_TYPE, QR_PLAIN_TEXT)
    fields = dialog(c).get("fields", {})
    check((fields.get("type"), fields.get("content")) == ("text", "Hello from Vantrel"),
          f"the text kept under Plain Text: {fields}")
    picture_then_ok(c, "generate-qr-code", QR_OK)
    made = [i for key, i in control_client.top_items(c).items() if key not in before]
    check(len(made) == 1, f"one new code: {made}")
    # The code's modules fill the middle of a 144 point square 36 points in from the page's corner.
    bounds = made[0].get("bounds") if made else None
    centre = bounds and [(bounds[0] + bounds[2]) / 2, (bounds[1] + bounds[3]) / 2]
    check(centre and all(abs(v - 108) < 1e-6 for v in centre), f"the new code near the page's top left: {bounds}")


def scenario(c):
    rect, _, _ = control_client.letter_page(c, "Dialogs")
    check(rect is not None, "the canvas shows")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    create_table(c)
    picture = fitting_options(c)
    qr_code(c)
    qr_code_refused(c, picture)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
