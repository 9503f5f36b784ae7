#!/usr/bin/env python3
"""Keyboard shortcuts and the menus' control methods in the real program under a virtual X server (run
inside xvfb-run) with openbox managing its window: the keys are typed with xdotool on a German layout,
so they arrive as the window system delivers them.

Usage: menus_window_test.py QUORVEL OUTPUT_FOLDER

V and T change the current tool (QUORVEL_DEBUG_KEYS prints the tool key's line); Ctrl+S on a new
document asks for a place to save (a stand-in file chooser answers) and saves there; Ctrl and the key
labelled Z undo, the key in the place US keyboards have Z does not; a ui.json that holds queued web
addresses opens none of them; the nine menus, a menu command's form and the 126 interface commands
are listed over the control channel.
"""
import json
import os
import shutil
import subprocess
import sys
import time

import control_client

BIN, OUT = sys.argv[1], sys.argv[2]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for


class Client(control_client.Client):
    def inspect(self):
        return self("ui.inspect").get("result", {})


def stand_ins(folder):
    """A file chooser that notes what it was asked and chooses OUT/saved.quorvel, and a browser opener
    that notes every address."""
    os.makedirs(folder)
    for name, body in (("zenity", f'printf "%s\\n" "$*" >> {OUT}/zenity.log\nprintf "%s\\n" {OUT}/saved.quorvel\n'),
                       ("xdg-open", f'printf "%s\\n" "$*" >> {OUT}/xdg-open.log\n')):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=False)


def items(c):
    return c("document.inspect").get("result", {}).get("spreads", [{}])[0].get("items", [])


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    stand_ins(os.path.join(OUT, "bin"))
    config = os.path.join(OUT, "config")
    os.makedirs(config)
    with open(os.path.join(config, "ui.json"), "w") as f:
        json.dump({"pendingUrls": ["https://example.org/from-settings"], "shortcuts": {"view.zoomIn": ""}}, f)
    subprocess.run(["setxkbmap", "de"], check=True)
    layout = subprocess.run(["setxkbmap", "-query"], capture_output=True, text=True).stdout
    check("layout:     de" in layout, f"the German layout: {layout!r}")
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config, QUORVEL_DEBUG_KEYS="",
               PATH=os.path.join(OUT, "bin") + os.pathsep + os.environ.get("PATH", ""))
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    app, port, err = control_client.start_program(BIN, OUT, "quorvel", env=env)
    c = Client(port)
    try:
        # The settings file's queued address is not opened, and the queue starts empty.
        time.sleep(1.5)
        check(c.inspect().get("ui", {}).get("pendingUrls") == [], "pendingUrls read back from ui.json")
        check(c.inspect().get("ui", {}).get("shortcuts") == {"view.zoomIn": ""}, "the overrides read back")
        check(not os.path.exists(os.path.join(OUT, "xdg-open.log")), "an address from ui.json was opened")

        c.run("file.new", title="Keys", width=400, height=300, pages=1)
        wid = wait_for("the window", lambda: subprocess.run(
            ["xdotool", "search", "--name", "^Vantrel Design$"], capture_output=True, text=True).stdout.split())
        if wid:
            subprocess.run(["timeout", "20", "xdotool", "windowactivate", "--sync", wid[0]],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        c("ui.focus")

        key("t")
        wait_for("T selects the type tool", lambda: c.inspect().get("tool") == "type")
        key("v")
        wait_for("V selects the selection tool", lambda: c.inspect().get("tool") == "selection")
        err.seek(0)
        said = err.read().decode(errors="replace")
        check("tool shortcut T (T, alt: false, ctrl: false, shift: false, mac_cmd: false, command: false) -> type\n"
              in said, "QUORVEL_DEBUG_KEYS: no line for T")
        check("-> selection\n" in said, "QUORVEL_DEBUG_KEYS: no line for V")

        # Ctrl+S on a document never saved asks where, then saves there.
        key("ctrl+s")
        saved = os.path.join(OUT, "saved.quorvel")
        wait_for("Ctrl+S saved the new document", lambda: os.path.exists(saved))
        asked = open(os.path.join(OUT, "zenity.log")).read() if os.path.exists(os.path.join(OUT, "zenity.log")) else ""
        check("--save" in asked and "--filename=Keys.quorvel" in asked, f"the file chooser was asked: {asked!r}")
        docs = c.inspect().get("documents")
        check(docs == [{"dirty": False, "title": "saved.quorvel"}], f"documents after Ctrl+S: {docs}")

        # On the German layout the key labelled Z is where US keyboards have Y: Ctrl and it undo, Ctrl and
        # the key labelled Y (where US keyboards have Z) does not.
        c.run("frame.create", rect=[20, 20, 120, 120])
        check(len(items(c)) == 1, "a frame to undo")
        key("ctrl+y")
        time.sleep(1.0)
        check(len(items(c)) == 1, "Ctrl and the key labelled Y undid")
        key("ctrl+z")
        wait_for("Ctrl and the key labelled Z undo", lambda: len(items(c)) == 0)

        # The menus, a menu command that opens its form, and the command list.
        r = c("ui.menu.list")
        menus = r.get("result") or []
        check([(m[0], len(m[1])) for m in menus] ==
              [("File", 28), ("Edit", 56), ("Layout", 23), ("Type", 124), ("Object", 112), ("Table", 33),
               ("View", 70), ("Window", 44), ("Help", 10)], f"ui.menu.list: {[m[0] for m in menus]}")
        r = c("ui.menu.invoke", command="layout.pages.insert")
        check(r.get("result") == {"dialog": "cmd:layout.pages.insert"}, f"ui.menu.invoke: {r}")
        check(c.inspect().get("dialog") == {"fields": {}, "id": "cmd:layout.pages.insert"}, "the form is open")
        # A key press while a dialog is open is not a shortcut.
        key("t")
        time.sleep(1.0)
        check(c.inspect().get("tool") == "selection", "a key went to the tools under a dialog")
        r = c("engine.commands")
        rows = [row for row in r.get("result", []) if row.get("ui") is True]
        check(len(rows) == 126 and rows[0]["id"] == "app.newDocumentDialog" and all("menu" not in x for x in rows),
              f"engine.commands: {len(rows)} interface rows")
        check(r.get("result", [])[-126:] == rows, "the interface rows come last")
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
        subprocess.run(["setxkbmap", "us"], check=False)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
