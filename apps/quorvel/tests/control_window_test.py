#!/usr/bin/env python3
"""The program driven through its control channel under a virtual X server (run inside xvfb-run).

Usage: control_window_test.py QUORVEL OUTPUT_FOLDER [unsaved REVIEWED_FOLDER]

Starts quorvel with --control 0 and a fresh configuration folder; edits two new documents with
engine.execute and reads them back with document.inspect; selects, moves, deletes and drags text with
the type tool's engine commands, checking story.get; sends it bad request lines and leaves before
an answer; compares ui.screenshot with ImageMagick's import of the window; checks ui.render's PNG with
identify; quits with app.quit (no question about the unsaved documents) and starts again: both documents
come back from recovery, and a document's units set with document.preferences come back from its file. Then: a file
dialog it starts (a stand-in named zenity on PATH) holds no socket as lsof sees them, and a link queued
in ui.json is not opened (no xdg-open starts); a file whose name has the bytes FF FE,
opened from the command line, is answered as U+FFFD; with QUORVEL_NO_PREFS set no settings file is read
or written.

With "unsaved": nothing typed is lost. An edit left alone in an idle window is in the recovery folder
after the interval, and a kill -9 then loses nothing; a stop signal writes the recovery entries at
once and asks, a second one quits with them kept; without a file dialog, "Save" of a new document asks
for the path in the window, and in the quit a path that cannot be written shows its error in the
question (its screenshot against the reviewed one) while a good one saves and lets the quit go on.
"""
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

import control_client
from control_client import recovery_entries, start_program

BIN, OUT = sys.argv[1], sys.argv[2]
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def start(name, args=(), env=None):
    return start_program(BIN, OUT, name, args, env)


class Client(control_client.Client):
    def __init__(self, port):
        super().__init__(port, check)


def raw_exchange(port, data):
    """Sends `data` on a connection of its own and gives what comes back up to the server's EOF."""
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    s.sendall(data)
    out = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        out += chunk
    s.close()
    return out


def err_line(text):
    return json.dumps({"error": text, "ok": False}, separators=(",", ":")).encode() + b"\n"


def socket_lines(pid):
    """lsof's lines for the sockets (internet, unix, netlink) the process holds."""
    r = subprocess.run(["lsof", "-n", "-P", "-p", str(pid)], capture_output=True, text=True)
    return [line for line in r.stdout.splitlines()[1:]
            if len(line.split()) > 4 and line.split()[4] in ("IPv4", "IPv6", "sock", "unix", "netlink")]


def wait_file(path, seconds=60):
    for _ in range(seconds * 20):
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return False


STUB = """#!/bin/sh
# Stands in for a program quorvel starts: says its process id and waits to be looked at.
name=$(basename "$0")
echo $$ >"$STUB_DIR/$name.pid.new" && mv "$STUB_DIR/$name.pid.new" "$STUB_DIR/$name.pid"
i=0
while [ ! -e "$STUB_DIR/$name.done" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
exit 1
"""


def children_hold_no_socket():
    """A file dialog asked for through the control channel holds neither the listening socket, the
    connection nor any other socket of the program. A link queued in ui.json is not opened at start."""
    stubs = os.path.join(OUT, "stubs")
    os.makedirs(stubs)
    for name in ("xdg-open", "zenity"):
        path = os.path.join(stubs, name)
        with open(path, "w") as f:
            f.write(STUB)
        os.chmod(path, 0o755)
    config = os.path.join(OUT, "children-config")
    os.makedirs(config)
    with open(os.path.join(config, "ui.json"), "w") as f:
        json.dump({"pendingUrls": ["https://example.invalid/"]}, f)
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config, STUB_DIR=stubs, PATH=stubs + ":" + os.environ["PATH"])
    app, port, err = start("children", env=env)
    c = Client(port)
    check(any("(LISTEN)" in line for line in socket_lines(app.pid)), "lsof shows the program's listening socket")
    check(not wait_file(os.path.join(stubs, "xdg-open.pid"), seconds=2), "a link queued in ui.json was opened")
    # The file dialog holds up the interface until it ends; its answer comes after.
    c.send("engine.execute", command="app.openDialog")
    check(wait_file(os.path.join(stubs, "zenity.pid")), "the file dialog was started")
    dialog = int(open(os.path.join(stubs, "zenity.pid")).read())
    check(socket_lines(dialog) == [], f"zenity child: {socket_lines(dialog)}")
    open(os.path.join(stubs, "zenity.done"), "w").close()
    r = c.answer("app.openDialog")
    check(r.get("ok") is True and r.get("result") is None, f"a cancelled file dialog answers null: {r}")
    # A document saved here comes back under a name that is not UTF-8.
    r = c("engine.execute", command="file.new", params={"title": "Bytes"})
    check(r.get("ok"), f"file.new: {r}")
    r = c("app.save", path=os.path.join(OUT, "plain.quorvel"))
    check(r.get("ok"), f"app.save: {r}")
    c("app.quit")
    app.wait(timeout=60)
    check(app.returncode == 0, f"children run: exit status {app.returncode}")


