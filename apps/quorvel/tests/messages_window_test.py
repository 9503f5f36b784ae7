#!/usr/bin/env python3
"""What a person reads when a file cannot be opened or placed, in the real program under a virtual X
server (run inside xvfb-run) with openbox: Ctrl+O and Ctrl+D pressed through the X server, a stand-in
zenity the file dialog answering a damaged IDML package (its name with a decomposed accent) and a Word
file without its document part. The alerts name the file and say why in the interface language, the
reader's prefixes and its reason translated in turn, against reviewed pictures in Arabic (mirrored,
the file name in its own order) and in Deutsch; the control channel still reports the message as the
engine wrote it.

Usage: messages_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
after_input = control_client.after_input
wait_for = control_client.wait_for
dialog = control_client.open_dialog


def refused(c, win, keys, path, title, message, picture):
    """KEYS pressed through the X server with the file dialog answering PATH bring an alert titled
    TITLE for the file, carrying MESSAGE as the engine wrote it, drawn as the reviewed PICTURE; Enter
    closes it."""
    control_client.choose_path(OUT, path)
    win.xdotool("key", keys)
    after_input(c)
    came = wait_for(f"the alert of {picture}", lambda: dialog(c).get("id") == "alert")
    check(came, f"{picture}: an alert")
    if not came:
        return
    fields = dialog(c).get("fields") or {}
    check(fields.get("title") == title and fields.get("file") == os.path.basename(path),
          f"{picture}: the alert names the file: {fields}")
    check(fields.get("message") == message, f"{picture}: the message as the engine wrote it: {fields.get('message')!r}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, picture)
    win.xdotool("key", "Return")
    after_input(c)
    check(wait_for(f"{picture}: the alert closes", lambda: not dialog(c)), f"{picture}: Enter closes the alert")


def scenario(c):
    # The name is stored decomposed (an "e" and its accent, as macOS writes file names): the accent
    # stands on its letter in the alert's heading.
    idml = os.path.join(OUT, "Cafe\u0301 damaged.idml")
    with open(idml, "wb") as f:
        f.write(b"PK\x03\x04 not an archive")
    docx = os.path.join(OUT, "letter.docx")
    with zipfile.ZipFile(docx, "w") as z:
        z.writestr("word/styles.xml", "<w:styles/>")
    win = control_client.XWindow(c)
    win.move((600, 860))
    c.run("file.new")
    for lang in ("ar", "de"):
        c.run("app.language", lang=lang)
        after_input(c)
        refused(c, win, "ctrl+o", idml, "Can't Open the File",
                "not an IDML package: invalid Zip archive: no central directory found", f"messages-open-{lang}")
        refused(c, win, "ctrl+d", docx, "Can't Place the File",
                "invalid parameters for `file.place`: can't read the file: no word/document.xml (not a Word document)",
                f"messages-place-{lang}")


def main():
    config = control_client.fresh_run(OUT)
    env = control_client.program_env(config, path_first=control_client.repeating_zenity(OUT))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
