#!/usr/bin/env python3
"""The frames a person's place of a long Word file takes, in the real program under a virtual X
server with openbox. The file is the book of bench/textimport_bench.cpp (Debian's GPL-3 text, its
paragraphs repeated REPEATS times, a chapter heading every 40 paragraphs, bold and italic spans, a
footnote every 25 and a table every 120) written by LibreOffice from a flat Writer document.

Three rows, each the program's own frame time ("perf" of ui.inspect): the idle frame; the file placed
through the control channel, which parses it in the frame that runs the command, as a person's place
did before its parse moved to a worker; and the file placed through the menus (File › Place…, Ctrl+D,
a stand-in zenity answering the file), read and parsed on a worker: the slowest frame while the
worker parses (the line over the canvas naming the file), and the slowest of the whole place, the
frame that puts the parsed story in place included. Each place goes into a new document of its own.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' python3 bench/place_frames.py [build folder or binary]
[REPEATS] (default build/release, built with the release preset, and 60: a Word file of some 7,600
paragraphs and 0.8 MB)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import control_client  # noqa: E402

AIM_MS = 16.0
BOOK_TEXT = "/usr/share/common-licenses/GPL-3"


def book_paragraphs(raw):
    """The text's paragraphs: its lines joined, a blank line ending a paragraph."""
    out, para = [], []
    for line in raw.splitlines():
        line = line.strip()
        if not line:
            if para:
                out.append(" ".join(para))
            para = []
        else:
            para.append(line)
    if para:
        out.append(" ".join(para))
    return out


def book_fodt(paragraphs):
    s = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
         'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
         'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
         'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
         'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
         'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" '
         'office:mimetype="application/vnd.oasis.opendocument.text"><office:styles>'
         '<style:style style:name="Standard" style:family="paragraph"/>'
         '<style:style style:name="Body" style:family="paragraph" style:parent-style-name="Standard">'
         '<style:paragraph-properties fo:margin-bottom="4pt" fo:text-align="justify"/></style:style>'
         '<style:style style:name="Chapter" style:family="paragraph" style:parent-style-name="Standard">'
         '<style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>'
         '<style:style style:name="Em" style:family="text"><style:text-properties fo:font-style="italic"/>'
         '</style:style></office:styles><office:automatic-styles><style:style style:name="T1" '
         'style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>'
         '</office:automatic-styles><office:body><office:text>']
    for i, para in enumerate(paragraphs):
        if i % 40 == 0:
            s.append(f'<text:p text:style-name="Chapter">Chapter {i // 40 + 1}</text:p>')
        words = para.split(" ", 2)
        body = escape(para)
        if len(words) == 3:
            rest = escape(words[2])
            body = (escape(words[0]) + ' <text:span text:style-name="T1">' + escape(words[1]) +
                    '</text:span><text:span text:style-name="Em"> ' + rest[:5] + '</text:span>' + rest[5:])
        if i % 25 == 0:
            body += (f'<text:note text:note-class="footnote"><text:note-citation>{i // 25 + 1}</text:note-citation>'
                     f'<text:note-body><text:p>Note on paragraph {i}.</text:p></text:note-body></text:note>')
        s.append(f'<text:p text:style-name="Body">{body}</text:p>')
        if i % 120 == 119:
            s.append('<table:table><table:table-column table:number-columns-repeated="4"/>')
            for r in range(3):
                s.append("<table:table-row>" + "".join(
                    f"<table:table-cell><text:p>r{r}c{c}</text:p></table:table-cell>" for c in range(4)) +
                    "</table:table-row>")
            s.append("</table:table>")
    s.append("</office:text></office:body></office:document>")
    return "".join(s)


def book_docx(folder, repeats):
    """The book as a Word file in FOLDER, written by LibreOffice; None without it."""
    with open(BOOK_TEXT, encoding="utf-8") as f:
        once = book_paragraphs(f.read())
    with open(os.path.join(folder, "book.fodt"), "w", encoding="utf-8") as f:
        f.write(book_fodt(once * repeats))
    r = subprocess.run(["soffice", "--headless", "--convert-to", "docx", "--outdir", folder, "book.fodt"],
                       cwd=folder, env=dict(os.environ, HOME=folder), capture_output=True)
    path = os.path.join(folder, "book.docx")
    return path if r.returncode == 0 and os.path.exists(path) else None


def frame_ms(c):
    perf = control_client.inspect(c).get("perf") or {}
    return perf.get("frameMs"), perf.get("slowestMs")


def slowest_for(c, seconds):
    worst, end = 0.0, time.time() + seconds
    while time.time() < end:
        ms, _ = frame_ms(c)
        if isinstance(ms, (int, float)):
            worst = max(worst, ms)
        time.sleep(0.002)
    return worst


def main():
    binary = control_client.built_program(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if binary is None:
        return 1
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    work = tempfile.mkdtemp(prefix="place_frames.")
    path = book_docx(work, repeats)
    if path is None:
        print("no LibreOffice Writer (soffice) to write the Word file")
        return 1
    size_mb = os.path.getsize(path) / 1e6
    out = os.path.join(work, "run")
    config = control_client.fresh_run(out)
    env = control_client.program_env(config, path_first=control_client.repeating_zenity(out))
    wm = control_client.start_window_manager()
    app, c = control_client.start_client(binary, out, env)
    rows = []
    try:
        win = control_client.XWindow(c)
        c.run("file.new")
        control_client.shown_canvas(c)
        rows.append(("idle", slowest_for(c, 0.5)))

        # In the frame that runs the command, as every place was before.
        c("ui.inspect", resetSlowest=True)
        t0 = time.monotonic()
        c.run("file.place", path=path)
        took = time.monotonic() - t0
        slowest_for(c, 0.5)
        rows.append((f"control channel place ({took * 1000:.0f} ms to answer)", frame_ms(c)[1]))

        # Through the menus: parsed on a worker.
        c.run("file.new")
        control_client.shown_canvas(c)
        slowest_for(c, 0.3)
        control_client.choose_path(out, path)
        c("ui.inspect", resetSlowest=True)
        t0 = time.monotonic()
        win.xdotool("key", "ctrl+d")
        control_client.wait_for("the place to start",
                                lambda: control_client.inspect(c).get("exports") == ["book.docx"], seconds=10)
        during, frames = 0.0, 0
        while control_client.inspect(c).get("exports") == ["book.docx"]:
            ms, _ = frame_ms(c)
            if isinstance(ms, (int, float)):
                during, frames = max(during, ms), frames + 1
            time.sleep(0.002)
        parsed = time.monotonic() - t0
        slowest_for(c, 0.5)
        rows.append((f"menus: while the worker parses ({parsed * 1000:.0f} ms, {frames} readings)", during))
        rows.append(("menus: the whole place, its story put in place", frame_ms(c)[1]))
        stories = (c.run("document.inspect") or {}).get("stories") or []
        control_client.check(len(stories) == 1 and (stories[0].get("paragraphs") or 0) > 1000,
                             f"the menus' place brought the story: {[s.get('paragraphs') for s in stories]}")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
        shutil.rmtree(work, ignore_errors=True)
    print(f"a Word file of {size_mb:.2f} MB ({repeats} times GPL-3); the slowest frame (ms):")
    for name, ms in rows:
        print(f"  {name:<64} {ms:8.2f}")
    worst = rows[2][1]
    print(f"while parsing on the worker: {worst:.2f} ms against the aim of {AIM_MS:.0f} ms ({worst / AIM_MS:.2f} of it)")
    return 1 if control_client.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
