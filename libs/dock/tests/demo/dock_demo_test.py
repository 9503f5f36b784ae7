#!/usr/bin/env python3
"""The dock surface in a real window under a virtual X server (run inside xvfb-run), with openbox as
window manager so that the demo's window has the keyboard focus and another window can take it.

xdotool presses, moves in steps and releases the pointer to drag a tab onto another group's edge,
onto a strip and onto empty space, a splitter and a floating window's grip; Escape and activating the
other window in the middle of drags cancel them. The actions the demo prints must be the ones the
gestures make. Then screenshots of three fixed layouts in two brightnesses (ImageMagick's import of
the window) are compared with the reviewed ones.

Arguments: the dock_demo binary, an output folder, the folder of reviewed screenshots.
"""
import json
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

BIN, OUT, REVIEWED = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(OUT, ignore_errors=True)
os.makedirs(OUT)
# Mesa's software renderer leaves allocations at exit that the leak checker cannot attribute.
os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"


wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# Windows mapped before the window manager runs are not managed as the tests expect (and GLFW needs
# it announced: wait_for_window_manager.sh).
if subprocess.run(["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wait_for_window_manager.sh")]).returncode:
    wm.kill()
    sys.exit("the window manager never announced itself")
err = open(os.path.join(OUT, "stderr.log"), "w")
demo = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, text=True, bufsize=1)
lines = queue.Queue()
log = []


def reader():
    with open(os.path.join(OUT, "output.log"), "w") as out:
        for line in demo.stdout:
            out.write(line)
            out.flush()
            lines.put(line.rstrip("\n"))


threading.Thread(target=reader, daemon=True).start()


def fail(message):
    print("dock demo: " + message, file=sys.stderr)
    print("--- output\n" + "\n".join(log[-80:]), file=sys.stderr)
    err.flush()
    with open(os.path.join(OUT, "stderr.log")) as f:
        print("--- stderr\n" + f.read()[-4000:], file=sys.stderr)
    demo.kill()
    wm.kill()
    sys.exit(1)


def expect(prefix, timeout=60):
    """The lines up to and including the first starting with `prefix` (a loaded machine may be slow)."""
    got = []
    end = time.time() + timeout
    while True:
        try:
            line = lines.get(timeout=max(end - time.time(), 0.01))
        except queue.Empty:
            fail("timed out waiting for \"%s\"" % prefix)
        log.append(line)
        got.append(line)
        if line.startswith(prefix):
            return got


def send(command):
    demo.stdin.write(command + "\n")
    demo.stdin.flush()


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30)


expect("window")
wid = None
for _ in range(300):
    found = subprocess.run(["xdotool", "search", "--name", "^Dock demo$"], capture_output=True, text=True).stdout.split()
    other = subprocess.run(["xdotool", "search", "--name", "^Dock demo other$"], capture_output=True, text=True).stdout.split()
    if found and other:
        wid, oid = found[0], other[0]
        break
    time.sleep(0.1)
if wid is None:
    fail("no window")


def activate(window):
    """The focus given to WINDOW, once the demo has run frames after it (a mark, whose lines are kept
    for the next settled())."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=20, capture_output=True)
    held.extend(marked())


def show(layout, brightness="dark"):
    send("layout " + layout)
    send("brightness " + brightness)
    expect("shown %s %s" % (layout, brightness))


marks = 0
held = []  # lines read by a mark that settled() has not given yet


def marked():
    """The lines the demo printed up to a new mark, which it answers a few frames after it reads it:
    by then the input sent before it has come and been drawn."""
    global marks
    marks += 1
    send("mark %d" % marks)
    return expect("mark %d" % marks)[:-1]


def settled():
    """The lines the demo printed since the last settled(), once everything sent before has been drawn."""
    got = held + marked()
    held.clear()
    return got


def nodes():
    send("nodes")
    out = {}
    for line in expect("nodes end")[:-1]:
        if not line.startswith("node "):
            continue
        _, role, x0, y0, x1, y1, label = line.split(" ", 6)
        out[(role, label)] = (float(x0), float(y0), float(x1), float(y1))
    return out


def centre(r):
    return ((r[0] + r[2]) / 2, (r[1] + r[3]) / 2)


def drawn():
    """Waits until the demo has drawn frames with the input sent before (a mark, whose lines are kept
    for the next settled()): each step of a gesture reaches a frame of its own, as a hand's do."""
    held.extend(marked())


