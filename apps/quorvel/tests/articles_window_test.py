#!/usr/bin/env python3
"""Articles as a person keeps them in the Articles panel, in the real program under a virtual X server
(run inside xvfb-run) with openbox, driven by ui.move and ui.click over the control channel.

Usage: articles_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With nothing selected New Article from Selection does nothing. With two frames selected it makes
Article 1 of them; with a third frame selected the row's Add appends it, and the row's box takes the
article out of the exports (the panel held against the reviewed picture). The row's Delete removes
the article; each change is one undo step.
"""
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
act = control_client.act
check = control_client.check
wait_for = control_client.wait_for
click = control_client.move_and_click

# Window points of a 1440 by 900 window with the Articles panel in the dock: its button, and the
# first row's export box, Add and Delete; a place on the pasteboard.
NEW = (1200, 89)
BOX = (1148, 113)
ADD = (1368, 113)
DELETE = (1412, 113)
REST = (700, 850)


def articles(c):
    return [(a.get("name"), a.get("items"), a.get("export")) for a in c.run("article.list") or []]


def scenario(c):
    c.run("file.new", title="Articles", width=612, height=792, pages=1, facingPages=False)
    frames = [(c.run("frame.create", rect=r) or {}).get("id")
              for r in ([72, 72, 216, 144], [300, 72, 444, 144], [72, 300, 444, 400])]
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="articles")
    control_client.after_control_input(c)

    click(c, "New Article from Selection with nothing selected", NEW)
    control_client.after_input(c)
    check(articles(c) == [], f"no article without selected items: {articles(c)}")

    c.run("selection.set", ids=frames[:2])
    control_client.after_control_input(c)
    click(c, "New Article from Selection", NEW)
    wait_for("an article of the two frames", lambda: articles(c) == [("Article 1", frames[:2], True)])

    c.run("selection.set", ids=frames[2:])
    control_client.after_control_input(c)
    click(c, "the row's Add", ADD)
    wait_for("the third frame added", lambda: articles(c) == [("Article 1", frames, True)])
    click(c, "the row's export box", BOX)
    wait_for("the article left out of the exports", lambda: articles(c) == [("Article 1", frames, False)])
    act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "articles")

    click(c, "the row's Delete", DELETE)
    wait_for("the article deleted", lambda: articles(c) == [])
    labels = control_client.undo_labels(c)
    check(labels[-4:] == ["New Article", "Add Selection to Article", "Article Options", "Delete Article"],
          f"one undo step each: {labels}")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