def document_preferences_survive_saving(c):
    """A document's ruler units set with document.preferences are saved with it and read back after it is
    opened again; prefs.set answers all 22 preferences."""
    r = c("engine.execute", command="file.new", params={"title": "Units"})
    check(r.get("ok"), f"file.new Units: {r}")
    r = c("engine.execute", command="document.preferences", params={"horizontalUnits": "millimeters"})
    check(r.get("ok") and r["result"]["horizontalUnits"] == "millimeters" and len(r["result"]) == 13,
          f"document.preferences: {r}")
    path = os.path.join(OUT, "units.quorvel")
    r = c("engine.execute", command="file.saveAs", params={"path": path})
    check(r.get("ok"), f"file.saveAs: {r}")
    r = c("engine.execute", command="file.close")
    check(r.get("ok"), f"file.close: {r}")
    r = c("engine.execute", command="file.open", params={"path": path})
    check(r.get("ok"), f"file.open: {r}")
    r = c("engine.execute", command="document.preferences", params={})
    check(r.get("ok") and r["result"]["horizontalUnits"] == "millimeters" and r["result"]["verticalUnits"] == "picas",
          f"read back: {r}")
    r = c("engine.execute", command="document.preferences", params={"pageWidth": 1})
    check(r == {"id": c.n, "ok": False, "error": "invalid parameters for `document.preferences`: unknown preference pageWidth"},
          f"refused: {r}")
    r = c("engine.execute", command="prefs.set", params={"favoriteFonts": ["Inter"]})
    check(r.get("ok") and len(r["result"]) == 22 and r["result"]["favoriteFonts"] == ["Inter"], f"prefs.set: {r}")


def names_and_no_prefs():
    """A path argument with the bytes FF FE opens and reads back with U+FFFD in its place; a missing one
    says so with U+FFFD. QUORVEL_NO_PREFS, set empty: ui.json is neither read nor written, nor prefs.json
    and gpu.json."""
    out = os.fsencode(OUT)
    named = out + b"/\xff\xfe.quorvel"
    os.rename(os.path.join(OUT, "plain.quorvel"), named)
    missing = out + b"/\xff\xfe-missing.quorvel"
    config = os.path.join(OUT, "noprefs-config")
    os.makedirs(config)
    ui_json = json.dumps({"uiScale": 2.0, "brightness": "Light"}, indent=2)
    with open(os.path.join(config, "ui.json"), "w") as f:
        f.write(ui_json)
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config, QUORVEL_NO_PREFS="")
    app, port, err = start("names", args=[named, missing], env=env)
    c = Client(port)
    r = c("engine.execute", command="document.list")
    check(r.get("ok") and [d["title"] for d in r["result"]] == ["\ufffd\ufffd.quorvel"], f"document.list: {r}")
    r = c("document.inspect")
    check(r.get("ok") and r["result"]["path"] == OUT + "/\ufffd\ufffd.quorvel", f"inspect path: {r.get('result', {}).get('path')}")
    r = c("ui.inspect")
    check(r.get("ok") and r["result"]["ui"]["uiScale"] == 1.0 and r["result"]["ui"]["brightness"] == "MediumDark",
          f"QUORVEL_NO_PREFS read ui.json: {r.get('result', {}).get('ui')}")
    c("app.quit")
    app.wait(timeout=60)
    check(app.returncode == 0, f"names run: exit status {app.returncode}")
    err.seek(0)
    said = err.read().decode("utf-8")  # strict: the messages are text
    check(f"quorvel: {OUT}/\ufffd\ufffd-missing.quorvel: " in said, f"no line for the missing path: {said!r}")
    check(open(os.path.join(config, "ui.json")).read() == ui_json, "QUORVEL_NO_PREFS wrote ui.json")
    for name in ("prefs.json", "gpu.json"):
        check(not os.path.exists(os.path.join(config, name)), f"QUORVEL_NO_PREFS wrote {name}")


