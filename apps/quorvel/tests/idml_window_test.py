#!/usr/bin/env python3
"""An IDML package opened in the real program under a virtual X server (run inside xvfb-run) with
openbox managing its window, driven over the control channel.

Usage: idml_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER PACKAGES_SCRIPT

Writes the hand-made packages of PACKAGES_SCRIPT; app.open of facing.idml opens it as a new, unsaved
document whose spreads and pages document.inspect lists as the package gives them (a single right
page, a facing pair, a left page; letter size; parent A-Parent), and the window shows the first as in the reviewed
picture (compare -fuzz 2%). A package without spreads is refused with the reader's text and opens
nothing. threaded.idml opens with its story running through three frames on two spreads and shows
its text (a second reviewed picture); "file.place" of its first page into it brings the two frames
of that page with their story.
"""
import os
import subprocess
import sys
import zipfile

import control_client

BIN, OUT, REVIEWED, PACKAGES = sys.argv[1:5]
FAILURES = control_client.FAILURES
check = control_client.check


def scenario(c, empty):
    r = c("app.open", path=empty)
    check(r.get("ok") is False and r.get("error") == "invalid IDML document: document has no spreads",
          f"app.open of a package without spreads: {r}")
    r = c("app.open", path=os.path.join(OUT, "facing.idml"))
    check(r.get("ok") and r["result"]["warnings"] == [], f"app.open: {r}")
    docs = c.run("document.list") or []
    check([(d.get("title"), d.get("dirty")) for d in docs] == [("facing", False)], f"document.list: {docs}")
    inspected = c("document.inspect").get("result") or {}
    spreads = inspected.get("spreads") or []
    pages = [[(p.get("bounds"), p.get("side"), p.get("parent")) for p in s.get("pages", [])] for s in spreads]
    letter, right = [0, 0, 612, 792], [612, 0, 1224, 792]
    check(pages == [[(letter, "right", "A-Parent")], [(letter, "left", "A-Parent"), (right, "right", "A-Parent")],
                   [(letter, "left", None)]],
          f"pages: {pages}")

    control_client.window_matches_reviewed(c, OUT, REVIEWED, "idml-open")

    threaded = os.path.join(OUT, "threaded.idml")
    r = c("app.open", path=threaded)
    check(r.get("ok") and r["result"]["warnings"] == [], f"app.open of threaded.idml: {r}")
    inspected = c("document.inspect").get("result") or {}
    stories = inspected.get("stories") or []
    check(len(stories) == 2, f"stories: {stories}")
    if len(stories) == 2:
        first = stories[0]
        check(len(first.get("frames") or []) == 3 and first.get("paragraphs") == 40
              and (first.get("lines") or 0) > 40 and str(first.get("preview", "")).startswith("lorem0 ipsum0"),
              f"the threaded story: {first}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "idml-text")

    before = len(stories)
    placed = c.run("file.place", path=threaded, layoutPage=1) or {}
    check(placed.get("items") == 2, f"file.place of the first page: {placed}")
    after = (c("document.inspect").get("result") or {}).get("stories") or []
    check(len(after) == before + 1, f"stories after placing: {len(after)}")


def main():
    config = control_client.fresh_run(OUT)
    subprocess.run([sys.executable, PACKAGES, OUT], check=True)
    empty = os.path.join(OUT, "empty.idml")
    with zipfile.ZipFile(empty, "w") as z:
        z.writestr("mimetype", "application/vnd.adobe.indesign-idml-package")
        z.writestr("designmap.xml", "<Document/>")
    return control_client.run_in_window(lambda c: scenario(c, empty), BIN, OUT, env=control_client.program_env(config))


if __name__ == "__main__":
    sys.exit(main())
