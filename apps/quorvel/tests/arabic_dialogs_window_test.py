#!/usr/bin/env python3
"""Dialogs laid out mirrored in Arabic, in the real program under a virtual X server (run inside
xvfb-run) with openbox, over the sample magazine against reviewed pictures: labels at the right beside
their fields, check boxes and radio buttons at the right of their labels, rows and side-by-side lists
in mirrored order, a generated command form (Margins and Columns) too, and vowelled text; the reference point of Frame
Fitting Options keeps its left cells at the left, as the frame's corners stand. Clicks through the X
server on mirrored controls (a check box's label and its box,
a section of a list, a button in a row) do what they do unmirrored, so the hit areas moved with the
drawing.

Then what opens from and sits in the mirrored window: Document Setup's intent drop-down open (its
arrow at the left of the face, its list hanging from the face's right edge with the rows' text at the
right) and a row of it chosen with a click; the Pages panel's page menu with its submenu open to the
left (its arrow at the left), and a click on a mirrored row of it; the ruler's units menu and a click
on a row of it; the Book panel with two chapters
and the Links panel with a placed picture, their columns in mirrored order, and a click on the
link's name, now at the right, choosing it; the application bar's workspace menu hanging from its
switcher's right edge, and a click on a row of it; the About window's contributors, its bar reading
from the right and a click on a choice of it choosing it, with the tooltip of the order button, its
letters joined and reading from the right as a label's do, the highlights of the tabs and choices as
wide as their texts.

Usage: arabic_dialogs_window_test.py QUORVEL OUTPUT_FOLDER REVIEWED_FOLDER
"""
import os
import subprocess
import sys

import control_client

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
check = control_client.check
after_input = control_client.after_input
wait_for = control_client.wait_for
# Check box labels as the Arabic table gives them, by field.
LABELS = {
    "spreads": "\u0627\u0644\u0641\u0631\u062f\u0627\u062a",  # "Spreads"
    "facingPages": "\u0635\u0641\u062d\u0627\u062a \u0645\u062a\u0642\u0627\u0628\u0644\u0629",  # "Facing Pages"
    "caseSensitive": "\u0645\u0637\u0627\u0628\u0642\u0629 \u062d\u0627\u0644\u0629 \u0627\u0644\u0623\u062d\u0631\u0641",  # "Case sensitive"
    "grid": "\u0625\u0646\u0634\u0627\u0621 \u0643\u0634\u0628\u0643\u0629",  # "Create as a grid"
    "autoFit": "\u0645\u0644\u0627\u0621\u0645\u0629 \u062a\u0644\u0642\u0627\u0626\u064a\u0629",  # "Auto-Fit"
}


def fields(c):
    return control_client.open_dialog(c).get("fields", {})


def right_of(a, b):
    """Whether widget A stands wholly at the right of widget B."""
    return a["rect"][0] >= b["rect"][0] + b["rect"][2]


def rightmost(c, what, role, label):
    """The widget of ROLE and LABEL drawn farthest right: the dialog's, not one of a panel docked at the
    left behind it."""
    return control_client.placed(c, what, lambda drawn: max((w for w in drawn
                                                              if w.get("role") == role and w.get("label") == label),
                                                             key=lambda w: w["rect"][0], default=None))


def ticks_by_label(c, win, name, key, label_text):
    """The check box of KEY labelled LABEL_TEXT stands right of its label; a click on the label flips
    it, one on the box (found again: the body may have changed) flips it back."""
    box = rightmost(c, f"the {name} box", "checkbox", label_text)
    label = rightmost(c, f"the {name} label", "label", label_text)
    if not (box and label):
        return
    check(right_of(box, label), f"the {name} box stands right of its label: {box['rect']} {label['rect']}")
    before = bool(fields(c).get(key))
    win.click(control_client.centre(label))
    wait_for(f"a click on the {name} label flips it", lambda: bool(fields(c).get(key)) != before)
    box = rightmost(c, f"the {name} box", "checkbox", label_text)
    if box:
        win.click(control_client.centre(box))
        wait_for(f"a click on the {name} box flips it back", lambda: bool(fields(c).get(key)) == before)


