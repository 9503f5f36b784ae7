#!/usr/bin/env python3
"""The window's path question holds the window as a dialog does: the real program under a virtual X
server (run inside xvfb-run) with openbox, with no chooser program on its PATH, driven through the X
server (xdotool) and read back over the control channel.

Usage: path_question_modal_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

File > Place… asks for the path in the window. A drag on the page over a text frame, a tool's key and
a click on the Edit menu while it is open change nothing: the frame stays where it was, the undo list
keeps its length, the tool stays. The keys typed after the drag go into the field. The window behind
the question is dimmed (held against the reviewed picture path-question). In Arabic the question's
row of buttons stands at the right, OK outermost, as a dialog's does (path-question-arabic).
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for
key = control_client.key
type_text = control_client.type_text


def picker(c):
    return control_client.inspect(c).get("pathPicker")


def frame_rect(c):
    return control_client.item_of(c, FRAME).get("rect")


FRAME = None


def ask_for_place(c, what):
    check(c("ui.menu.invoke", command="app.placeDialog").get("ok"), f"{what}: Place… runs")
    return wait_for(f"{what}: the path question asks", lambda: picker(c))


def scenario(c):
    global FRAME
    c.run("file.new", title="Modal", width=612, height=792, pages=1, facingPages=False)
    made = c.run("frame.create", rect=[72, 72, 540, 300], content="text", text="Held still", caret=False) or {}
    FRAME = made.get("id")
    c.run("edit.deselectAll")
    w = control_client.XWindow(c)
    c("ui.focus")
    page = control_client.page_points(c, 612)
    if page is None:
        return True
    history = len(control_client.undo_labels(c))
    before = frame_rect(c)
    tool = control_client.inspect(c).get("tool")

    if not ask_for_place(c, "English"):
        return True
    # A drag from inside the frame, as a person moves it: the page behind the question takes nothing.
    start, end = page(300, 180), page(420, 420)
    w.move(start)
    control_client.press_gap()
    w.xdotool("mousedown", "1")
    control_client.after_input(c)
    w.move(end)
    w.xdotool("mouseup", "1")
    control_client.after_input(c, 3)
    check(frame_rect(c) == before, f"the frame stays where it was: {before} -> {frame_rect(c)}")
    check(len(control_client.undo_labels(c)) == history, f"no step was added: {control_client.undo_labels(c)}")
    check(picker(c) is not None, "the question stays open after the drag")
    # The keys go to the field: all of its text chosen and replaced by what is typed, a tool's letter
    # among it.
    key(c, "ctrl+a")
    type_text(c, "typed-text.png")
    shown = wait_for("the typed path is in the field", lambda: (picker(c) or {}).get("text") == "typed-text.png")
    check(shown, f"the field's text: {picker(c)}")
    check(control_client.inspect(c).get("tool") == tool, f"the tool stays: {control_client.inspect(c).get('tool')}")
    # A click on a menu of the bar behind opens nothing.
    w.click((90, 19))
    check(picker(c) is not None, "the question stays open after the click on the bar")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "path-question")
    key(c, "Escape")
    wait_for("Escape closes the question", lambda: picker(c) is None)
    check(frame_rect(c) == before and len(control_client.undo_labels(c)) == history,
          f"nothing changed behind the question: {frame_rect(c)}, {control_client.undo_labels(c)}")

    # Arabic: the row of buttons from the right edge, OK outermost, below the title at the right.
    c.run("app.language", lang="ar")
    control_client.after_control_input(c)
    if not ask_for_place(c, "Arabic"):
        return True
    control_client.widgets(c)  # the record starts with this request
    key(c, "ctrl+a")
    type_text(c, "arabic.png")
    wait_for("the Arabic field shows the path", lambda: (picker(c) or {}).get("text") == "arabic.png")
    buttons = {b.get("label"): b.get("rect") for b in control_client.widgets(c) if b.get("role") == "button"}
    ok, cancel = buttons.get("\u0645\u0648\u0627\u0641\u0642"), buttons.get("\u0625\u0644\u063a\u0627\u0621")
    check(ok is not None and cancel is not None and ok[0] > cancel[0],
          f"OK stands right of Cancel: {ok}, {cancel}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "path-question-arabic")
    key(c, "Escape")
    wait_for("Escape closes the Arabic question", lambda: picker(c) is None)
    c.run("app.language", lang="")


def main():
    return control_client.run_in_window(scenario, BIN, OUT)


if __name__ == "__main__":
    sys.exit(main())
