#!/usr/bin/env python3
"""The application bar's Search box and the text under the caret, as a person meets them, in the real
program under a virtual X server (run inside xvfb-run) with openbox: every click and key given through
the X server (xdotool) at a person's pace, what they did read back over the control channel
(document.inspect, ui.widgets).

Usage: search_box_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With the caret clicked into a text frame, a click on the Search box gives it the keyboard focus and
its ring: a word, Backspace and Return typed then go nowhere, the story and the caret as they were
(the window with the ring and the untouched story is held against a reviewed picture). A click on the
text gives the keys back, and what is typed next arrives; so does what is typed after Escape has
given the box's focus up. A click on an empty part of the bar, beside the title, leaves Tab with the
text: it types a tab there rather than focusing the Search box.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
wait_for = control_client.wait_for
document = control_client.previews_and_caret

TEXT = "Quay"
# The pause between keys, in ms: a person typing steadily.
PACE = 120


def search_focused(c):
    return any(w.get("role") == "textField" and w.get("label") == "Search" and w.get("focused")
               for w in control_client.widgets(c))


def scenario(c):
    at, w = control_client.typing_into_a_frame(c, "Search", TEXT)
    if at is None:
        return 1

    def click_text(x):
        # On the first line, past its end: the caret after the story's last letter.
        w.click(at(x, 80))
        wait_for("the caret at the story's end", lambda: document(c)[1].get("focus") == len(stories()[0]))

    def stories():
        return document(c)[0]

    def click_search():
        search = control_client.widget(c, "the Search box", "textField", "Search")
        if search:
            w.click(control_client.centre(search))
        return wait_for("the Search box focused", lambda: search_focused(c))

    click_text(300)
    before = document(c)
    check(before[0] == [TEXT], f"the story before: {before}")

    # Typed into the focused box: nothing reaches the story.
    if not click_search():
        return 1
    control_client.type_text(c, "balance", delay=PACE)
    control_client.key(c, "BackSpace", "Return", delay=PACE)
    check(document(c) == before, f"the story and the caret after typing into the Search box: {document(c)}")
    check(search_focused(c), "the Search box keeps the focus while typed into")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "search-box-focused")

    # A click on the text gives the keys back.
    click_text(360)
    check(not search_focused(c), "the click on the text takes the focus from the Search box")
    control_client.type_text(c, " side", delay=PACE)
    wait_for("the letters typed after a click on the text arrive", lambda: stories() == [TEXT + " side"])

    # So does Escape, which leaves the caret where it was.
    if not click_search():
        return 1
    control_client.type_text(c, "lost", delay=PACE)
    control_client.key(c, "Escape", delay=PACE)
    wait_for("Escape gives the Search box's focus up", lambda: not search_focused(c))
    check(document(c)[1].get("focus") == len(TEXT + " side"), f"the caret after Escape: {document(c)}")
    control_client.type_text(c, "s", delay=PACE)
    wait_for("the letter typed after Escape arrives", lambda: stories() == [TEXT + " sides"])

    # A click on the bar beside the title leaves Tab with the text.
    title = next((x for x in control_client.widgets(c)
                  if x.get("role") == "label" and x.get("label", "").startswith("Vantrel Design")), None)
    check(title is not None, "the title drawn in the application bar")
    if title is None:
        return 1
    w.click(control_client.centre(title))
    control_client.key(c, "Tab", delay=PACE)
    wait_for("Tab after a click on the bar types a tab into the text",
             lambda: stories() == [TEXT + " sides\t"])
    check(not search_focused(c), "Tab after a click on the bar leaves the Search box alone")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