def clicks_section(c, win, section, recorded):
    """A click through the X server on the section list's entry RECORDED shows SECTION; the list
    stands at the right of the page."""
    entry = control_client.widget(c, f"the section {section}", "button", recorded)
    if not entry:
        return
    check(entry["rect"][0] > 700, f"the section list stands at the right: {entry['rect']}")
    win.click(control_client.centre(entry))
    wait_for(f"a click on its entry shows the section {section}", lambda: fields(c).get("section") == section)


def open_by(c, method, **params):
    r = c(method, **params)
    check(r.get("ok"), f"{method} {params}: {r}")
    after_input(c, 3)


IMPORTED = {"path": "/tmp/letter.docx", "styles": ["Body", "Heading 1", "Caption"], "conflicts": ["Body"],
            "styleConflicts": "useExisting", "removeStyles": False, "map": {}}

# Each row: the picture's name, how the dialog opens (a menu command or a dialog id with fields), the
# fields then set, and what a click through the X server checks there (or None).
DIALOGS = [
    ("print", ("dialog", "print", {}), {}, "spreads"),
    ("insertTable", ("dialog", "insertTable", {}), {}, None),
    ("footnoteOptions", ("dialog", "footnoteOptions", {}), {}, None),
    ("documentSetup", ("menu", "layout.documentSetup"), {}, "facingPages"),
    ("preferences-general", ("menu", "app.preferences"), {}, "section"),
    ("preferences-advancedType", ("menu", "app.preferences"), {"section": "advancedType"}, None),
    ("preferences-units", ("menu", "app.preferences"), {"section": "units"}, None),
    ("preferences-black", ("menu", "app.preferences"), {"section": "black"}, None),
    ("paragraphStyleOptions-general", ("menu", "style.paragraph.create"), {}, None),
    ("paragraphStyleOptions-rules", ("menu", "style.paragraph.create"), {"section": "rules"}, None),
    ("paragraphStyleOptions-justify", ("menu", "style.paragraph.create"), {"section": "justify"}, None),
    ("paragraphStyleOptions-nested", ("menu", "style.paragraph.create"),
     {"section": "nested", "p.nestedStyles": [{"style": "[None]", "through": True, "count": 2,
                                               "until": {"kind": "words"}}]}, None),
    ("characterStyleOptions-chars", ("menu", "style.character.create"), {"section": "chars"}, None),
    ("characterStyleOptions-color", ("menu", "style.character.create"), {"section": "color"}, None),
    ("characterStyleOptions-openType", ("menu", "style.character.create"), {"section": "openType"}, None),
    ("toc", ("menu", "toc.generate"), {}, None),
    ("findChange", ("menu", "app.findChange"), {}, "caseSensitive"),
    ("keyboardShortcuts", ("menu", "app.keyboardShortcuts"), {"query": "zoom"}, "shortcut"),
    ("importOptions", ("dialog", "importOptions", IMPORTED), {}, None),
    ("textFrameOptions", ("menu", "object.textFrameOptions"), {}, None),
    ("stepAndRepeat", ("dialog", "cmd:edit.stepAndRepeat", {}), {}, "grid"),
    ("colorPicker", ("dialog", "colorPicker", {}), {}, None),
    ("paragraphRules", ("dialog", "paragraphRules", {}), {}, None),
    ("insertXref", ("dialog", "insertXref", {}), {}, None),
    ("findFont", ("dialog", "findFont", {}), {}, None),
    ("userDictionary", ("dialog", "userDictionary", {}), {}, None),
    ("layerOptions", ("dialog", "layerOptions", {"layers": [{"name": "Artwork", "visible": True},
                                                            {"name": "Notes", "visible": False}]}), {}, None),
    ("frameSize", ("dialog", "frameSize", {}), {}, None),
    ("fittingOptions", ("dialog", "fittingOptions", {}), {}, "autoFit"),
    # A form generated from a command's parameters.
    ("marginsAndColumns", ("dialog", "cmd:layout.marginsAndColumns", {}), {}, None),
    # Vowelled text (a file name and a message as a person may write them): every vowel sign over its
    # letter, the first letter of a word, one after a space and the last of the line alike.
    ("alert-vowels", ("dialog", "alert", {
        "file": "\u0633\u064f\u0645\u0652\u0643\u064f \u0627\u0644\u0652\u0648\u064e\u0631\u064e\u0642\u0650.quorvel",
        "message": "\u062a\u064e\u0639\u064e\u0630\u0651\u064e\u0631\u064e \u0641\u064e\u062a\u0652\u062d\u064f "
                   "\u0627\u0644\u0652\u0645\u0650\u0644\u064e\u0641\u0651\u0650 \u0644\u0650\u0623\u064e\u0646\u0651\u064e "
                   "\u0633\u064f\u0645\u0652\u0643\u064e \u0627\u0644\u0635\u0651\u064e\u0641\u0652\u062d\u064e\u0629\u0650 "
                   "\u0643\u064e\u0628\u0650\u064a\u0631\u064c"}), {}, None),
]