def text_commands(c):
    """The type tool's engine commands over the channel, on the active document's frame: a click turns it
    into a text frame, then words, lines and paragraphs are selected at points, the caret moves (left in
    a right-to-left line goes to later text), a word is deleted, and selected text is dragged and the drag
    undone, each checked with story.get; then sentences, paragraphs and the story are selected, a
    paragraph centred, and the story turned vertical and given right-to-left columns."""
    def run(command, **params):
        r = c("engine.execute", command=command, params=params)
        check(r.get("ok"), f"{command} {params}: {r}")
        return r.get("result")

    r = c("document.inspect")
    frame = r["result"]["spreads"][0]["items"][0]["id"] if r.get("ok") else 0
    placed = run("text.placeCaret", frame=frame, point=[25, 25])
    story = placed["story"] if placed else 0
    text = "Hello brave new world\n\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"
    run("story.setText", story=story, text=text)
    got = run("story.get", story=story)
    check(got and got["text"] == text and got["lines"] == 2 and got["overset"] is None, f"story.get: {got}")
    # The first line is "Hello brave new world" near the frame's top-left corner (20, 20).
    check(run("text.selectAt", frame=frame, point=[22, 27], unit="word") == {"anchor": 0, "focus": 5, "story": story},
          "a word at a point")
    check(run("text.selectAt", frame=frame, point=[22, 27], unit="paragraph") == {"anchor": 0, "focus": 22, "story": story},
          "a paragraph with its return")
    r = c("engine.execute", command="text.selectAt", params={"frame": frame, "point": [22, 27], "unit": "sentence"})
    check(r.get("ok") is False and "unknown unit `sentence` (word, line, paragraph or story)" in r.get("error", ""),
          f"unit sentence: {r}")
    check(run("text.selectAt", frame=frame, point=[22, 27], unit="line") == {"anchor": 0, "focus": 21, "story": story},
          "a line")
    check(run("text.move", dir="right") == {"pos": 21}, "a range collapses to its end")
    check(run("text.move", dir="left", word=True) == {"pos": 16}, "a word back")
    run("text.select", story=story, anchor=11)
    run("text.delete", word=True)
    got = run("story.get", story=story)
    check(got and got["text"].startswith("Hello  new world\n"), f"a word deleted: {got}")
    # The Hebrew paragraph starts at byte 17: "left" in a right-to-left line goes to later text.
    run("text.select", story=story, anchor=17)
    check(run("text.move", dir="left") == {"pos": 19}, "left in a right-to-left line")
    # A press inside the selected "Hello" arms a drag; released at the first line's far end, the word
    # moves there as one undo step.
    run("text.select", story=story, anchor=0, focus=5)
    check(run("text.placeCaret", frame=frame, point=[24, 27]) == {"dragging": True, "story": story}, "a drag armed")
    check(run("text.release", frame=frame, point=[295, 27], moved=True) == {"at": 11, "moved": 5}, "the drop")
    got = run("story.get", story=story)
    check(got and got["text"].startswith("  new worldHello\n"), f"moved: {got}")
    run("edit.undo")
    got = run("story.get", story=story)
    check(got and got["text"].startswith("Hello  new world\n"), f"the drag undone: {got}")

    # Sentences, paragraphs and the story at a point; paragraph alignment read back as the selection's
    # attributes; the story turned vertical and back by undo, and its column direction.
    text = "Dr. Smith left. He came.\nSecond paragraph"
    run("story.setText", story=story, text=text)
    check(run("text.selectSentence", frame=frame, point=[22, 27]) == {"anchor": 0, "focus": 4, "story": story},
          "a sentence without an abbreviation rule")
    check(run("text.selectParagraph", frame=frame, point=[22, 27]) == {"anchor": 0, "focus": 24, "story": story},
          "a paragraph without its return")
    check(run("text.selectStory", frame=frame) == {"anchor": 0, "focus": len(text), "story": story}, "the story")
    run("text.select", story=story, anchor=2)
    run("type.alignCenter")
    attrs = run("type.selectionAttrs")
    check(attrs and attrs["para"]["align"] == "center", f"centred: {attrs}")
    r = c("engine.execute", command="type.align", params={"align": "middle"})
    check(r.get("ok") is False and "invalid parameters for `type.para`: align: unknown variant `middle`" in r.get("error", ""),
          f"an unknown alignment: {r}")
    check(run("type.storyDirection", vertical=True) == {"stories": 1}, "made vertical")
    check(run("story.get", story=story)["vertical"] is True, "the story is vertical")
    run("edit.undo")
    check(run("story.get", story=story)["vertical"] is False, "undone")
    run("story.setDirection", story=story, direction="rightToLeft")
    check(run("story.get", story=story)["direction"] == "rightToLeft", "right to left columns")


