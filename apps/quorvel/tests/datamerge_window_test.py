#!/usr/bin/env python3
"""A data merge as a person sets it up in the Data Merge panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel; a
stand-in zenity is the file dialog, answering the paths a test lines up.

Usage: datamerge_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A cancelled Select Data Source… links nothing and says how else to pass one; a CSV file chosen in the
dialog becomes the source, its fields listed with a glyph of their kind (the panel held against the
reviewed picture). Insert field puts the field's marker at the caret, one undo step; Preview shows
the first record in the layout and Next the second (against the reviewed picture), Last the third;
picking One record in the records drop-down sets the option and ends the preview; Create Merged
Document… opens the merged document, a page per record of the one chosen; a workbook chosen in the
dialog there becomes its source with the fields of its first sheet.
"""
import os
import shutil
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Data Merge panel in the dock: Select Data Source…, the
# first field row's Insert field, the Preview check box, Next and Last of the navigation row, the
# records drop-down and its One record entry, Create Merged Document… (one row lower while the records
# field shows); a place on the pasteboard.
SELECT = (1184, 104)
INSERT_FIRST = (1223, 128)
PREVIEW = (1149, 196)
NEXT = (1331, 221)
LAST = (1364, 221)
RECORDS = (1234, 265)
ONE_RECORD = (1170, 316)
MERGE = (1196, 466)
REST = (700, 850)
WORKBOOK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "fuzz", "corpus", "xlsx_import",
                        "libreoffice_calc.xlsx")
CSV = "Name,City,#Code\nAda,Bern,A1\nBob,Chur,B2\nCy,Genf,C3\n"


def fields(c):
    r = c("engine.execute", command="data.fields", params={})
    return [(f.get("name"), f.get("kind"), f.get("uses")) for f in r.get("result") or []] if r.get("ok") else None


def status(c):
    return c("ui.inspect")["result"].get("status")


def scenario(c):
    csv = os.path.join(OUT, "people.csv")
    with open(csv, "w") as f:
        f.write(CSV)
    c.run("file.new", title="Letters", width=612, height=792, pages=1, facingPages=False)
    frame = (c.run("frame.create", rect=[72, 72, 400, 160], content="text", text="Dear ") or {}).get("id")
    story = (control_client.item_of(c, frame) or {}).get("story")
    c.run("window.panel.activate", panel="dataMerge")
    control_client.after_input(c)

    # The stand-in dialog has no answer yet: cancelled.
    click(c, "Select Data Source…", SELECT)
    wait_for("the hint in the status bar", lambda: status(c) == "Pass csv, rows, or bytes from the control channel.")
    check(fields(c) == [], f"no source linked: {fields(c)}")
    control_client.answer_dialog(OUT, csv)
    click(c, "Select Data Source…", SELECT)
    wait_for("the file linked", lambda: fields(c) == [("Name", "text", 0), ("City", "text", 0), ("Code", "qr", 0)])
    c.run("text.placeCaret", frame=frame, point=[200, 20])
    control_client.after_control_input(c)
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "datamerge")

    click(c, "the Name row's Insert field", INSERT_FIRST)
    wait_for("the marker at the caret", lambda: control_client.story_preview(c, story) == "Dear <<Name>>")
    check(fields(c)[0] == ("Name", "text", 1), f"the field is used once: {fields(c)}")
    check(control_client.undo_labels(c)[-1:] == ["Insert Field"], f"one undo step: {control_client.undo_labels(c)}")

    click(c, "Preview", PREVIEW)
    wait_for("the first record shown", lambda: control_client.story_preview(c, story) == "Dear Ada")
    click(c, "Next", NEXT)
    wait_for("the second record shown", lambda: control_client.story_preview(c, story) == "Dear Bob")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "datamerge_preview")
    click(c, "Last", LAST)
    wait_for("the last record shown", lambda: control_client.story_preview(c, story) == "Dear Cy")

    click(c, "the records drop-down", RECORDS)
    click(c, "One record", ONE_RECORD)
    wait_for("the preview ended", lambda: control_client.story_preview(c, story) == "Dear <<Name>>")
    options = c.run("data.options") or {}
    check(options.get("records") == "one" and options.get("one") == 1, f"one record merged: {options}")

    documents = len(c("ui.inspect")["result"].get("documents") or [])
    click(c, "Create Merged Document…", MERGE)
    wait_for("the merged document", lambda: len(c("ui.inspect")["result"].get("documents") or []) == documents + 1)
    titles = [d.get("title") for d in c("ui.inspect")["result"].get("documents") or []]
    check(titles[-1:] == ["Letters merged"], f"named after the template: {titles}")
    pages = sum(len(s.get("pages") or []) for s in (c.run("document.inspect") or {}).get("spreads") or [])
    check(pages == 1, f"a page for the one record: {pages}")

    # A workbook saved by LibreOffice Calc, picked in the dialog, is read as a source too.
    book = os.path.join(OUT, "people.xlsx")
    shutil.copyfile(WORKBOOK, book)
    control_client.answer_dialog(OUT, book)
    click(c, "Select Data Source…", SELECT)
    wait_for("the workbook linked", lambda: fields(c) == [("Name", "text", 0), ("Age", "text", 0), ("City", "text", 0)])


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.answering_zenity(OUT))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
