#!/usr/bin/env python3
"""The Liquid Layout panel as a person uses it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: liquid_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

A picture is placed on a one-page document with a ruler guide at 72 points, and the Liquid Layout
panel is shown in the dock with the picture selected. While the page's rule is Off the picture's
constraints are greyed; Object-based chosen from the rule's drop-down makes them live. A click on Top
pins the picture's top edge (the other settings keep their defaults, both sizes following the
page), a click on Auto-Fit makes the picture fit itself to its frame, and a click on the guide's box
makes it a liquid guide (the panel held against the reviewed picture). Each change is one undo step,
and the saved document keeps all four.
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Liquid Layout panel in the dock: the rule's
# drop-down and its Object-based entry, the Auto-Fit box, the Top box and the first guide's box; a
# place on the pasteboard.
RULE = (1234, 103)
OBJECT_BASED = (1170, 203)
AUTO_FIT = (1169, 147)
TOP = (1169, 249)
GUIDE = (1148, 320)
REST = (700, 850)


def saved(c, name):
    """The first page and the picture (the only item) of the active document saved as NAME."""
    doc = control_client.saved_document(c, os.path.join(OUT, name))
    spread = doc["spreads"][0]
    return spread["pages"][0], spread["items"][0]


def scenario(c):
    c.run("file.new", title="Liquid", width=612, height=792, pages=1, facingPages=False)
    photo = os.path.join(OUT, "photo.png")
    subprocess.run(["convert", "-size", "300x200", "xc:#3060c0", photo], check=True)
    picture = (c.run("file.place", path=photo, x=100, y=100) or {}).get("id")
    c.run("guide.add", orientation="horizontal", position=72, page=0)
    c.run("selection.set", ids=[picture])
    c.run("window.panel.activate", panel="liquid")
    control_client.after_control_input(c)

    # Greyed while the page's rule is Off: the click changes nothing.
    click(c, "Top while the rule is Off", TOP, settle=True)
    page, item = saved(c, "off.qvd")
    check(page.get("liquid", "off") == "off" and "liquid" not in item, f"nothing changed: {page}, {item}")

    click(c, "the rule's drop-down", RULE, settle=True)
    click(c, "Object-based", OBJECT_BASED)
    wait_for("the page object-based", lambda: saved(c, "rule.qvd")[0].get("liquid") == "objectBased")
    click(c, "Top", TOP)
    wait_for("the picture's top pinned", lambda: saved(c, "pin.qvd")[1].get("liquid") ==
             {"resizeWidth": True, "resizeHeight": True, "pinTop": True, "pinBottom": False, "pinLeft": False,
              "pinRight": False})
    click(c, "Auto-Fit", AUTO_FIT)
    wait_for("the picture fits itself", lambda: control_client.saved_item(c, os.path.join(OUT, "fit.qvd"), picture)
             .get("content", {}).get("autoFit", "none") != "none")
    click(c, "the guide's box", GUIDE)
    wait_for("a liquid guide", lambda: [g.get("liquid") for g in saved(c, "guide.qvd")[0].get("guides", [])] == [True])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "liquid")

    labels = control_client.undo_labels(c)
    check(labels[-4:] == ["Liquid Page Rule", "Object Liquid Settings", "Frame Fitting Options…",
                          "Convert to Liquid Guide"], f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