def edited(c, title):
    r = c("engine.execute", command="file.new", params={"title": title})
    check(r.get("ok"), f"file.new {title}: {r}")
    r = c("command", command="frame.create", params={"rect": [10, 10, 200, 100]})
    check(r.get("ok"), f"frame.create {title}: {r}")


def recovered(name, env, count):
    """Starts again and checks `count` unsaved documents came back; leaves through app.quit."""
    app, port, err = start(name, env=env)
    c = Client(port)
    r = c("engine.execute", command="document.list")
    check(r.get("ok") and [d["dirty"] for d in r["result"]] == [True] * count, f"{name}: {r}")
    c("app.quit")
    app.wait(timeout=60)


def asked(c):
    """The close-document question, once it shows (within 5 s); {} when it does not."""
    for _ in range(100):
        r = c("ui.inspect")
        dialog = r.get("result", {}).get("dialog") or {}
        if dialog.get("id") == "closeDocument":
            return dialog
        time.sleep(0.05)
    return {}


def killed(app):
    app.send_signal(signal.SIGKILL)
    app.wait(timeout=60)


def ended(app, what):
    """The program ends within 60 s with exit status 0 after `what`; killed if it does not."""
    try:
        app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        killed(app)
        check(False, f"{what} left the program running")
    check(app.returncode == 0, f"{what}: exit status {app.returncode}")


def idle_autosave():
    """An edit and then nothing: no request, no input. Past the interval (5 s with recoveryMinutes 0) the
    entry is in the recovery folder, and a kill -9 loses nothing."""
    config = os.path.join(OUT, "idle-config")
    os.makedirs(config)
    with open(os.path.join(config, "prefs.json"), "w") as f:
        json.dump({"recoveryMinutes": 0}, f)
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config)
    app, port, err = start("idle", env=env)
    c = Client(port)
    edited(c, "Idle")
    # Watched in the folder only (neither a request nor input reaches the program): the entry comes
    # some 5 s on, and 30 s covers a loaded machine.
    for _ in range(int(300 * control_client.TIME_SCALE)):
        if recovery_entries(config):
            break
        time.sleep(0.1)
    check(len(recovery_entries(config)) == 1, f"idle window: recovery entries {recovery_entries(config)}")
    killed(app)
    recovered("idle-again", env, 1)


def stop_signals():
    """SIGTERM over an unsaved document: its entry is written at once and the question is asked; a kill
    then loses nothing. A second SIGTERM while the question is open ends the run with the entry kept."""
    config = os.path.join(OUT, "signal-config")
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config)
    app, port, err = start("signal", env=env)
    c = Client(port)
    edited(c, "Signalled")
    check(recovery_entries(config) == [], "an entry before the signal (the interval is 30 s)")
    app.send_signal(signal.SIGTERM)
    for _ in range(100):
        if recovery_entries(config):
            break
        time.sleep(0.05)
    check(len(recovery_entries(config)) == 1, f"SIGTERM: recovery entries {recovery_entries(config)}")
    check(asked(c), "no question after SIGTERM")
    killed(app)
    app, port, err = start("signal-twice", env=env)
    c = Client(port)
    r = c("ui.inspect")
    check(r.get("ok") and [d["dirty"] for d in r["result"]["documents"]] == [True], f"after the kill: {r}")
    app.send_signal(signal.SIGTERM)
    check(asked(c), "no question after the second run's SIGTERM")
    app.send_signal(signal.SIGTERM)
    ended(app, "a second SIGTERM")
    recovered("signal-again", env, 1)


