#!/usr/bin/env python3
"""The settings files as a new user meets them, in the real program under a virtual X server (run
inside xvfb-run) with openbox and a fresh QUORVEL_CONFIG_DIR: rulers hidden, the Light theme and the
Swatches panel chosen and a preference set, a clean exit, a restart with all of it back (and the window
against the reviewed picture). Every file written reads back in python3 to the same text
(json.dumps(..., indent=2, ensure_ascii=False)) with its keys in the records' order and no key twice, and
jq -e reads it. ui.inspect's "ui" equals the written ui.json parsed. A hand-edited ui.json with a value
of a newer version starts the defaults and is kept byte for byte as ui.json.bad; kill -9 during a run
leaves the previous files readable.

Usage: settings_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import json
import os
import signal
import struct
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check

UI_KEYS = [
    "brightness", "screenMode", "frameEdges", "rulers", "guides", "baselineGrid", "documentGrid", "textThreads",
    "hiddenCharacters", "taggedFrames", "hiddenMenuItems", "showFullMenus", "scripts", "tagMarkers", "hiddenPanels",
    "colorSettings", "proofColors", "proofSetup", "dynamicSpelling", "storyEditorSize", "language", "flattener",
    "pdfExport", "displayQuality", "uiScale", "richBlack", "overprintPreview", "shortcuts", "controlBar",
    "toolsDoubleColumn", "dockTab", "openPanel", "floating", "docking", "dockingHidden", "dockExpanded", "units",
    "workspace", "customWorkspaces", "refPoint", "alignTo", "textStyleTab", "guidesLocked", "smartGuides",
    "snapToGuides", "snapToDocumentGrid", "alignEdges", "alignCenters", "smartDimensions", "smartSpacing",
    "snapZone", "formattingAffectsText", "taskBar", "taskBarPin", "about", "pendingUrls"]
PREFS_KEYS = [
    "showHiddenCharacters", "typographersQuotes", "polygonSides", "starInset", "scaleStrokes",
    "dimensionsIncludeStroke", "transformationsAreTotals", "absolutePageNumbers", "highlightHj", "highlightKeeps",
    "highlightCustomTracking", "highlightSubstitutedFonts", "richBlackOutput", "favoriteFonts", "recentFonts",
    "showFontNamesInEnglish", "smartTextReflow", "autocorrect", "autocorrectList", "showAddedText",
    "showNoteAnchors", "recoveryMinutes"]
PDF_KEYS = ["preset", "standard", "compressImages", "flatten", "spreads", "bleed", "marksCrop", "marksBleed",
            "marksPageInfo", "marksWeight", "marksOffset", "tagged"]
PROOF_KEYS = ["target", "intent", "simulatePaper", "separations"]


def no_key_twice(pairs):
    keys = [k for k, _ in pairs]
    check(len(keys) == len(set(keys)), f"a key twice in {keys}")
    return dict(pairs)


def in_order(what, obj, table, always=()):
    keys = list(obj.keys())
    check(keys == [k for k in table if k in obj], f"{what}: keys out of order: {keys}")
    for k in always:
        check(k in obj, f"{what}: no {k}")


def read_file(path, table, count):
    """The file's text, checked as the Python and jq readers see it; gives the parsed object."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    value = json.loads(text, object_pairs_hook=no_key_twice)
    check(json.dumps(value, indent=2, ensure_ascii=False) == text, f"{path}: not the python layout")
    check(not text.endswith("\n"), f"{path}: a final line feed")
    in_order(path, value, table)
    check(count is None or len(value) == count, f"{path}: {len(value)} keys")
    jq = subprocess.run(["jq", "-e", ".", path], capture_output=True, text=True)
    check(jq.returncode == 0, f"jq -e {path}: {jq.stderr}")
    return value


def check_ui_file(config):
    ui = read_file(os.path.join(config, "ui.json"), UI_KEYS, None)
    # Every key but the docking layout and the remembered places, which are left out when unset.
    check(len(ui) == 54 + ("docking" in ui) + ("dockingHidden" in ui), f"ui.json: {len(ui)} keys")
    in_order("pdfExport", ui.get("pdfExport", {}), PDF_KEYS, PDF_KEYS)
    in_order("proofSetup", ui.get("proofSetup", {}), PROOF_KEYS, PROOF_KEYS[:3])
    return ui


