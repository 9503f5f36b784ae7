#!/usr/bin/env python3
"""Exporting as a person does, in the real program under a virtual X server (run inside xvfb-run) with
openbox, driven over the control channel; a stand-in zenity is the save dialog.

Usage: export_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

ui.menu.invoke "app.exportPng" and "app.exportPdf" with a path write files that pngcheck, identify,
qpdf --check and pdfinfo accept, without asking where. An export into a read-only folder answers the
writer's message and leaves the old file as it was. "app.exportPdf" without arguments opens the Export
PDF dialog (held against the reviewed picture); its OK asks the save dialog for "{title}.pdf" and
writes the PDF there. In French the dialog's page range shows "toutes", the French for every page
(held against the reviewed picture), and the word typed back into it through the X server is taken as
every page: Return exports both pages where the save dialog chose.
"""
import os
import shutil
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

READ_ONLY = os.path.join(OUT, "read-only")


def lock(folder, on):
    """No file can be made or replaced in FOLDER while locked: the immutable flag for root, whom
    permissions do not stop, the permissions for everyone else."""
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i" if on else "-i", folder], check=False)
    else:
        os.chmod(folder, 0o555 if on else 0o755)


def stand_ins(folder):
    """A zenity that notes its arguments and chooses OUT/dialog.pdf."""
    os.makedirs(folder)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> {OUT}/zenity.log\nprintf "%s\\n" {OUT}/dialog.pdf\n')
    os.chmod(path, 0o755)


def tool(*args):
    r = subprocess.run(list(args), capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def menu(c, command, **params):
    return c("ui.menu.invoke", command=command, params=params)


def pdf_pages(path):
    code, out = tool("pdfinfo", path)
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return None


def scenario(c):
    c.run("file.new", title="Exported", width=612, height=792, pages=2, facingPages=False)
    c.run("frame.create", rect=[72, 72, 540, 300], content="text", text="A page to export", caret=False)

    png = os.path.join(OUT, "page.png")
    r = menu(c, "app.exportPng", path=png, page=1, scale=1.5)
    check(r.get("ok") and r["result"] == {"path": png, "width": 918, "height": 1188}, f"app.exportPng: {r}")
    code, out = tool("pngcheck", png)
    check(code == 0, f"pngcheck: {out}")
    code, out = tool("identify", "-format", "%wx%h", png)
    check(out == "918x1188", f"identify: {out}")

    pdf = os.path.join(OUT, "document.pdf")
    r = menu(c, "app.exportPdf", path=pdf)
    check(r.get("ok") and r["result"].get("pages") == 2, f"app.exportPdf: {r}")
    code, out = tool("qpdf", "--check", pdf)
    check(code == 0, f"qpdf --check: {out}")
    check(pdf_pages(pdf) == 2, "pdfinfo counts 2 pages")
    check(not os.path.exists(os.path.join(OUT, "zenity.log")), "a given path asks no save dialog")

    # A folder nothing can be written into: the writer's message, the old file as it was.
    os.makedirs(READ_ONLY)
    old = os.path.join(READ_ONLY, "old.pdf")
    with open(old, "w") as f:
        f.write("old")
    lock(READ_ONLY, True)
    try:
        for command in ("app.exportPdf", "app.exportPng"):
            r = menu(c, command, path=old)
            check(not r.get("ok") and r.get("error"), f"{command} into a read-only folder: {r}")
            check(open(old).read() == "old", f"{command} left the old file")
    finally:
        lock(READ_ONLY, False)

    # The dialog, its picture, and OK through the save dialog.
    r = c("ui.menu.invoke", command="app.exportPdf")
    check(r.get("ok") and r["result"] == {"dialog": "pdfExport"}, f"app.exportPdf opens the dialog: {r}")
    control_client.act(c, "the pointer rests below the dialog", "ui.move", x=700, y=860)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "export-pdf")
    r = c("ui.dialog.set", field="preset", value="PDF/X-4")
    check(r.get("ok"), f"ui.dialog.set: {r}")
    r = c("ui.dialog.confirm")
    check(r.get("ok") and (r.get("result") or {}).get("path") == os.path.join(OUT, "dialog.pdf"),
          f"OK exports where the save dialog chose: {r}")
    asked = open(os.path.join(OUT, "zenity.log")).read() if os.path.exists(os.path.join(OUT, "zenity.log")) else ""
    check("--save" in asked and "--filename=Exported.pdf" in asked, f"the save dialog was asked: {asked!r}")
    code, out = tool("qpdf", "--check", os.path.join(OUT, "dialog.pdf"))
    check(code == 0, f"qpdf --check of the dialog's PDF: {out}")
    ui = c("ui.inspect")["result"]["ui"]
    check((ui.get("pdfExport") or {}).get("preset") == "PDF/X-4", f"the settings are remembered: {ui.get('pdfExport')}")

    # In French the page range reads "toutes", and typing it back means every page, as "all" does.
    c.run("app.language", lang="fr")
    os.remove(os.path.join(OUT, "dialog.pdf"))
    r = c("ui.menu.invoke", command="app.exportPdf")
    check(r.get("ok") and r["result"] == {"dialog": "pdfExport"}, f"app.exportPdf opens the dialog in French: {r}")
    control_client.act(c, "the pointer rests below the dialog", "ui.move", x=700, y=860)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "export-pdf-fr")
    field = control_client.widget(c, "the page range", "textField", "pages")
    if field:
        check(field.get("text") == "toutes", f"the page range shows the French word: {field}")
        # The field has the keyboard with its text chosen, which the click into it unchooses: Ctrl+A.
        win = control_client.XWindow(c)
        win.click(control_client.centre(field))
        win.xdotool("key", "ctrl+a")
        win.xdotool("type", "--delay", "60", "toutes")
        control_client.after_input(c)
        win.xdotool("key", "Return")
        wait_for("Return exports the typed word's pages", lambda: not c("ui.inspect")["result"].get("dialog")
                 and os.path.exists(os.path.join(OUT, "dialog.pdf")))
        check(pdf_pages(os.path.join(OUT, "dialog.pdf")) == 2, "the French word for every page exports both pages")
    c.run("app.language", lang="")


def main():
    if os.path.isdir(READ_ONLY):
        lock(READ_ONLY, False)
    config = control_client.fresh_run(OUT)
    stand_ins(os.path.join(OUT, "bin"))
    env = control_client.program_env(config, path_first=os.path.join(OUT, "bin"))
    return control_client.run_in_window(scenario, BIN, OUT, env=env)


if __name__ == "__main__":
    sys.exit(main())