def shot_matches(c, name, reviewed):
    """ui.screenshot against the reviewed picture of that name, within 2 % of each pixel for at most 200
    pixels, retried for 30 s while the window settles."""
    want = os.path.join(reviewed, name + ".png")
    got = os.path.join(OUT, name + ".png")
    ae = "no screenshot"
    for _ in range(60):
        r = c("ui.screenshot", path=got)
        if r.get("ok") and os.path.exists(want):
            diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", got, want, "null:"],
                                  capture_output=True, text=True)
            ae = diff.stderr.strip()
            if ae.isdigit() and int(ae) <= 200:
                return
        time.sleep(0.5)
    check(False, f"{got} differs from the reviewed {want} (compare says {ae}): look at it and copy it there")


def typed_path(c, path):
    """Replaces the text of the focused path field, as a person does: select all, type, Enter."""
    r = c("ui.key", key="A", ctrl=True)
    check(r.get("ok"), f"select all: {r}")
    c("ui.screenshot")  # the key is let go (with Ctrl held the field takes no characters)
    r = c("ui.text", text=path)
    check(r.get("ok"), f"typing {path}: {r}")
    r = c("ui.key", key="Enter")
    check(r.get("ok"), f"Enter: {r}")
    c("ui.screenshot")  # the frames with the keys are drawn


def save_without_dialog(reviewed):
    """No zenity on PATH: "Save" of a new document asks for the path in the window and saves there. In
    the quit, Save on the question asks the same way; a folder that does not exist shows its error in the
    question, which stays; a good path saves and the quit ends the run."""
    bare = os.path.join(OUT, "bare-path")
    os.makedirs(bare)
    config = os.path.join(OUT, "save-config")
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config, PATH=bare)
    app, port, err = start("save", env=env)
    c = Client(port)
    r = c("ui.resize", width=1000, height=700)
    edited(c, "First")
    r = c("engine.execute", command="app.save")
    check(r.get("ok") and r.get("result") is None, f"app.save: {r}")
    first = os.path.join(OUT, "first.quorvel")
    typed_path(c, first)
    r = c("document.inspect")
    check(r.get("ok") and r["result"]["path"] == first and not r["result"]["dirty"], f"saved first: {r}")
    check(os.path.exists(first), "first.quorvel was not written")

    edited(c, "Second")
    r = c("engine.execute", command="app.quit")  # the menu's quit: it asks
    check(r.get("ok"), f"app.quit command: {r}")
    question = asked(c)
    check(question.get("fields", {}).get("title") == "Second", f"the quit's question: {question}")
    r = c("ui.key", key="Enter")  # Save
    check(r.get("ok"), f"Save: {r}")
    c("ui.screenshot")
    typed_path(c, "/no such folder/second.quorvel")
    r = c("ui.inspect")
    dialog = r.get("result", {}).get("dialog") or {}
    check(dialog.get("id") == "closeDocument" and "No such file or directory" in dialog.get("fields", {}).get("status", ""),
          f"the failed save's question: {r}")
    control_client.page_drawn(c)
    shot_matches(c, "save-failed", reviewed)
    second = os.path.join(OUT, "second.quorvel")
    typed_path(c, second)
    ended(app, "the quit after the save")
    check(os.path.exists(second), "second.quorvel was not written")
    check(recovery_entries(config) == [], f"entries left after saving both: {recovery_entries(config)}")


def unsaved_main(reviewed):
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    idle_autosave()
    stop_signals()
    save_without_dialog(reviewed)
    return 1 if FAILURES else 0


