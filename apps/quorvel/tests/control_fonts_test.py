#!/usr/bin/env python3
"""Find/Replace Font's pair of commands through the control channel (run inside xvfb-run).

Usage: control_fonts_test.py QUORVEL OUTPUT_FOLDER

Makes a text frame whose words are set in a compiled-in face, in DejaVu Sans (found by the system font
scan, which fc-list confirms) and in a family no one has; "font.list" names the missing family first with no source, "font.replace"
swaps it for the compiled-in face, after which the list no longer holds it; undo brings it back.
"""
import subprocess
import sys

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
CHECKS = [0]


def check(cond, what):
    CHECKS[0] += 1
    control_client.check(cond, what)


def rows(c):
    """font.list's rows as (family, style, characters, missing, styleMissing, source)."""
    r = c.run("font.list")
    return [(x["family"], x["style"], x["characters"], x["missing"], x["styleMissing"], x["source"]) for x in r or []]


def scenario(c):
    listed = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout.splitlines()
    check("DejaVu Sans" in listed, "fontconfig does not list DejaVu Sans: run scripts/setup")

    check(c.run("file.new", width=300, height=200, pages=1, margins=0) is not None, "file.new")
    frame = (c.run("frame.create", rect=[20, 20, 280, 180], content="text", text="Hello brave new world") or {}).get("id")
    story = (c.run("story.get", frame=frame) or {}).get("id")
    c.run("text.select", story=story, anchor=0, focus=5)
    c.run("type.char", attrs={"fontFamily": "DejaVu Sans", "fontStyle": "Book"})
    c.run("text.select", story=story, anchor=6, focus=15)
    c.run("type.char", attrs={"fontFamily": "Made Up Sans"})

    # The system scan runs in the background: DejaVu Sans is listed as installed once it has come by.
    found = []

    def scanned():
        found[:] = rows(c)
        return ("DejaVu Sans", "Book", 5, False, False, "installed") in found
    control_client.wait_for("the system scan lists DejaVu Sans", scanned, seconds=60)
    check(found[:1] == [("Made Up Sans", "Regular", 9, True, False, None)], f"missing family first: {found}")
    check(("DejaVu Sans", "Book", 5, False, False, "installed") in found, f"DejaVu Sans installed: {found}")
    check(("Source Serif 4", "Regular", 7, False, False, "bundled") in found, f"compiled-in face: {found}")

    r = c.run("font.replace", family="made up sans", toFamily="Source Serif 4")
    check(r == {"changed": 1}, f"font.replace: {r}")
    after = rows(c)
    check(all(row[0] != "Made Up Sans" for row in after), f"the missing family stayed: {after}")
    check(("Source Serif 4", "Regular", 16, False, False, "bundled") in after, f"replaced characters: {after}")

    check(c.run("edit.undo") is not None, "undo")
    check(rows(c)[:1] == [("Made Up Sans", "Regular", 9, True, False, None)], "undo brings the family back")


def main():
    status = control_client.run_in_window(scenario, BIN, OUT)
    failed = len(control_client.FAILURES)
    print(f"{CHECKS[0] - failed} passed, {failed} failed")
    return status


if __name__ == "__main__":
    sys.exit(main())