def clicks(c, win, what):
    if what in LABELS:
        ticks_by_label(c, win, what, what, LABELS[what])
    elif what == "section":
        clicks_section(c, win, "type", "section.type")
    elif what == "shortcut":
        # The shortcut button of a row stands left of the row's label; a click on it listens for keys.
        button = control_client.placed(c, "a shortcut button", lambda drawn: next(
            (w for w in drawn if w.get("role") == "button"
             and str(w.get("label", "")).startswith("view.zoomIn ")), None))
        if button:
            check(button["rect"][0] < 1000, f"the shortcut button stands left of its label: {button['rect']}")
            win.click(control_client.centre(button))
            wait_for("a click on it listens for keys", lambda: fields(c).get("recording") == "view.zoomIn")


def scenario(c):
    win = control_client.XWindow(c)
    c.run("app.language", lang="ar")
    c.run("file.newSample")
    win.move((700, 860))
    for name, (how, what, *given), later, click in DIALOGS:
        if how == "menu":
            open_by(c, "ui.menu.invoke", command=what)
        else:
            open_by(c, "ui.dialog.open", id=what, fields=given[0])
        check(control_client.open_dialog(c), f"{name} opens")
        for key, value in later.items():
            c("ui.dialog.set", field=key, value=value)
        win.move((700, 960))
        after_input(c, 3)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, f"dialog-{name}-ar")
        if click:
            clicks(c, win, click)
        c("ui.dialog.cancel")
        after_input(c)


def right_edge(w):
    return w["rect"][0] + w["rect"][2]


def combo_list(c, win):
    """Document Setup's intent drop-down opened with a click: its list hangs from the face's right
    edge; a click on its Web row chooses it."""
    open_by(c, "ui.menu.invoke", command="layout.documentSetup")
    win.move((700, 960))
    face = rightmost(c, "the intent drop-down", "other", PRINT)
    if not face:
        return
    win.click(control_client.centre(face))
    web = control_client.placed(c, "the open intent list", lambda drawn: next(
        (w for w in drawn if w.get("role") == "menuItem" and w.get("label") == WEB), None))
    if web:
        check(abs(right_edge(web) - right_edge(face)) <= 8,
              f"the list hangs from the face's right edge: {web['rect']} {face['rect']}")
        win.move((700, 960))
        after_input(c, 3)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "combo-open-ar")
        win.click(control_client.centre(web))
        wait_for("a click on its Web row chooses it", lambda: fields(c).get("intent") == "web")
    c("ui.dialog.cancel")
    after_input(c)


def page_menu(c, win):
    """The page menu of a spread's page: the submenu opens to the left of it; a click on the mirrored
    Duplicate Spread row duplicates the spread."""
    c.run("file.new", title="Pages", width=612, height=792, pages=3, facingPages=True)
    c.run("window.panel.activate", panel="pages")
    win.move((700, 960))
    thumb = control_client.widget(c, "the thumbnail of page 2", "button", "page 2")
    if not thumb:
        return
    win.move(control_client.centre(thumb))
    control_client.xdo("click", "3")
    sub = control_client.widget(c, "Apply Parent to Pages in the page menu", "menuItem", APPLY_PARENT)
    if sub:
        win.move(control_client.centre(sub))
        # The submenu sizes itself in a first frame drawn hidden, then stands at the left.
        wait_for("the submenu open to the left of its row", lambda: any(
            w.get("role") == "menuItem" and w.get("label") == NONE and right_of(sub, w) for w in control_client.widgets(c)))
        win.move((control_client.centre(sub)[0] + 20, control_client.centre(sub)[1]))
        after_input(c, 3)
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "page-menu-ar")
    entry = control_client.widget(c, "Duplicate Spread in the page menu", "menuItem", DUPLICATE)
    if entry:
        win.click(control_client.centre(entry))
        wait_for("a click on the mirrored row duplicates the spread", lambda: control_client.spreads_of(c) == [1, 2, 2])