def as_f32(v):
    return struct.unpack("f", struct.pack("f", v))[0] if isinstance(v, float) else v


def same_value(a, b):
    """Equal JSON values, a float held at 32 bits on one side and widened on the other counting as one."""
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_value(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and as_f32(float(a)) == as_f32(float(b))
    return a == b


def ui_of(c):
    return c("ui.inspect").get("result", {}).get("ui", {})


def main():
    config = control_client.fresh_run(OUT, new_user=True)
    wm = control_client.start_window_manager()
    env = control_client.program_env(config)
    try:
        # A new user: no files yet; rulers off, the Light theme, the Swatches panel, seven-sided polygons.
        app, c = control_client.start_client(BIN, OUT, env)
        try:
            first = ui_of(c)
            check(first.get("rulers") is True and first.get("brightness") == "MediumDark", f"first start: {first}")
            c.run("file.new", title="Settings", width=595.28, height=841.89, pages=1, facingPages=False)
            c.run("view.rulers")
            c.run("window.brightness", brightness="Light")
            c.run("window.panel", panel="swatches")
            c.run("prefs.set", polygonSides=7)
            changed = ui_of(c)
        finally:
            control_client.quit_program(c, app)
        ui = check_ui_file(config)
        prefs = read_file(os.path.join(config, "prefs.json"), PREFS_KEYS, 22)
        check(prefs.get("polygonSides") == 7, f"prefs.json: {prefs.get('polygonSides')}")
        check(same_value(changed, ui), "ui.inspect's ui is not ui.json")
        check(ui.get("rulers") is False and ui.get("brightness") == "Light" and ui.get("openPanel") == "swatches",
              f"ui.json did not keep the changes: {ui.get('rulers')}, {ui.get('brightness')}, {ui.get('openPanel')}")

        # The restart: everything is back, and what the control channel reports is the file.
        app, c = control_client.start_client(BIN, OUT, env)
        try:
            back = ui_of(c)
            check(same_value(back, ui), "the state after a restart differs from ui.json")
            check(c.run("prefs.set").get("polygonSides") == 7, "prefs.json was not read")
            c.run("file.new", title="Settings", width=595.28, height=841.89, pages=1, facingPages=False)
            # No layout stored: the older columns, Swatches in the fly-out; the page fitted beside them.
            control_client.shown_canvas(c)
            control_client.page_drawn(c)
            control_client.window_matches_reviewed(c, OUT, REVIEWED, "settings-restored")
        finally:
            control_client.quit_program(c, app)
        check_ui_file(config)

        # A hand edit with a theme of a newer version: the defaults, and the edit kept as it was.
        ui_path = os.path.join(config, "ui.json")
        with open(ui_path, encoding="utf-8") as f:
            edited = f.read().replace('"brightness": "Light"', '"brightness": "Sepia"')
        with open(ui_path, "w", encoding="utf-8") as f:
            f.write(edited)
        app, c = control_client.start_client(BIN, OUT, env)
        try:
            state = ui_of(c)
            check(state.get("brightness") == "MediumDark" and state.get("rulers") is True,
                  f"an unreadable ui.json was taken: {state.get('brightness')}, {state.get('rulers')}")
        finally:
            control_client.quit_program(c, app)
        with open(os.path.join(OUT, "quorvel.err"), encoding="utf-8", errors="replace") as f:
            said = f.read().count("ui.json could not be read")
        check(said == 1, f"{said} log lines for the unreadable file")
        with open(ui_path + ".bad", encoding="utf-8") as f:
            check(f.read() == edited, "ui.json.bad is not the edited file")
        check(check_ui_file(config).get("brightness") == "MediumDark", "the exit did not write the defaults")

        # kill -9 in the middle of a run: the files of the last exit stay, whole and readable.
        with open(ui_path, encoding="utf-8") as f:
            before = f.read()
        app, c = control_client.start_client(BIN, OUT, env)
        c.run("view.rulers")
        c.run("window.brightness", brightness="Dark")
        ui_of(c)
        app.send_signal(signal.SIGKILL)
        app.wait()
        with open(ui_path, encoding="utf-8") as f:
            check(f.read() == before, "ui.json changed under kill -9")
        check_ui_file(config)
        read_file(os.path.join(config, "prefs.json"), PREFS_KEYS, 22)
    finally:
        wm.terminate()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
