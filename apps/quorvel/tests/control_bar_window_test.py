#!/usr/bin/env python3
"""The control bar as a person meets it, in the real program under a virtual X server (run inside
xvfb-run) with openbox, driven over the control channel as a person drives it: ui.key, ui.click and
ui.text, then document.inspect to look.

Usage: control_bar_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

Cmd+Alt+6 turns the bar on (the canvas moves down by its 59 rows). A frame clicked on the canvas
shows its box in the bar; a width typed into W resizes it, 90 typed into the rotation field turns it,
and the text wrap button "Wrap Around Bounding Box" sets its wrap, as document.inspect reports. A
double click into a text frame shows the text controls: a size typed there is the size at the caret. With
the page tool the bar shows the page: a width typed into its W resizes the page. The object and page
bars are held against reviewed pictures (compare -fuzz 2%). With 3000 frames selected on a document
of 30 pages, the bar adds little to the slowest frame (perf.frameMs), printed for the record.
"""
import json
import sys
import zipfile

import control_client

FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
act = control_client.act

# Window points of the bar's fields, 1 pixel a point: the bar's strip begins 8 points in and 5 below
# the bar's top, which lies under the 43-point application bar. The geometry grid follows the
# 30-point reference cell: its label column, then the 64-point fields.
BAR_TOP = 43
STRIP = (8, BAR_TOP + 5)
REST = (700, 860)
W_FIELD = (165, 58)
ROTATION = (338, 58)
WRAP_BBOX = (776, 58)
SIZE_FIELD = (258, 58)


def ui(c):
    return c("ui.inspect")["result"]


def inspect(c):
    return c.run("document.inspect") or {}


def item(c, item_id):
    for spread in inspect(c).get("spreads", []):
        for i in spread.get("items", []):
            if i.get("id") == item_id:
                return i
    return {}


def page(c, n=0):
    spreads = inspect(c).get("spreads", [])
    return spreads[0]["pages"][n] if spreads else {}


def wrap_of(c, path, item_id):
    """The text wrap mode of an item as the saved document holds it."""
    c.run("file.save", path=path)
    with zipfile.ZipFile(path) as z:
        doc = json.loads(z.read("document.json"))
    for spread in doc.get("spreads", []):
        for i in spread.get("items", []):
            if i.get("id") == item_id:
                return (i.get("wrap") or {}).get("mode", "none")
    return None


def type_into(c, name, at, text):
    """A click into a field, the text typed over what it shows, Enter."""
    act(c, f"a click into {name}", "ui.click", x=at[0], y=at[1])
    act(c, f"Cmd+A in {name}", "ui.key", key="A", ctrl=True)
    act(c, f"typing into {name}", "ui.text", text=text)
    act(c, f"Enter in {name}", "ui.key", key="enter")


def scenario(c):
    out, reviewed = sys.argv[2], sys.argv[3]
    c.run("file.new", title="Control", width=612, height=792, pages=30, facingPages=False)
    fid = (c.run("frame.create", rect=[100, 100, 300, 250]) or {}).get("id")
    c.run("selection.set", ids=[])
    wait_for("the canvas rectangle", lambda: ui(c)["canvasRect"])
    before = ui(c)["canvasRect"]
    act(c, "Cmd+Alt+6", "ui.key", key="6", ctrl=True, alt=True)
    wait_for("the bar takes 59 rows above the canvas", lambda: ui(c)["canvasRect"][1] == before[1] + 59)

    # The frame, clicked where it lies on the canvas.
    view = ui(c)
    rect, origin, zoom = view["canvasRect"], view["view"]["origin"], view["view"]["zoom"]

    def at(x, y):
        return rect[0] + (x - 306 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

    f = at(200, 175)
    act(c, "a click on the frame", "ui.click", x=f[0], y=f[1])
    wait_for("the click selects the frame", lambda: (inspect(c).get("selection") or {}).get("items") == [fid])
    act(c, "the pointer at rest", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, out, reviewed, "control-bar-object")

    # The document's unit is picas: the unit is typed with the number.
    type_into(c, "W", W_FIELD, "2in")
    wait_for("2in typed into W is the frame's width", lambda: item(c, fid).get("bounds") == [100, 100, 244, 250])
    type_into(c, "the rotation", ROTATION, "90")
    # A quarter turn about the centre (172, 175): 144 wide and 150 high becomes 150 wide and 144 high.
    wait_for("90 typed into the rotation turns the frame about its centre",
             lambda: [round(v, 3) for v in item(c, fid).get("bounds", [])] == [97, 103, 247, 247])
    act(c, "a click on Wrap Around Bounding Box", "ui.click", x=WRAP_BBOX[0], y=WRAP_BBOX[1])
    saved = f"{out}/control.quorvel"
    wait_for("the wrap button sets the frame's wrap", lambda: wrap_of(c, saved, fid) == "boundingBox")

    # A double click into a text frame: the type tool and the text controls.
    c.run("frame.create", rect=[100, 400, 400, 600], content="text", text="Hello there, a person types here.")
    t = at(200, 410)
    check(control_client.ui_double_click(c, t[0], t[1]), "a double click into the text chooses the type tool")
    wait_for("the type tool with a caret", lambda: ui(c)["tool"] == "type" and (inspect(c).get("selection") or {}).get("text"))
    act(c, "the pointer at rest", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, out, reviewed, "control-bar-text")
    type_into(c, "the size", SIZE_FIELD, "14")
    wait_for("14 typed into the size is the size at the caret",
             lambda: ((c.run("type.selectionAttrs") or {}).get("char") or {}).get("size") == 14)
    act(c, "Escape leaves the text", "ui.key", key="escape")

    # The page tool: the bar shows the page under the view's centre.
    act(c, "Shift+P", "ui.key", key="P", shift=True)
    act(c, "the pointer at rest", "ui.move", x=REST[0], y=REST[1])
    wait_for("the page tool", lambda: ui(c)["tool"] == "page")
    control_client.window_matches_reviewed(c, out, reviewed, "control-bar-page")
    type_into(c, "the page's W", W_FIELD, "50p")
    wait_for("50p typed into the page's W is its width", lambda: page(c).get("bounds") == [0, 0, 600, 792])

    # A large selection: 3000 frames on 30 pages, all selected; the bar adds little to a frame.
    c.run("tool.select", tool="selection")
    ids = control_client.hundred_frames_a_page(c, 30)
    check(len(ids) >= 3000, f"the frames made: {len(ids)}")
    c.run("selection.set", ids=ids)
    on, off = control_client.frames_with_and_without(c, lambda: c("ui.set", controlBar=False),
                                                     lambda: c("ui.set", controlBar=True))
    # (bench/control_bar_bench times the bar; the panel reads the same summary.)
    control_client.check_frame_cost(f"the control bar with {len(ids)} frames selected", on, off)


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, sys.argv[1], sys.argv[2]))