def ruler_menu(c, win):
    """A right click on the top ruler opens its units menu, its rows' text at the right; a click on its
    Inches row sets the document's horizontal units."""
    rect = (c("ui.inspect").get("result") or {}).get("canvasRect")
    if not rect:
        return
    win.move((rect[0] + rect[2] / 2, rect[1] - 8))
    control_client.xdo("click", "3")
    inches = control_client.widget(c, "the ruler menu's Inches", "menuItem", INCHES)
    if not inches:
        return
    win.move((700, 960))
    after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "ruler-menu-ar")
    win.click(control_client.centre(inches))
    wait_for("a click on the mirrored Inches row sets the units", lambda: (c(
        "engine.execute", command="document.preferences", params={}).get("result") or {}).get("horizontalUnits") == "inches")


def book_and_links(c, win):
    """The Book panel with two chapters and the Links panel with a picture placed twice: mirrored rows
    (the diamond and the name at the right, Remove at the left; the name column at the right); a click
    on the link's name, at the right of its row, chooses it."""
    for name, pages in (("ch1.intro", 12), ("ch2", 8)):
        path = os.path.join(OUT, name + ".quorvel")
        c.run("file.new", title=name, width=300, height=400, pages=pages, facingPages=False)
        c.run("file.saveAs", path=path)
        c.run("file.close")
    c.run("book.new", path=os.path.join(OUT, "chapters.qvbook"))
    for name in ("ch1.intro", "ch2"):
        c.run("book.add", path=os.path.join(OUT, name + ".quorvel"))
    c.run("file.new", title="Links", width=612, height=792, pages=2, facingPages=False)
    photo = os.path.join(OUT, "photo.png")
    subprocess.run(["convert", "-size", "200x100", "xc:#c03030", photo], check=True)
    c.run("file.place", path=photo, x=100, y=100)
    c.run("file.place", path=photo, x=100, y=300)
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel="book")
    win.move((700, 960))
    name = control_client.widget(c, "the first chapter's name", "button", "ch1.intro")
    remove = control_client.widget(c, "the first chapter's Remove", "button", REMOVE)
    if name and remove:
        check(right_of(name, remove), f"Remove stands left of the name: {remove['rect']} {name['rect']}")
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "book-ar")
    c.run("window.panel.activate", panel="links")
    link = control_client.widget(c, "the link's name", "button", "photo.png")
    status = control_client.widget(c, "the link's status", "label", OK)
    if link and status:
        check(right_of(link, status), f"the name stands right of the status: {link['rect']} {status['rect']}")
    win.move((700, 960))
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "links-ar")
    # Found again: the grid's columns take their widths over its first frames.
    link = control_client.widget(c, "the link's name", "button", "photo.png")
    if link:
        win.click(control_client.centre(link))
        control_client.widget(c, "Go To, once the link is chosen", "button", GO_TO)