def main():
    if len(sys.argv) > 4 and sys.argv[3] == "unsaved":
        return unsaved_main(sys.argv[4])
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    os.environ["QUORVEL_CONFIG_DIR"] = os.path.join(OUT, "config")
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    app, port, err = start("first")
    c = Client(port)
    for title, rect in (("One", [10, 10, 200, 100]), ("Two", [20, 20, 300, 300])):
        r = c("engine.execute", command="file.new", params={"title": title, "pages": 2})
        check(r["ok"], f"file.new {title}: {r}")
        r = c("command", command="frame.create", params={"rect": rect})
        check(r["ok"], f"frame.create {title}: {r}")
    for index, title in enumerate(("One", "Two")):
        r = c("engine.execute", command="file.activate", params={"index": index})
        check(r["ok"], f"file.activate {index}: {r}")
        r = c("document.inspect")
        items = [i for spread in r["result"]["spreads"] for i in spread["items"]] if r["ok"] else []
        check(r["ok"] and r["result"]["title"] == title and r["result"]["dirty"] and r["result"]["pageCount"] == 2 and
              len(items) == 1,
              f"inspect {title}: {r}")
    r = c("engine.execute", command="document.list")
    check([d["dirty"] for d in r["result"]] == [True, True], f"document.list: {r}")
    text_commands(c)

    # Bad lines end their own connection with the transport's answer; a client that leaves before its
    # answer is no trouble; the program goes on serving.
    for name, data, want in [
            ("C3 28", b"\xc3\x28\n", err_line("not a control request (invalid UTF-8); closing the connection")),
            ("[1]", b"[1]\n", err_line("not a control request (expected a JSON object); closing the connection")),
            ('{"method":5}', b'{"method":5}\n',
             err_line("not a control request (missing string `method`); closing the connection"))]:
        got = raw_exchange(port, data + b'{"method":"ui.inspect"}\n')
        check(got == want, f"{name}: {got!r}")
    gone = socket.create_connection(("127.0.0.1", port), timeout=60)
    gone.sendall(b'{"method":"ui.screenshot"}\n{"method":"document.inspect"}\n')
    gone.close()
    r = c("ui.inspect")
    check(r.get("ok") is True and len(r["result"]["documents"]) == 2, f"served after bad input: {r}")

    # The window as captured by the program and by ImageMagick.
    shot = os.path.join(OUT, "shot.png")
    r = c("ui.screenshot", path=shot)
    check(r["ok"] and r["result"]["path"] == shot, f"ui.screenshot: {r}")
    wid = subprocess.run(["xdotool", "search", "--name", "^Vantrel Design$"], capture_output=True, text=True).stdout.split()
    if wid:
        theirs = os.path.join(OUT, "import.png")
        subprocess.run(["import", "-window", wid[0], theirs], check=True)
        diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", shot, theirs, os.path.join(OUT, "diff.png")],
                              capture_output=True, text=True)
        size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True).stdout.split()
        pixels = int(size[0]) * int(size[1]) if len(size) == 2 else 1
        check(diff.returncode in (0, 1) and float(diff.stderr.split()[0]) <= pixels * 0.02,
              f"screenshot differs from import: {diff.stderr}")
    else:
        check(False, "no window found by xdotool")
    r = c("ui.screenshot")
    check(r["ok"] and set(r["result"]) == {"width", "height"}, f"ui.screenshot without path: {r}")

    r = c("ui.render", page=1, scale=0.5)
    check(r["ok"], f"ui.render: {r}")
    if r["ok"]:
        png = os.path.join(OUT, "render.png")
        open(png, "wb").write(base64.b64decode(r["result"]["pngBase64"]))
        ident = subprocess.run(["identify", "-format", "%m %w %h", png], capture_output=True, text=True)
        check(ident.stdout == f"PNG {r['result']['width']} {r['result']['height']}", f"identify: {ident.stdout!r}")

    r = c("app.quit")
    check(r == {"id": c.n, "ok": True, "result": None}, f"app.quit: {r}")
    try:
        app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        check(False, "app.quit left the program running")
    check(app.returncode == 0, f"exit status {app.returncode}")

    app, port, err = start("second")
    c = Client(port)
    r = c("engine.execute", command="document.list")
    check(r["ok"] and len(r["result"]) == 2, f"recovered: {r}")
    document_preferences_survive_saving(c)
    c("app.quit")
    app.wait(timeout=60)
    # The preferences prefs.set changed are written at the exit, the members in their order.
    prefs = open(os.path.join(os.environ["QUORVEL_CONFIG_DIR"], "prefs.json")).read()
    check(json.loads(prefs)["favoriteFonts"] == ["Inter"] and prefs.startswith('{\n  "showHiddenCharacters": '),
          f"prefs.json: {prefs[:80]!r}")

    children_hold_no_socket()
    names_and_no_prefs()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