def drag(start, to, steps=10, mid=None):
    """Presses at `start`, moves in steps to `to` (`mid(i)` runs before step i), releases."""
    x0, y0 = start
    x1, y1 = to
    xdo("mousemove", "--window", wid, round(x0), round(y0))
    drawn()
    xdo("mousedown", 1)
    drawn()
    for i in range(1, steps + 1):
        if mid:
            mid(i)
        xdo("mousemove", "--window", wid, round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
        drawn()
    xdo("mouseup", 1)


def actions(got):
    return [json.loads(line[len("action "):]) for line in got if line.startswith("action ")]


def check(name, got, want):
    if got != want:
        fail("%s: actions %s, expected %s" % (name, json.dumps(got), json.dumps(want)))


activate(wid)
show("tree")
n = nodes()
tab = {label: r for (role, label), r in n.items() if role == "tab"}
for t in ("Document", "Notes", "Swatches", "Colors", "Links", "Info"):
    if t not in tab:
        fail("no tab " + t)

# A tab onto another group's left edge: a split beside it.
links = tab["Links"]
drag(centre(tab["Document"]), (links[0] + 6, links[3] + 120))
check("onto an edge", actions(settled()), [{"Move": {"panel": "document", "anchor": "links", "placement": {"Split": "Left"}}}])

show("tree")
# A tab onto a strip, left of a tab's middle: before that tab.
colors = tab["Colors"]
drag(centre(tab["Notes"]), (colors[0] + 3, centre(colors)[1]))
check("onto a strip", actions(settled()), [{"Move": {"panel": "notes", "anchor": "swatches", "placement": {"Tab": {"before": "colors"}}}}])

show("tree")
# A tab onto the status band, where no group is: a window of its group's size where the pointer left
# it (its group reaches from its tab to the dock's right and bottom edges, 1000 and 660), kept on the
# screen (1000 by 700).
press = centre(tab["Links"])
drag(press, (300, 680))
got = actions(settled())
if len(got) != 1 or list(got[0]) != ["Float"] or got[0]["Float"]["panel"] != "links":
    fail("onto empty space: actions %s" % json.dumps(got))
x, y, w, h = got[0]["Float"]["rect"]
want_w, want_h = 1000 - links[0], 660 - links[1]
# The drag starts a step after the press, which the grab is measured from.
want_x = 300 - (press[0] - links[0])
want_y = min(680 - (press[1] - links[1]), 700 - want_h)
if abs(w - want_w) > 0.01 or abs(h - want_h) > 0.01 or abs(x - want_x) > 40 or abs(y - want_y) > 30:
    fail("onto empty space: a window %s, expected about %s" % ([x, y, w, h], [want_x, want_y, want_w, want_h]))

show("tree")
# The root splitter, 40 points right: the first part 260 + 40 long, kept a fixed first length.
drag((262, 300), (302, 300), steps=5)
got = actions(settled())
if not got or any(list(a) != ["ResizeSplit"] or a["ResizeSplit"]["path"] != [] for a in got):
    fail("splitter: actions %s" % json.dumps(got))
if got[-1]["ResizeSplit"]["size"] != {"FixedFirst": 300}:
    fail("splitter: ended at %s" % json.dumps(got[-1]))

show("tree")
# The floating window's grip, 40 right and 30 up: a move each frame, ending there; then its drop.
grip = n[("button", "Move to group")]
start = centre(grip)
drag(start, (start[0] + 40, start[1] - 30), steps=8)
got = settled()
moves = actions(got)
if not moves or any(list(a) != ["MoveFloating"] for a in moves):
    fail("grip: actions %s" % json.dumps(moves))
if moves[-1]["MoveFloating"] != {"panel": "info", "rect": [700, 30, 280, 200]}:
    fail("grip: ended at %s" % json.dumps(moves[-1]))
if not any(line.startswith("dropped info ") for line in got):
    fail("grip: no drop at the release")


def cancel_by(how):
    def mid(i):
        if i == 5:
            if how == "escape":
                xdo("key", "Escape")
                drawn()
            else:
                activate(oid)
    return mid


for how in ("escape", "focus"):
    show("tree")
    activate(wid)
    # A panel drag cancelled drops nothing.
    drag(centre(tab["Document"]), (links[0] + 6, links[3] + 120), mid=cancel_by(how))
    got = actions(settled())
    check("a tab drag cancelled by " + how, got, [])
    activate(wid)
    # A window move cancelled puts the window back where it was.
    drag(start, (start[0] + 60, start[1] + 40), steps=10, mid=cancel_by(how))
    moves = actions(settled())
    if not moves or moves[-1] != {"MoveFloating": {"panel": "info", "rect": [660, 60, 280, 200]}}:
        fail("a window move cancelled by %s: actions %s" % (how, json.dumps(moves)))
    activate(wid)

# The three layouts in both brightnesses against the reviewed pictures.
# (The pointer rests on the status band, away from every grip's highlight.)
xdo("mousemove", "--window", wid, 200, 690)
missing = []
for layout in ("tree", "floating", "mixed"):
    for brightness in ("dark", "light"):
        show(layout, brightness)
        name = "%s-%s.png" % (layout, brightness)
        path = os.path.join(OUT, name)
        reviewed = os.path.join(REVIEWED, name)
        ae = None
        for _ in range(60):
            subprocess.run(["import", "-window", wid, path], check=True, timeout=60)
            if not os.path.exists(reviewed):
                break
            r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", path, reviewed, "null:"],
                               capture_output=True, text=True)
            ae = r.stderr.strip()
            if ae.isdigit() and int(ae) <= 200:
                break
            time.sleep(0.5)
        else:
            fail("%s differs from the reviewed picture (compare says %s)" % (name, ae))
        if not os.path.exists(reviewed):
            missing.append(name)

send("quit")
demo.wait(timeout=60)
wm.kill()
if missing:
    print("dock demo: no reviewed pictures for %s: look at them in %s and copy them to %s" %
          (", ".join(missing), OUT, REVIEWED), file=sys.stderr)
    sys.exit(1)
if demo.returncode != 0:
    fail("exit status %d" % demo.returncode)
print("dock demo: ok")