def tab_menu_and_glyphs(c, win):
    """A right click on a docked panel's tab opens its menu, its rows' text at the right; Group with
    has its arrow at the left, and over it the list of the other panels opens to the left of the menu,
    its rows' text at the right too, as the window's other mirrored menus do. The Glyphs panel's grid,
    taller than its area, keeps its scrollbar at the left, and a click on the bar's track scrolls it."""
    c.run("window.panel.activate", panel="properties")
    win.move((700, 960))
    # The tab farthest right (the strip reads from the right: its first), with room at its left for the
    # list.
    tab = control_client.widget(c, "the Properties tab", "tab", PROPERTIES)
    if not tab:
        return
    win.move(control_client.centre(tab))
    control_client.xdo("click", "3")
    group = control_client.widget(c, "Group with in the tab menu", "button", GROUP_WITH)
    if not group:
        return
    win.move(control_client.centre(group))
    pages = control_client.widget(c, "the Pages row of the list", "button", PAGES)
    if pages:
        # The list is measured in its first frame, unseen, and placed from the next: where it is seen.
        after_input(c, 3)
        pages = control_client.widget(c, "the Pages row of the list", "button", PAGES)
    if pages:
        check(right_of(group, pages), f"the list opens at the menu's left: {pages['rect']} {group['rect']}")
        control_client.window_matches_reviewed(c, OUT, REVIEWED, "dock-tab-menu-ar")
    win.click((700, 500))
    wait_for("a click outside closes the tab menu", lambda: not any(
        w.get("label") == GROUP_WITH for w in control_client.widgets(c)))
    c.run("window.panel.activate", panel="glyphs")
    win.move((700, 960))
    grid = control_client.widget(c, "the glyph grid", "other", "glyph_grid")
    if not grid:
        return
    after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "glyphs-ar")
    # Found again, as the frame the picture matched lays it out: a pixel off on the bar moves the
    # grid's scroll, which the next picture holds, by ten.
    grid = control_client.widget(c, "the glyph grid", "other", "glyph_grid")
    if not grid:
        return
    x, y, _, _ = grid["rect"]
    # The press held for frames before the release, as a slow hand holds it (or a loaded machine
    # delivers the release late): the grid stays where the press put it, as the next picture shows.
    win.move((x - 6, y + 300))
    control_client.xdo("mousedown", "1")
    after_input(c, 3)
    control_client.xdo("mouseup", "1")
    after_input(c, 3)
    wait_for("a click on the bar's track at the grid's left scrolls it", lambda: any(
        w.get("label") == "glyph_grid" and w["rect"][1] < y for w in control_client.widgets(c)))


def workspace_menu(c, win):
    """The application bar is mirrored, its workspace switcher near the bar's left end; the switcher's
    menu hangs under it from its right edge, as every button's menu in the mirrored window does (moved
    right as far as the window's left edge asks), and a click on one of its rows switches to that
    workspace."""
    def switcher_in(drawn):
        return next((w for w in drawn if w.get("role") == "menuItem" and w["rect"][1] < 40
                     and str(w.get("label", "")).endswith(" \u25be")), None)

    def switcher():
        return switcher_in(control_client.widgets(c))
    button = control_client.placed(c, "the workspace switcher", switcher_in)
    if not button:
        return
    check(button["rect"][0] < 720, f"the switcher stands in the bar's left half: {button['rect']}")
    # The rows the menu brings: menu rows under the switcher that were not drawn before it opened (the
    # dock's menus stand at the left too).
    before = {(w.get("label"), tuple(w["rect"])) for w in control_client.widgets(c) if w.get("role") == "menuItem"}
    win.click(control_client.centre(button))

    def rows(drawn):
        return [w for w in drawn if w.get("role") == "menuItem" and (w.get("label"), tuple(w["rect"])) not in before
                and button["rect"][1] + button["rect"][3] <= w["rect"][1] < 400]
    shown = control_client.placed(c, "the open workspace menu", lambda drawn: (lambda r: r if len(r) > 3 else None)(rows(drawn)))
    if not shown:
        return
    right = max(right_edge(w) for w in shown)
    left = min(w["rect"][0] for w in shown)
    check((abs(right - right_edge(button)) <= 12 or left <= 12) and left < button["rect"][0],
          f"the menu hangs from the switcher's right edge, extending left: {button['rect']} {[w['rect'] for w in shown]}")
    win.move((700, 960))
    # The picture of a frame that draws the menu as the click left it: the switcher open over its rows,
    # and nothing under the pointer, which left the window.
    def left_open():
        drawn = control_client.widgets(c)
        now = [w["label"] for w in rows(drawn)]
        return (now == [w["label"] for w in shown] and not any(w.get("hovered") for w in drawn)
                and any(w.get("selected") and w["rect"] == button["rect"] for w in drawn))
    wait_for("the workspace menu drawn open with nothing hovered", left_open)
    after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "workspace-menu-ar")
    second = sorted(shown, key=lambda w: w["rect"][1])[1]
    win.click(control_client.centre(second))
    wait_for("a click on its second row switches the workspace", lambda: (lambda b: b and b["label"] == second["label"] + " \u25be")(switcher()))


