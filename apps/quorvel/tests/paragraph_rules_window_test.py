#!/usr/bin/env python3
"""The Paragraph Rules dialog as a person meets it, in the real program under a virtual X server (run
inside xvfb-run) with openbox, driven by ui.click, ui.text and ui.key over the control channel.

Usage: paragraph_rules_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER

With text selected, the Paragraph panel's menu opens Paragraph Rules over the selection's rules ("rule"
and "current"); Rule On clicked and 2 typed into Weight, OK gives the paragraph a rule above of 2 points
(type.selectionAttrs). The open dialog is held against the reviewed picture.
"""
import sys
import time

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
FAILURES = control_client.FAILURES
check = control_client.check
wait_for = control_client.wait_for

# Window points of a 1440 by 900 window: the Paragraph panel's menu button at the right of its heading,
# its "Paragraph Rules…" entry in the menu hanging under it (kept inside the window), and the dialog
# centred on the window (Rule On, Weight, OK).
PANEL_MENU = (1410, 83)
RULES_ENTRY = (1398, 106)
RULE_ON = (682, 380)
WEIGHT = (618, 418)
OK = (894, 543)
REST = (700, 820)


def rule_above(c):
    return ((c.run("type.selectionAttrs") or {}).get("para") or {}).get("ruleAbove") or {}


def scenario(c):
    c.run("file.new", title="Rules", width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=[100, 100, 400, 300], content="text", text="Ruled paragraph", caret=True)
    c.run("edit.selectAll")
    c.run("window.panel.activate", panel="paragraph")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.act(c, "a click opens the Paragraph panel's menu", "ui.click", x=PANEL_MENU[0], y=PANEL_MENU[1])
    control_client.act(c, "Paragraph Rules… is chosen", "ui.click", x=RULES_ENTRY[0], y=RULES_ENTRY[1])
    wait_for("the dialog opens over the selection's rules",
             lambda: (lambda d: d.get("id") == "paragraphRules" and d.get("fields", {}).get("rule") == "ruleAbove"
                      and "current" in d.get("fields", {}))(control_client.open_dialog(c)))
    control_client.act(c, "Rule On is clicked", "ui.click", x=RULE_ON[0], y=RULE_ON[1])
    control_client.act(c, "a click in Weight selects its text", "ui.click", x=WEIGHT[0], y=WEIGHT[1])
    control_client.act(c, "2 is typed", "ui.text", text="2")
    control_client.act(c, "the pointer rests on the pasteboard", "ui.move", x=REST[0], y=REST[1])
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "paragraph-rules")
    control_client.act(c, "OK", "ui.click", x=OK[0], y=OK[1])
    wait_for("OK gives the paragraph a rule above of 2 points",
             lambda: rule_above(c).get("on") is True and rule_above(c).get("weight") == 2)
    check(not control_client.open_dialog(c), "the dialog closes after OK")


if __name__ == "__main__":
    sys.exit(control_client.run_in_window(scenario, BIN, OUT))
