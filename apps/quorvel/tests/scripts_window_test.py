#!/usr/bin/env python3
"""Command scripts as a person keeps them in the Scripts panel, in the real program under a virtual X
server (run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel; a
stand-in zenity is the file dialog, answering the paths a test lines up.

Usage: scripts_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A new user's panel lists the two sample scripts, the first selected with its name and text in the
editors (against a reviewed picture, and in Japanese against another). A double click on "Two-column grid" runs it: the page gets its
four frames and the status says the one step was done. Load… takes a script file, which is listed
under its file's name and runs nothing until Run is clicked, which makes its frame (the panel and the
page held against the reviewed picture). A file that is not a script (a pipe, which would never end)
is refused with a status message. The loaded script is renamed in the name field; Ctrl+Z in another
script's name field then leaves both as they are. The scripts, with the new name, are in ui.json after
the program quits.
"""
import json
import os
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Scripts panel in the dock: the script rows, the row
# of buttons under them (one row lower for each script added) and a place on the pasteboard.
ROW_X = 1250
ROWS = (88, 114, 140)
BUTTONS_Y = (142, 168)
RUN, LOAD = 1155, 1226
REST = (700, 850)
NAME_FIELD = (1250, 193)  # with three scripts listed

ANSWERS = os.path.join(OUT, "answers")
CORNER = 'frame.create {"rect": [36, 700, 136, 756], "content": "graphic"}\n'


def stand_ins(folder):
    """A zenity that answers the first line of OUT/answers (taking it off), or is cancelled when there
    is none."""
    os.makedirs(folder)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nline=$(head -n 1 {ANSWERS} 2>/dev/null)\n[ -n "$line" ] || exit 1\n'
                f'sed -i 1d {ANSWERS}\nprintf "%s\\n" "$line"\n')
    os.chmod(path, 0o755)


def answer(path):
    with open(ANSWERS, "a") as f:
        f.write(path + "\n")


def status(c):
    return (c("ui.inspect").get("result") or {}).get("status")


def scenario(c):
    script = os.path.join(OUT, "corner.frame.qvscript")
    with open(script, "w") as f:
        f.write(CORNER)
    pipe = os.path.join(OUT, "pipe.qvscript")
    os.mkfifo(pipe)
    c.run("file.new", title="Scripts", width=612, height=792, pages=1, facingPages=False)
    c.run("window.panel.activate", panel="scripts")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "scripts")
    # In Japanese the editor's monospaced letters and digits stand at the kana's size, in rows that
    # hold them whole.
    c.run("app.language", lang="ja")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "scripts-ja")
    c.run("app.language", lang="")

    act(c, "the pointer goes to Two-column grid", "ui.move", x=ROW_X, y=ROWS[1])
    act(c, "Two-column grid is double-clicked", "ui.click", x=ROW_X, y=ROWS[1], count=2)
    wait_for("the grid's four frames made", lambda: len(control_client.top_items(c)) == 4)
    check(status(c) == "Two-column grid: 1 step(s) done", f"the run's status: {status(c)}")

    answer(pipe)
    click(c, "Load… of a pipe", (LOAD, BUTTONS_Y[0]), settle=True)
    wait_for("a pipe is refused", lambda: status(c) == "Scripts: not a regular file")

    answer(script)
    click(c, "Load…", (LOAD, BUTTONS_Y[0]), settle=True)
    control_client.after_input(c)
    check(len(control_client.top_items(c)) == 4, "loading a script runs nothing")
    click(c, "Run", (RUN, BUTTONS_Y[1]))
    wait_for("the loaded script's frame made", lambda: len(control_client.top_items(c)) == 5)
    check(status(c) == "corner.frame: 1 step(s) done", f"the run's status: {status(c)}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "scripts_run")

    control_client.type_over(c, "the name field", NAME_FIELD, "Corner frame")
    wait_for("the script renamed as it is typed",
             lambda: [s[0] for s in c("ui.inspect")["result"]["ui"].get("scripts", [])][-1:] == ["Corner frame"])

    # The renaming's undo belongs to the loaded script: Ctrl+Z in another script's name field
    # leaves that one as it was.
    click(c, "Two-column grid", (ROW_X, ROWS[1]))
    click(c, "the name field of Two-column grid", NAME_FIELD)
    act(c, "Ctrl+Z in the name field", "ui.key", key="Z", ctrl=True)
    control_client.after_input(c)
    names = [s[0] for s in c("ui.inspect")["result"]["ui"].get("scripts", [])]
    check(names == ["Number the pages", "Two-column grid", "Corner frame"], f"an undo kept to its script: {names}")
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])


def main():
    config = control_client.fresh_run(OUT)
    stand_ins(os.path.join(OUT, "bin"))
    env = control_client.program_env(config, path_first=os.path.join(OUT, "bin"))
    stopped = control_client.run_in_window(scenario, BIN, OUT, env=env)
    with open(os.path.join(config, "ui.json")) as f:
        saved = json.load(f).get("scripts")
    check([s[0] for s in saved or []] == ["Number the pages", "Two-column grid", "Corner frame"],
          f"ui.json keeps the scripts: {saved}")
    check(saved and saved[-1][1] == CORNER, f"with the loaded text: {saved}")
    return 1 if control_client.FAILURES or stopped else 0


if __name__ == "__main__":
    sys.exit(main())