def about_tooltip(c, win):
    """The About window's Contributors tab, its bar mirrored and a click on one of its choices, then the
    pointer resting on the order button: its tooltip's Arabic letters read as a label's do (the toolkit
    drew the text as stored, its letters unjoined and in reverse order)."""
    open_by(c, "ui.menu.invoke", command="help.about")
    tab = control_client.widget(c, "the Contributors tab", "tab", CONTRIBUTORS)
    if not tab:
        return
    win.click(control_client.centre(tab))
    # Its bar reads from the right: "Show", the name choices, the sorting, then the layout choices.
    bar = [control_client.widget(c, f"the bar's {role} {label}", role, label)
           for role, label in (("label", SHOW), ("button", USERNAME), ("button", REAL_NAME), ("button", "credits_sort"),
                               ("button", GRAB_BAG), ("button", TABLE))]
    if not all(bar):
        return
    check(all(right_of(a, b) for a, b in zip(bar, bar[1:])), f"the bar reads from the right: {[w['rect'] for w in bar]}")
    # A click on a mirrored choice through the X server chooses it.
    win.click(control_client.centre(bar[2]))
    wait_for("a click on Real name chooses it", lambda: any(
        w.get("selected") and w.get("label") == REAL_NAME for w in control_client.widgets(c)))
    arrow = control_client.widget(c, "the order button", "button", "\u25b2")
    if not arrow:
        return
    win.move(control_client.centre(arrow))
    after_input(c, 3)
    control_client.window_matches_reviewed(c, OUT, REVIEWED, "about-order-tooltip-ar")
    control_client.xdo("key", "Escape")
    after_input(c)


# Texts as the Arabic table gives them.
PRINT = "\u0637\u0628\u0627\u0639\u0629"  # "Print"
WEB = "\u0627\u0644\u0648\u064a\u0628"  # "Web"
APPLY_PARENT = ("\u062a\u0637\u0628\u064a\u0642 \u0627\u0644\u0635\u0641\u062d\u0629 \u0627\u0644\u0623\u0645 "
                "\u0639\u0644\u0649 \u0627\u0644\u0635\u0641\u062d\u0627\u062a")  # "Apply Parent to Pages"
NONE = "[\u0628\u0644\u0627]"  # "[None]"
DUPLICATE = "\u062a\u0643\u0631\u0627\u0631 \u0627\u0644\u0641\u0631\u062f\u0629"  # "Duplicate Spread"
REMOVE = "\u0625\u0632\u0627\u0644\u0629"  # "Remove"
OK = "\u0645\u0648\u0627\u0641\u0642"  # "OK"
INCHES = "\u0628\u0648\u0635\u0627\u062a"  # "Inches"
PROPERTIES = "\u0627\u0644\u062e\u0635\u0627\u0626\u0635"  # "Properties"
GROUP_WITH = "\u0627\u0644\u062a\u062c\u0645\u064a\u0639 \u0645\u0639"  # "Group with"
PAGES = "\u0627\u0644\u0635\u0641\u062d\u0627\u062a"  # "Pages"
GO_TO = "\u0627\u0644\u0627\u0646\u062a\u0642\u0627\u0644 \u0625\u0644\u0649"  # "Go To"
CONTRIBUTORS = "\u0627\u0644\u0645\u0633\u0627\u0647\u0645\u0648\u0646"  # "Contributors"
SHOW = "\u0625\u0638\u0647\u0627\u0631"  # "Show"
USERNAME = "\u0627\u0633\u0645 \u0627\u0644\u0645\u0633\u062a\u062e\u062f\u0645"  # "Username"
REAL_NAME = "\u0627\u0644\u0627\u0633\u0645 \u0627\u0644\u062d\u0642\u064a\u0642\u064a"  # "Real name"
GRAB_BAG = "\u062d\u0642\u064a\u0628\u0629 \u0645\u062a\u0646\u0648\u0639\u0627\u062a"  # "Grab bag"
TABLE = "\u062c\u062f\u0648\u0644"  # "Table"


def whole(c):
    scenario(c)
    win = control_client.XWindow(c)
    combo_list(c, win)
    page_menu(c, win)
    ruler_menu(c, win)
    book_and_links(c, win)
    tab_menu_and_glyphs(c, win)
    workspace_menu(c, win)
    about_tooltip(c, win)


sys.exit(control_client.run_in_window(whole, BIN, OUT))
