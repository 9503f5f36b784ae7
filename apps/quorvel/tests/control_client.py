"""What the tests that drive the real program share: starting quorvel with a control port chosen by
the system, and a client of its control channel (one JSON request a line, one reply a line)."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import struct
import tempfile
import time
import zipfile
import zlib

# How much longer than usual the program may take for each wait here (its start, a reply, its exit, a
# state to come about): QUORVEL_TEST_TIME_SCALE, e.g. 10 for a ThreadSanitizer build, whose program
# runs many times slower. What is checked stays the same.
TIME_SCALE = max(1.0, float(os.environ.get("QUORVEL_TEST_TIME_SCALE") or 1))

WAIT_FOR_WINDOW_MANAGER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "libs", "dock",
                                       "tests", "wait_for_window_manager.sh")


def start_program(binary, out, name, args=(), env=None):
    """Starts `binary --control 0 ARGS`, its standard error in OUT/NAME.err; gives the process, the port
    it listens on and the open error file."""
    err = open(os.path.join(out, name + ".err"), "wb+")
    p = subprocess.Popen([binary, "--control", "0", *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=err, env=env)
    for _ in range(int(1200 * TIME_SCALE)):
        err.seek(0)
        m = re.search(rb"quorvel: control server listening on 127\.0\.0\.1:(\d+)\n", err.read())
        if m:
            return p, int(m.group(1)), err
        if p.poll() is not None:
            break
        time.sleep(0.05)
    err.seek(0)
    print(err.read().decode(errors="replace"), file=sys.stderr)
    raise SystemExit("no control port")


# The panel arrangement the window tests start with: the docking surface holding Properties, Pages and
# Layers, as a user's first panel command stores it. Without a stored layout (a new user's first
# start, a built-in workspace) the program draws the older dock and icon columns, which only the
# tests of that arrangement and of a first start see.
DOCKED = {"docking": {"root": {"Tabs": {"panels": ["properties", "pages", "layers"], "active": 0}}, "floating": []}}


def fresh_run(out, ui_json=None, new_user=False):
    """Empties OUT for a run and gives the path of its configuration folder, OUT/config, holding a
    ui.json of UI_JSON's members and the stored panel layout of DOCKED (unless UI_JSON has its own).
    NEW_USER: the folder is left for the program to make at its first write, as a new user's is, with
    UI_JSON as ui.json when given."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    config = os.path.join(out, "config")
    if not new_user:
        write_ui_json(config, ui_json)
    elif ui_json is not None:
        os.makedirs(config)
        with open(os.path.join(config, "ui.json"), "w") as f:
            f.write(ui_json)
    return config


def recovery_entries(config):
    """The documents in the recovery folder of a configuration folder."""
    found = []
    for folder, _, files in os.walk(os.path.join(config, "Recovery")):
        found += [os.path.join(folder, f) for f in files if f.endswith(".quorvel")]
    return found


def write_ui_json(config, ui_json=None):
    """Writes CONFIG/ui.json of UI_JSON's members and the stored panel layout of DOCKED (unless UI_JSON
    has its own), making the folder if need be."""
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "ui.json"), "w") as f:
        f.write(json.dumps({**DOCKED, **json.loads(ui_json or "{}")}, indent=2))


def program_env(config, path_first=None, **extra):
    """The environment the program runs in: this one with QUORVEL_CONFIG_DIR=CONFIG, the folder
    PATH_FIRST (stand-in programs) ahead of PATH when given, the variables EXTRA, and ASan's leak
    check off (Mesa's software renderer leaves allocations at exit that it cannot attribute; the
    interface's own leaks are checked by its harness tests)."""
    env = dict(os.environ, QUORVEL_CONFIG_DIR=config, **extra)
    if path_first is not None:
        env["PATH"] = path_first + os.pathsep + env.get("PATH", "")
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def answering_zenity(out):
    """A stand-in zenity in OUT/bin that answers the first line of OUT/answers (taking it off), or is
    cancelled when there is none; gives the folder, for program_env's PATH_FIRST."""
    folder = os.path.join(out, "bin")
    os.makedirs(folder)
    answers = os.path.join(out, "answers")
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nline=$(head -n 1 {answers} 2>/dev/null)\n[ -n "$line" ] || exit 1\n'
                f'sed -i 1d {answers}\nprintf "%s\\n" "$line"\n')
    os.chmod(path, 0o755)
    return folder


def answer_dialog(out, path):
    """The next answer of the stand-in zenity of OUT (answering_zenity)."""
    with open(os.path.join(out, "answers"), "a") as f:
        f.write(path + "\n")


def banded_book(c, pages, text):
    """A new document of PAGES pages, each with a text frame full of TEXT under a translucent band
    (which the exports flatten into an image), made by one script; whether the script ran."""
    c.run("file.new", title="Book", width=420, height=595, pages=pages, facingPages=False)
    lines = []
    for spread in range(pages):
        lines.append("frame.create " + json.dumps(
            {"spread": spread, "rect": [36, 36, 384, 559], "content": "text", "text": text, "caret": False}))
        lines.append("frame.create " + json.dumps({"spread": spread, "rect": [60, 200, 360, 400]}))
        lines.append('object.fill {"swatch": "[Black]", "tint": 0.4}')
        lines.append('object.opacity {"opacity": 0.5}')
    r = c("engine.execute", command="script.run", params={"text": "\n".join(lines)})
    check(r.get("ok"), f"script.run: {str(r)[:300]}")
    return bool(r.get("ok"))


def repeating_zenity(out):
    """A stand-in zenity in OUT/bin that answers the path last given to choose_path, as often as it is
    asked; gives the folder, for program_env's PATH_FIRST."""
    folder = os.path.join(out, "bin")
    os.makedirs(folder)
    path = os.path.join(folder, "zenity")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\ncat {os.path.join(out, "next-path")}\n')
    os.chmod(path, 0o755)
    return folder


def choose_path(out, path):
    """The path the stand-in zenity of OUT (repeating_zenity) answers from now on."""
    with open(os.path.join(out, "next-path"), "w") as f:
        f.write(path + "\n")


def start_window_manager(display=None):
    """Openbox, to manage the program's window, once it has announced itself (the dock tests'
    wait_for_window_manager.sh says why GLFW needs that); the caller terminates it. An openbox that
    ends before it announces itself is started once more (on a loaded machine one has ended so, its
    test failing a minute later for want of a window manager); one that still does not, or that runs
    a minute without announcing itself, ends the test saying which, with what openbox wrote. DISPLAY,
    when given, is the X display it manages (else this process's)."""
    env = dict(os.environ, DISPLAY=display) if display else None
    why = ""
    for attempt in (1, 2):
        with tempfile.TemporaryFile() as err:
            wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=err, env=env)
            deadline = time.monotonic() + 60 * TIME_SCALE
            while wm.poll() is None and time.monotonic() < deadline:
                if subprocess.run(["sh", WAIT_FOR_WINDOW_MANAGER, "1"], env=env).returncode == 0:
                    return wm
            running = wm.poll() is None
            if running:
                wm.kill()
            wm.wait()
            err.seek(0)
            said = err.read().decode("utf-8", errors="replace").strip()[-2000:]
        why = (f"openbox ran {int(60 * TIME_SCALE)} s without announcing itself" if running else
               f"openbox ended with status {wm.returncode} before announcing itself") + (f": {said}" if said else "")
        if running:
            break
        print(f"{why} (attempt {attempt})", file=sys.stderr)
    raise SystemExit(f"openbox did not start: {why}")


def start_display():
    """A virtual X server of the caller's own (Xvfb, as xvfb-run starts it for the test, a screen of
    1600 x 1000 and -noreset), for a second program that runs beside the first without sharing its
    screen, keyboard focus or window manager: the server's process, which the caller terminates, and
    its display name."""
    read, write = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-noreset",
                          "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    # The server writes its display number once it takes connections; nothing when it ends first.
    with os.fdopen(read, "rb") as f:
        number = f.readline().strip()
    if not number.isdigit():
        x.kill()
        x.wait()
        raise SystemExit(f"Xvfb did not start (exit status {x.poll()})")
    return x, ":" + number.decode()


def built_program(build):
    """The program of BUILD (a build folder, or the binary itself), or None, saying how to build it,
    when there is none: what the window benches take as their first argument."""
    binary = build if os.path.isfile(build) else os.path.join(build, "apps", "quorvel", "quorvel")
    if not os.access(binary, os.X_OK):
        print(f"build {binary} first (cmake --preset release && cmake --build build/release --target quorvel)")
        return None
    return binary


def start_client(binary, out, env):
    """The program started with ENV (its standard error in OUT/quorvel.err) and a client of its control
    channel, which xdo and XWindow wait on from then on (pace_with)."""
    app, port, _ = start_program(binary, out, "quorvel", env=env)
    c = Client(port)
    pace_with(c)
    return app, c


def start_in_window(binary, out, ui_json=None, new_user=False):
    """A fresh run (fresh_run), openbox and the program with a control port; gives the window manager,
    the program and a client."""
    env = program_env(fresh_run(out, ui_json, new_user))
    wm = start_window_manager()
    app, c = start_client(binary, out, env)
    return wm, app, c


FAILURES = []


def inspect(c, **params):
    """ui.inspect's result, or {} when the program gave none (an error, a closed channel). The program
    answers it between frames when it has nothing else to do (perf.idle); frame=True runs a frame for
    it, whose figures (perf.frameMs) it then gives."""
    return c("ui.inspect", **params).get("result") or {}


def shown_canvas(c):
    """ui.inspect's result once the active document's canvas has been drawn: a canvas rectangle and a
    view fitted to it. The rectangle alone may still be the one an earlier document's canvas left, and
    a new document's view is fitted in the first frame that draws its canvas, so the view read before
    that frame is not the one the window shows. None (noted as failed) when the canvas never shows."""
    return wait_for("the canvas drawn with its view fitted", lambda: (
        lambda r: r if r.get("canvasRect") and (r.get("view") or {}).get("fitted") else None)(
            inspect(c)))


def letter_page(c, title):
    """A new document of one 612 x 792 point page, shown and focused in the window: the canvas
    rectangle, the zoom and `at(x, y)`, the screen point of a page point (canvas x = page x - 306);
    (None, None, None) when the canvas never shows."""
    c.run("file.new", title=title, width=612, height=792, pages=1, facingPages=False)
    shown = shown_canvas(c)
    if not shown:
        return None, None, None
    c("ui.focus")
    rect, view = shown["canvasRect"], shown["view"]
    origin, zoom = view["origin"], view["zoom"]

    def at(x, y):
        return rect[0] + (x - 306 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom

    return rect, zoom, at


def frame_times(c, frames=20):
    """The next FRAMES frame times the program behind C reports (perf.frameMs), milliseconds."""
    return [(inspect(c, frame=True).get("perf") or {}).get("frameMs") or 0.0 for _ in range(frames)]


def frames_with_and_without(c, turn_off, turn_on, rounds=4, frames=5):
    """Frame times (frame_times) with a part of the window shown and without it, in turns, so that a
    stretch in which the machine is busy elsewhere falls on both rather than on one of them: TURN_OFF()
    and TURN_ON() hide and show it. The two lists of times."""
    on, off = [], []
    for _ in range(rounds):
        on += frame_times(c, frames)
        turn_off()
        off += frame_times(c, frames)
        turn_on()
    return on, off


def check_frame_cost(what, on, off):
    """Prints the frame times with and without a part (frames_with_and_without) for the record, and
    checks that the typical frame with it costs no more than twice the one without and 50 ms: timings
    belong to the benches, this only catches work that grows out of bounds. The typical frame, not the
    slowest: on a busy machine one frame of either run may wait for the cores (the sanitizers' build is
    slow in itself)."""
    print(f"{what}: on {median(on):.1f} ms (slowest {max(on):.1f}), off {median(off):.1f} ms (slowest {max(off):.1f})",
          file=sys.stderr)
    check(median(on) <= median(off) * 2 + 50, f"{what}: {median(on):.1f} ms against {median(off):.1f} ms without it")


def hundred_frames_a_page(c, pages):
    """100 frames in a grid on each of the active document's first PAGES spreads, made by one script;
    the ids of every item of the document."""
    steps = ["frame.create " + json.dumps({"spread": p, "rect": [40 + (k % 10) * 52, 60 + (k // 10) * 70,
                                                                  80 + (k % 10) * 52, 110 + (k // 10) * 70]})
             for p in range(pages) for k in range(100)]
    c.run("script.run", text="\n".join(steps))
    return [i["id"] for s in (c.run("document.inspect") or {}).get("spreads", []) for i in s.get("items", [])]


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def check(cond, what):
    """Notes a failed check (the test's exit status counts FAILURES) and says so on standard error."""
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def act(c, name, method, **params):
    """One control request that must succeed (else NAME is noted as failed), then the frames it
    changes: the input it queued delivered and three frames after it (after_control_input)."""
    r = c(method, **params)
    check(r.get("ok"), f"{name}: {r}")
    after_control_input(c)


def previews_and_caret(c):
    """The stories' previews and the text selection document.inspect gives."""
    doc = c.run("document.inspect") or {}
    return [s.get("preview") for s in doc.get("stories", [])], (doc.get("selection") or {}).get("text") or {}


def typing_into_a_frame(c, title, text):
    """A letter page titled TITLE holding a frame of TEXT, the type tool chosen, input paced by the
    program's frames and the widget record on: gives the page's mapping from points to the window
    and the program's X window, or (None, None) without a page."""
    _, _, at = letter_page(c, title)
    if at is None:
        return None, None
    c.run("frame.create", rect=[72, 72, 540, 300], content="text", text=text)
    c.run("tool.select", tool="type")
    after_input(c, 3)
    w = XWindow(c)
    pace_with(c)
    widgets(c)  # turns the record on
    return at, w


def widgets(c):
    """The widgets the program's last frame drew (ui.widgets: role, label, rect [x, y, w, h], enabled,
    selected, and focused or hovered when so); the first request turns the record on and is answered
    empty."""
    return (c("ui.widgets") or {}).get("result") or []


def placed(c, what, pick, seconds=30):
    """What `pick(widgets(c))` gives (a widget of ui.widgets, or a list of them), once two frames drawn
    one after the other have drawn it at the same place; None (noted as failed, WHAT naming it) when
    it never comes to rest. A window that opens is laid out over its first frames (sized to what it
    holds, then placed by that size), and a list grows as what it shows comes: a click aimed where a
    widget stood a frame before may land beside it. Each ui.widgets request runs a frame of its own,
    so two answers in a row are of two frames."""
    def place(found):
        return found["rect"] if isinstance(found, dict) else [w["rect"] for w in found]
    seen = [None]

    def probe():
        now = pick(widgets(c))
        before, seen[0] = seen[0], now
        return now if now and before and place(now) == place(before) else None
    return wait_for(what, probe, seconds)


def widget(c, what, role, label, index=0):
    """The widget of ROLE and LABEL as the program drew it (the INDEX-th of them, top to bottom), once
    it stands still (placed); None (noted as failed, WHAT naming it) when none does."""
    def pick(drawn):
        found = sorted((w for w in drawn if w.get("role") == role and w.get("label") == label),
                       key=lambda w: (w["rect"][1], w["rect"][0]))
        return found[index] if len(found) > index else None
    return placed(c, what, pick)


def centre(w):
    """The window point at the middle of a widget of ui.widgets."""
    x, y, width, height = w["rect"]
    return (round(x + width / 2), round(y + height / 2))


def spreads_of(c):
    """The number of pages of each spread of the active document."""
    doc = c("document.inspect").get("result") or {}
    return [len(s.get("pages") or []) for s in doc.get("spreads") or []]


def open_dialog(c):
    """The open dialog as ui.inspect gives it ({"id", "fields"}), or {} when none is open."""
    return c("ui.inspect")["result"].get("dialog") or {}


def wait_for(what, probe, seconds=30):
    """Polls `probe` until it gives a true value, which it returns; after `seconds` notes WHAT as failed.
    The pauses between polls start at 10 ms and double up to 100 ms: most states come about within a
    frame or two of the input that makes them, and a probe over the control channel costs the program
    a frame, so a long wait polls no more often than before."""
    end = time.time() + seconds * TIME_SCALE
    pause = 0.01
    while time.time() < end:
        value = probe()
        if value:
            return value
        time.sleep(pause)
        pause = min(2 * pause, 0.1)
    check(False, what)
    return None



def dialog_from_drawn_menu(c, win, menu, label, dialog_id):
    """Opens the dialog DIALOG_ID as a person does: a click on the title of MENU, then one on its entry
    LABEL, each where the window drew it and given through the X server (WIN an XWindow), where
    dialog_from_menu clicks over the control channel at points it is given. Waits for the dialog to
    be open and gives whether it is; a title, an entry or a dialog that never comes is noted as
    failed."""
    title = widget(c, f"the {menu} menu's title", "menuItem", menu)
    if title:
        win.click(centre(title))
    entry = widget(c, f"{label} in the {menu} menu", "menuItem", label)
    if entry:
        win.click(centre(entry))
    return wait_for(f"the {dialog_id} dialog", lambda: open_dialog(c).get("id") == dialog_id)


def _rgba_rows(path):
    """The rows of the PNG file PATH as little-endian integers of their bytes, or None when it is not
    one this reads: 8-bit RGBA, not interlaced, every row filtered None or Up (the filter the
    program's own pictures take). A file it does not read is left to ImageMagick."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return _rgba_rows_of(data)


def _rgba_rows_of(data):
    """_rgba_rows of a file's bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, header, packed = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed.append(body)
        elif kind == b"IEND":
            break
    if header is None or header[2:5] != (8, 6, 0) or header[6] != 0:
        return None
    width, height = header[0], header[1]
    try:
        raw = zlib.decompress(b"".join(packed))
    except zlib.error:
        return None
    stride = 4 * width
    if len(raw) != (stride + 1) * height:
        return None
    # Up adds the byte above to each byte, modulo 256: the sum of whole rows as integers, the carry out
    # of each byte's top bit kept from the next byte (the low seven bits added, the top bits xored in).
    low, top = int.from_bytes(b"\x7f" * stride, "little"), int.from_bytes(b"\x80" * stride, "little")
    rows, above = [], 0
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], int.from_bytes(raw[at + 1:at + 1 + stride], "little")
        if kind == 2:
            row = ((row & low) + (above & low)) ^ ((row ^ above) & top)
        elif kind != 0:
            return None
        rows.append(row)
        above = row
    return width, rows


def write_rgba_png(path, width, rows):
    """Writes ROWS (little-endian integers of a row's bytes, as _rgba_rows gives them) as an 8-bit RGBA
    PNG of WIDTH pixels, every row filtered Up, which _rgba_rows reads back: the form the tests keep
    their cropped pictures and the reviewed ones in, so that two of the same pixels are the same bytes."""
    stride = 4 * width
    low, top = int.from_bytes(b"\x7f" * stride, "little"), int.from_bytes(b"\x80" * stride, "little")
    packed, above = [], 0
    for row in rows:
        # Up takes the byte above from each byte, modulo 256: each byte lifted past its top bit, so that
        # no borrow leaves it, and the top bits xored back in.
        packed.append(b"\x02" + (((row | top) - (above & low)) ^ ((row ^ above ^ top) & top)).to_bytes(stride, "little"))
        above = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(packed), 6))
                + chunk(b"IEND", b""))


def crop_png(source, path, width, height, left=0, top=0):
    """The WIDTH x HEIGHT pixels of the picture SOURCE from (LEFT, TOP) written to PATH (write_rgba_png),
    as ImageMagick's `-crop WxH+L+T +repage` gives them for a region within the picture; False, nothing
    written, when _rgba_rows does not read SOURCE or the region is not within it."""
    read = _rgba_rows(source)
    if read is None:
        return False
    full, rows = read
    if left < 0 or top < 0 or width <= 0 or height <= 0 or left + width > full or top + height > len(rows):
        return False
    mask = (1 << (32 * width)) - 1
    write_rgba_png(path, width, [(row >> (32 * left)) & mask for row in rows[top:top + height]])
    return True


# The reviewed picture last read by _pixels_apart, its file's bytes and its rows: the tries of
# matches_reviewed hold the window against the same picture again and again.
_reviewed_rows = (None, None)


def _pixels_apart(shot, reviewed):
    """How many pixels of the two pictures differ at all (any channel by any amount): 0 for two PNG
    files of the same bytes, else None when either is not a picture _rgba_rows reads or their sizes
    differ."""
    global _reviewed_rows
    try:
        with open(shot, "rb") as f:
            shot_bytes = f.read()
        with open(reviewed, "rb") as f:
            reviewed_bytes = f.read()
    except OSError:
        return None
    # The same bytes are the same pixels: a window that draws as reviewed is written by the same
    # encoder into the same file, which needs no reading.
    if shot_bytes == reviewed_bytes and shot_bytes[:8] == b"\x89PNG\r\n\x1a\n":
        return 0
    if _reviewed_rows[0] != reviewed_bytes:
        _reviewed_rows = (reviewed_bytes, _rgba_rows_of(reviewed_bytes))
    a, b = _rgba_rows_of(shot_bytes), _reviewed_rows[1]
    if a is None or b is None or a[0] != b[0] or len(a[1]) != len(b[1]):
        return None
    bits = _row_bits_apart(a[0])
    return sum(bits(x, y).bit_count() for x, y in zip(a[1], b[1]) if x != y)


def _row_bits_apart(width):
    """For rows of WIDTH pixels packed as _rgba_rows gives them: a function of two rows giving one bit
    a pixel, the lowest of the pixel's 32, set where the pixels differ in any channel."""
    byte_low = int.from_bytes(b"\xff\x00\x00\x00" * width, "little")
    bit_low = int.from_bytes(b"\x01\x00\x00\x00" * width, "little")

    def bits(p, q):
        d = p ^ q
        d |= d >> 16
        d |= d >> 8
        d &= byte_low
        d |= d >> 4
        d |= d >> 2
        d |= d >> 1
        return d & bit_low
    return bits


def _apart_box(shot, reviewed):
    """The box [x0, y0, x1, y1) of the pixels in which two pictures of one size differ at all, for a
    failure to say where the window differs; None when they do not differ or cannot be read."""
    a, b = _rgba_rows(shot), _rgba_rows(reviewed)
    if a is None or b is None or a[0] != b[0] or len(a[1]) != len(b[1]):
        return None
    bits = _row_bits_apart(a[0])
    box = None
    for y, (p, q) in enumerate(zip(a[1], b[1])):
        if p == q:
            continue
        d = bits(p, q)
        x0, x1 = ((d & -d).bit_length() - 1) // 32, (d.bit_length() - 1) // 32 + 1
        box = [x0, y, x1, y + 1] if box is None else [min(box[0], x0), box[1], max(box[2], x1), y + 1]
    return box


def rgb_profile_names(fields):
    """The names of the RGB profiles the fields of a Color Settings dialog list."""
    return [p.get("name") for p in fields.get("profiles") or [] if isinstance(p, dict) and p.get("kind") == "rgb"]


def choose_loaded_rgb_profile(c, win, before, out, reviewed, picture, rest):
    """In the Color Settings dialog, once Load Profile… was given a profile: waits for a profile the
    RGB list did not hold (BEFORE, rgb_profile_names) to be listed, chooses it from the RGB drop-down as
    a person does (clicks through the X server, WIN an XWindow), holds the dialog against the reviewed
    picture PICTURE with the pointer at REST, then OK, and checks the working RGB space is that
    profile. Gives its name; None (noted as failed) when none came."""
    open_fields = lambda: open_dialog(c).get("fields", {})  # noqa: E731
    added = wait_for("the loaded profile listed", lambda: [n for n in rgb_profile_names(open_fields()) if n not in before])
    if not added:
        return None
    name = added[0]
    face = widget(c, "the RGB drop-down", "other", open_fields().get("rgb"))
    if face:
        win.click(centre(face))
    entry = widget(c, f"{name} in the RGB list", "menuItem", name)
    if entry:
        win.click(centre(entry))
    # The click reaches the program through the X server, and a loaded machine may take some frames to
    # deliver it: the choice is waited for, and the field's last value named if it never comes.
    shown = {}

    def chosen():
        shown["rgb"] = open_fields().get("rgb")
        return shown["rgb"] == name
    if not wait_for(f"{name} chosen", chosen):
        print(f"  the RGB drop-down shows {shown.get('rgb')}", file=sys.stderr)
    win.move(rest)
    window_matches_reviewed(c, out, reviewed, picture)
    ok = widget(c, "the dialog's OK", "button", "  OK  ")
    if ok:
        win.click(centre(ok))
    wait_for("OK closes the dialog", lambda: not open_dialog(c))
    now = c.run("color.settings") or {}
    check(now.get("rgb") == name, f"the working RGB space is the loaded profile: {now.get('rgb')}")
    return name


def matches_reviewed(take, shot, reviewed, tries=20, catch_up=None):
    """A picture of the window against the reviewed one (compare -fuzz 2%, at most 200 pixels apart),
    retried while a loaded machine catches up: `take(shot)` writes the picture to SHOT and gives an
    error text, or "" when it wrote it. A window that is still drawing changes between tries; one that
    differs by the same count three times running has settled on a different picture, and fails then.
    CATCH_UP, when given, is called after a picture that differs, before the next is taken: it waits for
    what the window still has to draw."""
    name = os.path.splitext(os.path.basename(reviewed))[0]
    said = ""
    settled = []
    for _ in range(tries):
        said = take(shot)
        if not said and not os.path.exists(reviewed):
            said = f"no reviewed picture: look at {shot} and copy it to {reviewed}"
            break
        if not said:
            # A picture no more pixels apart than the limit in any way is within it at ImageMagick's
            # 2 % fuzz too, which only forgives differences; only the others need compare's judgement
            # (a tenth of a second of CPU each, more than the reading here).
            apart = _pixels_apart(shot, reviewed)
            if apart is not None and apart <= 200:
                return True
            diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", shot, reviewed, "null:"],
                                  capture_output=True, text=True)
            said = diff.stderr.strip()
            if diff.returncode in (0, 1) and said.isdigit() and int(said) <= 200:
                return True
            settled = settled[-2:] + [said]
            if len(settled) == 3 and len(set(settled)) == 1:
                break
            if catch_up is not None:
                catch_up()
        time.sleep(0.5)
    # Where it differs, so that a picture lost with the run still tells what was drawn otherwise.
    box = _apart_box(shot, reviewed) if os.path.exists(shot) and os.path.exists(reviewed) else None
    where = f", pixels differing within x {box[0]}-{box[2]}, y {box[1]}-{box[3]}" if box else ""
    check(False, f"{name}: the window differs from the reviewed picture ({said}{where}; the picture is {shot})")
    return False


def page_work_caught_up(c):
    """Waits, for at most 20 s, until the page image and the thumbnails of the program behind C have no
    work still to come (perf.pageWork, perf.thumbnailWork), nor a chosen interface language
    (perf.languageWork): matches_reviewed's CATCH_UP for a picture of the window. The render workers
    run at a lower priority, and on two cores busy with other programs a page image can take seconds to
    arrive, while the old one stays on screen unchanged and would read as a window settled on another
    picture; a language whose fonts are read from the cache folder keeps the last one shown meanwhile."""
    end = time.time() + 20 * TIME_SCALE
    while time.time() < end:
        perf = inspect(c).get("perf") or {}
        if (perf.get("pageWork") is not True and perf.get("thumbnailWork") is not True and
                perf.get("languageWork") is not True):
            return
        time.sleep(0.1)


def language_taken(c):
    """Waits until the program behind C shows the interface language it was last given (app.language):
    one whose fonts are read from the cache folder first keeps the last one shown for some frames
    (perf.languageWork)."""
    wait_for("the chosen interface language shown",
             lambda: (inspect(c).get("perf") or {}).get("languageWork") is not True)


def window_matches_reviewed(c, out, reviewed, name):
    """The window's own screenshot (ui.screenshot into OUT/NAME.png) against REVIEWED/NAME.png, a picture
    that differs taken again once the page image and the thumbnails have caught up
    (page_work_caught_up)."""
    def take(shot):
        r = c("ui.screenshot", path=shot)
        return "" if r.get("ok") else str(r)
    return matches_reviewed(take, os.path.join(out, name + ".png"), os.path.join(reviewed, name + ".png"),
                            catch_up=lambda: page_work_caught_up(c))


# The client whose program xdo and XWindow wait on (pace_with); None: they pause for a fixed time.
PACER = None
# When the last button press was sent (time.monotonic()).
_last_press = -1e9
# Two presses at one spot closer together than this are one double click to the program (its limit
# is 0.3 s, measured between the frames that see them); presses at one spot go at least this far apart.
PRESS_GAP = 0.45
# The window point xdotool last moved the pointer to (a move with --window), None when not known, and
# where the last press and its release happened (None for a place not known).
_pointer = None
_last_button_spots = []
# Presses farther apart than this, in pixels, are no double click whatever their time (the program's
# limit is 6 points, and a point is a pixel or more): they need no gap.
SAME_SPOT = 20


def pace_with(c):
    """Makes xdo and XWindow wait on the frames of the program behind client C."""
    global PACER
    PACER = c


def frames_of(c):
    """The count of frames the program has run, as ui.inspect gives it (None without an answer)."""
    return (inspect(c).get("perf") or {}).get("frames")


def after_input(c, frames=2, taken=False):
    """Waits until the program behind C has polled the input sent before the call and run FRAMES-1
    frames more after it, or has nothing left to run. A frame answering the first question may have
    polled the window system before the input arrived; the next frame polls after the input's sender
    ended, and the frames after it show what the input changed (a popup that opens is laid out in one
    frame and shown in the next). A question asked while the program has a frame to run is answered
    in that frame, so the count is asked again at once after such an answer. An answer given between
    frames (perf.idle) says the program had taken in all the input it was sent and had no frame due:
    for input known to have been taken in already (TAKEN: the control channel's queued input, once
    perf.pendingInput is 0), that is the end at once. Keys come through a connection of their own,
    read by a thread that may take them in a moment after the answer, and the window manager answers
    in its own time: for other input, once a frame has run since the first question and 16 ms have
    passed, or 32 ms (two frames' time, what the input's events had before) still find it so, the
    frames it ran are all it will run."""
    perf = inspect(c).get("perf") or {}
    first = perf.get("frames")
    if first is None:
        check(False, "ui.inspect gives no frame count")
        return
    if taken and perf.get("idle"):
        return
    asked = time.monotonic()
    end = time.time() + 30 * TIME_SCALE
    while time.time() < end:
        perf = inspect(c).get("perf") or {}
        now = perf.get("frames")
        if now is not None and now >= first + frames:
            return
        if perf.get("idle"):
            if taken:
                return
            floor = 0.016 if now is not None and now > first else 0.032
            waited = time.monotonic() - asked
            if waited >= floor:
                return
            time.sleep(max(0.004, floor - waited))
    check(False, f"{frames} frames after an input")


def key(c, *names, delay=40, frames=2):
    """Keys pressed through the X server (`xdotool key`, DELAY ms apart; None leaves xdotool's own
    pause), then FRAMES frames of the program behind C that have seen them (after_input)."""
    subprocess.run(["xdotool", "key", *(["--delay", str(delay)] if delay is not None else []), *names],
                   check=False)
    after_input(c, frames)


def type_text(c, text, delay=40):
    """TEXT typed through the X server (`xdotool type`, DELAY ms a key), then the frames that have
    seen it (after_input)."""
    subprocess.run(["xdotool", "type", "--delay", str(delay), text], check=False)
    after_input(c)


def page_drawn(c, frames=2):
    """Waits until the program behind C has run FRAMES frames after the call (after_input) and neither
    its canvas's page image nor the Pages panel's thumbnails have work still to come (perf.pageWork: a
    render or patch on the worker, part of the image older than the document; perf.thumbnailWork: a
    thumbnail on its worker or waiting for it): the window's next picture shows what was asked before."""
    after_input(c, frames)

    def drawn():
        perf = inspect(c).get("perf") or {}
        return perf.get("pageWork") is False and perf.get("thumbnailWork") is False
    wait_for("the page image and the thumbnails drawn", drawn)


def after_control_input(c, frames=3):
    """Waits until the input that ui.click, ui.key, ui.text or ui.move queued has reached a frame
    (perf.pendingInput is 0) and FRAMES frames more have run after it (after_input). Queued input
    keeps a frame due, and a question asked while one is due is answered in it (perf.idle false), a
    frame after the last: such an answer is followed by the next question at once, as after_input
    does, where a pause of wait_for's would let the input's frames run unseen (a drag's dozen events
    took some 70 ms of polls for 28 ms of frames). An answer between frames, or none, is polled as
    wait_for polls."""
    end = time.time() + 30 * TIME_SCALE
    pause = 0.01
    while True:
        perf = inspect(c).get("perf") or {}
        if perf.get("pendingInput") == 0:
            break
        if time.time() >= end:
            check(False, "the queued input delivered")
            break
        if perf.get("idle") is not False:
            time.sleep(pause)
            pause = min(2 * pause, 0.1)
    after_input(c, frames, taken=True)


def rectangle_in_panel(c, title, panel, swatch=None, content=None):
    """A new one-page Letter document TITLE holding one selected frame from (100, 100) to (300, 250),
    of CONTENT ("graphic", ...; the command's own when None) and filled with SWATCH (when given), the
    dock's panel PANEL shown once the frames after it have run; the frame's id."""
    c.run("file.new", title=title, width=612, height=792, pages=1, facingPages=False)
    made = {"content": content} if content else {}
    fid = (c.run("frame.create", rect=[100, 100, 300, 250], **made) or {}).get("id")
    c.run("selection.set", ids=[fid])
    if swatch is not None:
        c.run("object.fill", swatch=swatch)
    c.run("window.panel.activate", panel=panel)
    after_input(c)
    return fid


def move_and_click(c, what, at, settle=False, **more):
    """The pointer moved to the window point AT and clicked there through the control channel's input
    (ui.move, then ui.click with MORE, such as shift=True), each until it has reached frames (act);
    WHAT names the target in failures. With SETTLE it returns once the frames after the click have run
    (after_input)."""
    act(c, "the pointer goes to " + what, "ui.move", x=at[0], y=at[1])
    act(c, what + " is clicked", "ui.click", x=at[0], y=at[1], **more)
    if settle:
        after_input(c)


def dialog_from_menu(c, menu, title, entry, label, dialog_id):
    """A click on the menu title at TITLE (its name MENU), the pointer brought to the entry LABEL at
    ENTRY from its left and a click on it; true once the dialog DIALOG_ID is open (else noted failed)."""
    act(c, f"a click opens the {menu} menu", "ui.click", x=title[0], y=title[1])
    act(c, f"the pointer goes to {label}", "ui.move", x=entry[0] - 10, y=entry[1])
    act(c, f"{label} is chosen", "ui.click", x=entry[0], y=entry[1])
    return wait_for(f"the {dialog_id} dialog", lambda: open_dialog(c).get("id") == dialog_id)


def type_over(c, what, at, text, enter=True):
    """A click into the field at AT, the text typed over what it shows (Cmd+A first), then Enter unless
    ENTER is false (in a dialog, where Enter would confirm it)."""
    move_and_click(c, what, at)
    act(c, f"Cmd+A in {what}", "ui.key", key="A", ctrl=True)
    act(c, f"typing into {what}", "ui.text", text=text)
    if enter:
        act(c, f"Enter in {what}", "ui.key", key="enter")


def license_file(out, repeats=1):
    """OUT/license.txt holding the GPL-3 text REPEATS times, a line feed between copies (placed as text
    by its extension): its path."""
    with open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as f:
        text = f.read()
    path = os.path.join(out, "license.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join([text] * repeats))
    return path


def caret_story(c):
    """The text selection document.inspect gives ({} without one) and story.get's answer for its story
    ({} without a selection)."""
    sel = ((c.run("document.inspect") or {}).get("selection") or {}).get("text") or {}
    return sel, (c.run("story.get", story=sel["story"]) or {}) if sel.get("story") is not None else {}


def caret_story_text(c):
    """The text of the story the caret is in ("" without one)."""
    return caret_story(c)[1].get("text", "")


def word_typed_in_new_document(c, title, rect, word):
    """A new one-page Letter document TITLE with an empty text frame at RECT, the caret in it, and WORD
    typed there through the X server with the type tool, the window active and focused first."""
    activate_window()
    c.run("file.new", title=title, width=612, height=792, pages=1, facingPages=False)
    c.run("frame.create", rect=rect, content="text", text="", caret=True)
    c.run("tool.select", tool="type")
    shown_canvas(c)
    c("ui.focus")
    after_input(c, 3)
    type_text(c, word)
    wait_for("the word typed", lambda: caret_story_text(c) == word)


def selected_items(c):
    """The ids of the active document's selected items, from document.inspect."""
    return ((c.run("document.inspect") or {}).get("selection") or {}).get("items", [])


def two_frames_selected(c, title, panel):
    """A new document of one 612 x 792 point page holding two frames side by side, (72, 72) to
    (216, 144) and (300, 72) to (444, 144), the dock panel PANEL shown and both frames selected on
    the canvas as a person does, a click and a Shift-click: their ids, or None when the canvas never
    shows or the selection is not both."""
    c.run("file.new", title=title, width=612, height=792, pages=1, facingPages=False)
    a = (c.run("frame.create", rect=[72, 72, 216, 144]) or {}).get("id")
    b = (c.run("frame.create", rect=[300, 72, 444, 144]) or {}).get("id")
    c.run("edit.deselectAll")
    c.run("window.panel.activate", panel=panel)
    to_window = page_points(c, 612)
    if to_window is None:
        return None
    move_and_click(c, "the first frame", to_window(144, 108))
    move_and_click(c, "the second frame with Shift held", to_window(372, 108), shift=True)
    if not wait_for("both frames selected", lambda: sorted(selected_items(c)) == sorted([a, b])):
        return None
    return a, b


def double_click(c, click, tries=3):
    """`click()`, a double click into text by whatever route that returns once the program has run
    frames with it, until "type" is the tool; whether it became so. The program takes a press as a
    double click's second when it comes within 0.3 s of the first's release, as the frames that take
    them tell the time: a loaded machine can run a frame longer than that between the two, and the
    program then rightly sees two clicks, which only select the frame. The double click is tried again
    then, PRESS_GAP after the last, so that no try continues the one before."""
    for attempt in range(tries):
        click()
        if c("ui.inspect")["result"]["tool"] == "type":
            return True
        print(f"the double click came as two clicks (try {attempt + 1})", file=sys.stderr)
        time.sleep(PRESS_GAP)
    return False


def ui_double_click(c, x, y):
    """double_click through the control channel's input: ui.click with count 2 at the window point
    (x, y), until its input has reached frames (after_control_input)."""
    def click():
        r = c("ui.click", x=x, y=y, count=2)
        check(r.get("ok"), f"ui.click: {r}")
        after_control_input(c)
    return double_click(c, click)


def pointer_moved(args):
    """Notes where the xdotool command ARGS leaves the pointer (pointer_at): a lone `mousemove --window
    WID X Y` at that window point, any other move somewhere not known."""
    global _pointer
    args = [str(a) for a in args]
    if args[:1] == ["mousemove"]:
        try:
            _pointer = (float(args[3]), float(args[4])) if len(args) == 5 and args[1] == "--window" else None
        except ValueError:
            _pointer = None


def press_gap():
    """Holds a button press back until PRESS_GAP after the last one, and notes it; a press whose place
    is known and lies more than SAME_SPOT from both the last press and its release goes at once."""
    global _last_press, _last_button_spots
    far = _pointer is not None and bool(_last_button_spots) and all(
        spot is not None and max(abs(spot[0] - _pointer[0]), abs(spot[1] - _pointer[1])) > SAME_SPOT
        for spot in _last_button_spots)
    wait = _last_press + PRESS_GAP - time.monotonic()
    if wait > 0 and not far:
        time.sleep(wait)
    _last_press = time.monotonic()
    _last_button_spots = [_pointer]


def button_released():
    """Notes where the pointer was when the last press's button was let go (press_gap)."""
    _last_button_spots.append(_pointer)


def pointer_reaches(c, wid, x, y, tries=3):
    """After `xdotool mousemove --window WID X Y`: waits until the program behind C has seen the pointer
    at that point (ui.inspect's pointer, within a pixel), so that a press sent next lands where it was
    aimed. A motion the window never got (the window manager may hold the pointer for a moment while
    it maps or focuses a window, and a click sent then is lost) is sent again, as a hand moves again
    when nothing answers; at most TRIES times. Whether the program saw it there; for a point outside
    the window, whether it saw the pointer leave (waited for, not sent again)."""
    size = inspect(c).get("window") or [0, 0]
    if not (0 <= x < size[0] and 0 <= y < size[1]):
        # A point outside the window: the program sees no pointer once the window system has told it
        # the pointer left, which a loaded machine may deliver frames late (a picture taken before
        # would still show what the pointer was over). Whether it has.
        end = time.time() + 2 * TIME_SCALE
        while time.time() < end:
            if "pointer" in (r := inspect(c)) and r["pointer"] is None:
                return True
            time.sleep(0.016)
        return False
    for attempt in range(tries):
        first = frames_of(c)
        end = time.time() + 2 * TIME_SCALE
        idle = 0
        while time.time() < end:
            r = inspect(c)
            at = r.get("pointer")
            if at and abs(at[0] - x) <= 1 and abs(at[1] - y) <= 1:
                return True
            now = (r.get("perf") or {}).get("frames")
            # Six frames on, or six answers between frames (nothing came to run one), with the
            # pointer elsewhere: the motion was lost.
            idle = idle + 1 if (r.get("perf") or {}).get("idle") else 0
            if first is not None and now is not None and (now >= first + 6 or idle >= 6):
                break
            time.sleep(0.016)
        # Off the spot and back: the window system sends no motion for a pointer already there.
        for point in ((x + 3, y + 3), (x, y)):
            subprocess.run(["timeout", "20", "xdotool", "mousemove", "--window", str(wid), str(point[0]), str(point[1])],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return False


def _moved_into_window(args):
    """(WID, X, Y) of a lone `mousemove --window WID X Y`, else None."""
    args = [str(a) for a in args]
    if len(args) == 5 and args[:2] == ["mousemove", "--window"]:
        try:
            return args[2], float(args[3]), float(args[4])
        except ValueError:
            return None
    return None


def without_trailing_pause(args):
    """The xdotool command ARGS as strings, a lone click (`click BUTTON`, no --repeat or --delay of its
    own) given `--delay 0`. xdotool sleeps a click's delay, 100 ms unless given, after every click it
    sends, the last one too, though the delay only parts the clicks of a --repeat: the press and its
    release go together either way, and the frames that take them are waited on (after_input), not a
    time."""
    args = [str(a) for a in args]
    if len(args) == 2 and args[0] == "click":
        return ["click", "--delay", "0", args[1]]
    return args


def xdo(*args):
    """One xdotool command, then a pause of a frame or more, as a hand gives: with a pacer
    (pace_with), until the program has run frames with the input (after_input); else 0.15 s."""
    button = bool(args) and str(args[-1]) in ("1", "2", "3")  # not the wheel's: notches are no double clicks
    if button and args[0] in ("click", "mousedown"):
        press_gap()
    subprocess.run(["timeout", "20", "xdotool", *without_trailing_pause(args)], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    pointer_moved(args)
    if button and args[0] in ("click", "mouseup"):
        button_released()
    if PACER is not None:
        moved = _moved_into_window(args)
        if moved:
            pointer_reaches(PACER, *moved)
        after_input(PACER)
    else:
        time.sleep(0.15)


def window_id():
    """The ids of the program's window (the window manager names it "Vantrel Design")."""
    return wait_for("the window", lambda: subprocess.run(
        ["xdotool", "search", "--name", "^Vantrel Design$"], capture_output=True, text=True).stdout.split())


def keyboard_focus():
    """The window that holds the X server's keyboard focus, as xdotool gives its id ("" for none)."""
    return subprocess.run(["xdotool", "getwindowfocus", "-f"], capture_output=True, text=True).stdout.strip()


def activate_window():
    """The program's window, found by its title with xdotool and given the focus; "" when none shows.
    It returns once the X server has moved the keyboard focus to the window, which is when keys reach
    it: the window manager names the window active (_NET_ACTIVE_WINDOW, all that windowactivate
    --sync waits for) before that, by far at openbox's first window, and keys pressed in between go to
    the window that held the focus. An activation asked before the window manager took the window in
    is lost, so it is asked again while the focus stays away."""
    ids = window_id()
    wid = ids[0] if ids else ""
    if not wid:
        return wid
    end = time.time() + 30 * TIME_SCALE
    while time.time() < end:
        subprocess.run(["timeout", "20", "xdotool", "windowactivate", "--sync", wid],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        asked = time.time()
        while time.time() < asked + 1.0 * TIME_SCALE:
            if keyboard_focus() == wid:
                return wid
            time.sleep(0.01)
    check(False, "the window gets the keyboard focus")
    return wid


def _read_rgba(path):
    """A picture's pixels as RGBA bytes read here (_rgba_rows), or None for a file it does not read."""
    rows = _rgba_rows(path)
    if rows is None:
        return None
    width, values = rows
    return b"".join(row.to_bytes(4 * width, "little") for row in values)


def rgb_of(path):
    """A picture's pixels as RGB bytes: those of an opaque picture _rgba_rows reads with its alpha left
    out (the bytes ImageMagick's convert gives for it, at a third of the time), any other's from convert."""
    rgba = _read_rgba(path)
    if rgba is not None and rgba[3::4] == b"\xff" * (len(rgba) // 4):
        rgb = bytearray(len(rgba) // 4 * 3)
        for channel in range(3):
            rgb[channel::3] = rgba[channel::4]
        return bytes(rgb)
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


def rgba_of(path):
    """A picture's pixels as RGBA bytes: read here when _rgba_rows reads the file, else from convert."""
    rgba = _read_rgba(path)
    if rgba is not None:
        return rgba
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout


def settled_screenshot(c, path, tries=20):
    """A screenshot into PATH once two in a row are the same (the window has drawn what it was asked),
    as RGBA bytes; a failed check when the window never settles."""
    last = None
    for _ in range(tries):
        r = c("ui.screenshot", path=path)
        check(r.get("ok"), f"screenshot: {r}")
        now = rgba_of(path)
        if now == last:
            return now
        last = now
        page_drawn(c)
    check(False, f"{path}: the window never settled")
    return last


def import_window(wid, path):
    """Writes the picture the X server holds of window WID (ImageMagick's import) to PATH; whether it
    did."""
    # Written as 8-bit RGBA rows filtered Up, which rgb_of and matches_reviewed then read without
    # ImageMagick (and import writes in half the time of its adaptive filters), at zlib's fastest
    # level (37 ms of CPU a window's picture against 57 at its default, for a file two thirds
    # larger); the pixels are the same.
    return subprocess.run(["import", "-window", wid, "-define", "png:compression-filter=2",
                           "-define", "png:compression-level=1", "PNG32:" + path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def on_screen(path):
    """The program's window as the X server holds it (ImageMagick's import into PATH), as RGB bytes:
    the picture last shown, which a frame that draws nothing new leaves as it is. None when there is
    no window to take."""
    ids = window_id()
    if not ids or not import_window(ids[0], path):
        return None
    return rgb_of(path)


def settled_on_screen(path, tries=40):
    """The window's picture (on_screen) once two taken in a row are equal; None if it never settles."""
    previous = None
    for _ in range(tries):
        now = on_screen(path)
        if now is not None and now == previous:
            return now
        previous = now
        time.sleep(0.2)
    return None


class XWindow:
    """The program's window driven with xdotool, its control client `c` at hand."""

    def __init__(self, c):
        self.c = c
        self.wid = activate_window()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *without_trailing_pause(args)], check=False)
        pointer_moved(args)
        if args[:1] in (("click",), ("mouseup",)):
            button_released()

    def move(self, at):
        x, y = int(at[0]), int(at[1])
        self.xdotool("mousemove", "--window", self.wid, str(x), str(y))
        # The press that follows lands where the program has seen the pointer arrive.
        pointer_reaches(self.c, self.wid, x, y)

    def click(self, at):
        """A primary click at a window point, and the frames it changes (after_input)."""
        self.move(at)
        press_gap()
        self.xdotool("click", "1")
        after_input(self.c, 3)

    def drag(self, start, to, steps):
        """A primary press at window point START, the pointer moved to TO in STEPS even steps, a frame
        after each, and the release there, with the frames it changes: real pointer events through the
        X server, where drag_between goes through the control channel's ui.drag."""
        self.move(start)
        press_gap()
        self.xdotool("mousedown", "1")
        after_input(self.c)
        for i in range(1, steps + 1):
            at = (start[0] + (to[0] - start[0]) * i / steps, start[1] + (to[1] - start[1]) * i / steps)
            self.xdotool("mousemove", "--window", self.wid, str(int(at[0])), str(int(at[1])))
            after_input(self.c, 1)
        self.xdotool("mouseup", "1")
        after_input(self.c, 3)

    def type_into(self, at, text):
        """A click into the field at a window point (it selects what it shows), the text typed, Return."""
        self.click(at)
        self.xdotool("type", "--delay", "60", text)
        after_input(self.c)
        self.xdotool("key", "Return")
        after_input(self.c)


def page_points(c, page_width):
    """For a document of one page PAGE_WIDTH points wide, shown on the canvas (canvas x = page x -
    PAGE_WIDTH / 2): a function from a point of the page to the window point that shows it, as the
    canvas's rectangle and view are now; None (noted as failed) when the canvas has no rectangle."""
    shown = shown_canvas(c)
    if not shown:
        return None
    rect, origin, zoom = shown["canvasRect"], shown["view"]["origin"], shown["view"]["zoom"]
    return lambda x, y: (rect[0] + (x - page_width / 2 - origin["x"]) * zoom, rect[1] + (y - origin["y"]) * zoom)


def page_pointer(c, page_width):
    """page_points as ui.click and ui.drag take the point: a function from a point of the page to
    {"x", "y"}, the window point rounded; None (noted as failed) when the canvas has no rectangle."""
    page = page_points(c, page_width)
    if page is None:
        return None

    def at(x, y):
        sx, sy = page(x, y)
        return {"x": round(sx), "y": round(sy)}
    return at


def drag_between(c, a, b, what):
    """ui.drag from the window point A to B (as page_pointer gives them), WHAT naming it in failures,
    and the frames after it run (after_control_input)."""
    check(c("ui.drag", x=a["x"], y=a["y"], toX=b["x"], toY=b["y"]).get("ok"), what)
    after_control_input(c)


def item_of(c, item_id):
    """The top-level item of that id as document.inspect gives it, or {}."""
    d = c.run("document.inspect") or {}
    for spread in d.get("spreads", []):
        for item in spread.get("items", []):
            if item.get("id") == item_id:
                return item
    return {}


def top_items(c):
    """The top-level items of every spread as document.inspect gives them, by id."""
    return {i["id"]: i for s in (c.run("document.inspect") or {}).get("spreads", []) for i in s.get("items", [])}


def story_preview(c, story):
    """The start of story STORY's text, as document.inspect previews it (None when there is no such story)."""
    for s in (c.run("document.inspect") or {}).get("stories") or []:
        if s.get("id") == story:
            return s.get("preview")
    return None


def undo_labels(c):
    """The labels of the active document's undo steps, oldest first."""
    return (c.run("document.history") or {}).get("undo", [])


def saved_document(c, path):
    """The active document saved to PATH, as its member document.json holds it."""
    c.run("file.save", path=path)
    with zipfile.ZipFile(path) as z:
        return json.loads(z.read("document.json").decode())


def saved_item(c, path, item_id):
    """The record of item ITEM_ID, at any depth, in the active document saved to PATH (its member
    document.json); {} when it holds none. Item records are told from others by their "shape"."""
    todo = [saved_document(c, path)]
    while todo:
        v = todo.pop()
        if isinstance(v, dict):
            if v.get("id") == item_id and "shape" in v:
                return v
            todo.extend(v.values())
        elif isinstance(v, list):
            todo.extend(v)
    return {}


def choose_tool(c, key, tool):
    """ui.key KEY, which must choose the tool TOOL; whether it did."""
    r = c("ui.key", key=key)
    check(r.get("ok"), f"ui.key {key}: {r}")
    return wait_for(f"{key} chooses {tool}", lambda: c("ui.inspect")["result"]["tool"] == tool)


SNAPPING_OFF = '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'


def show_drawing_page(c, title):
    """A new 600 x 800 point page TITLE on the canvas and the window focused; whether the canvas showed."""
    c.run("file.new", title=title, width=600, height=800, pages=1, facingPages=False)
    shown = shown_canvas(c)
    if shown:
        activate_window()
        c("ui.focus")
    return bool(shown)


# The program that window_scenarios.py shares between the scenarios it runs, or None when each
# run_in_window starts its own.
SHARED = None


class SharedProgram:
    """The program window_scenarios.py shares: its client, its configuration folder, and the folder
    ahead of everything on its PATH (`stand_ins`, a link), which each test points at its own stand-in
    programs (program_env's PATH_FIRST) or at an empty folder, so that the program finds the test's
    zenity or lp when it runs one."""

    def __init__(self, c, config, stand_ins, empty):
        self.c, self.config, self.stand_ins, self.empty = c, config, stand_ins, empty

    def env(self):
        """What the program runs with (program_env) and the PATH the tests' environments build on."""
        return program_env(self.config, path_first=self.stand_ins)

    def stand_ins_of(self, env):
        """The folder of stand-ins ENV puts on the PATH, when ENV is what program_env gives for a
        configuration folder and that folder (PATH_FIRST) and nothing else, or the empty folder when
        it gives one without stand-ins; else None: the test needs a program of its own."""
        mine = program_env(env.get("QUORVEL_CONFIG_DIR", ""))
        if env == mine:
            return self.empty
        first, sep, rest = env.get("PATH", "").partition(os.pathsep)
        if not sep or rest != mine["PATH"] or {**env, "PATH": mine["PATH"]} != mine:
            return None
        return first

    def point_stand_ins_at(self, folder):
        link = self.stand_ins + ".new"
        os.symlink(folder, link)
        os.replace(link, self.stand_ins)


def remove_tree(path, attempts=20):
    """Removes the folder PATH and all it holds. The running program may still be writing a file into
    it (a setting or a cache it keeps as it goes), which makes a removal find a folder it has just
    emptied not empty, or a file it listed gone (renamed into place) before it reached it: it is tried
    again, a little later, until the folder itself is gone."""
    for attempt in range(attempts):
        try:
            shutil.rmtree(path)
            return
        except OSError:
            if not os.path.lexists(path):
                return
            if attempt == attempts - 1:
                raise
            time.sleep(0.05)


def start_afresh(c, config, ui_json=None, from_config=None):
    """Makes the program behind C start its interface afresh (ui.reset) on a configuration folder emptied
    and holding UI_JSON as fresh_run writes it (or what the folder FROM_CONFIG holds), so that what comes
    next sees what a new program started on that folder would: no document, dialog or export, the stored
    layout, tools, preferences, language and zoom, no undo. Waits for the first frames of the new
    interface."""
    for name in os.listdir(config):
        path = os.path.join(config, name)
        if name == "logs":
            continue  # the program's log file stays open; a start's log folder holds its lines too
        if os.path.isdir(path) and not os.path.islink(path):
            remove_tree(path)
        else:
            try:
                os.remove(path)
            except FileNotFoundError:
                pass  # a file the program was writing (gpu.json's temporary one), renamed since the listing
    if from_config is not None:
        shutil.copytree(from_config, config, dirs_exist_ok=True)
    else:
        write_ui_json(config, ui_json)
    r = c("ui.reset")
    check(r.get("ok"), f"ui.reset: {r}")
    # The frames that apply the new interface's scale first: the window's size in points, and the
    # size a resize asks for, are reckoned at the scale in force.
    after_input(c, 3)
    # The window at the size a start opens it with, should the last test have changed it.
    if inspect(c).get("window") != [1440, 900]:
        c("ui.resize", width=1440, height=900)
        wait_for("the window back at 1440 x 900", lambda: inspect(c).get("window") == [1440, 900])
        after_input(c, 3)


def run_in_window(scenario, binary, out, ui_json=None, env=None):
    """A window test's run, the start and the end every one of them shares: openbox, the program started
    with ENV (by default that of a fresh run of OUT holding UI_JSON: fresh_run, program_env) and paced
    by (start_client), `scenario(c)` with its client, then the program quit and its exit status checked
    (quit_program) and openbox ended, whatever the scenario did. The test's exit status: 1 when a
    check failed or the scenario gave a true value (it could not go on), else 0.

    Inside window_scenarios.py (SHARED), a run takes the shared program instead, started afresh
    (start_afresh): without an ENV of its own with UI_JSON, and OUT emptied for what the test writes; with
    one that only names a configuration folder and stand-in programs (program_env's PATH_FIRST), on what
    that folder holds and with those stand-ins. Any other ENV fails there: such a test needs a program
    of its own."""
    stand_ins = SHARED.stand_ins_of(env) if SHARED is not None and env is not None else None
    if SHARED is not None and (env is None or stand_ins is not None):
        c = SHARED.c
        if env is None:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
        SHARED.point_stand_ins_at(stand_ins or SHARED.empty)
        start_afresh(c, SHARED.config, ui_json, env["QUORVEL_CONFIG_DIR"] if env is not None else None)
        stopped = scenario(c)
        return 1 if FAILURES or stopped else 0
    if SHARED is not None:
        check(False, "this test's environment needs a program of its own (quorvel_window_test, not the shared one)")
        return 1
    if env is None:
        env = program_env(fresh_run(out, ui_json))
    wm = start_window_manager()
    try:
        app, c = start_client(binary, out, env)
        try:
            stopped = scenario(c)
        finally:
            quit_program(c, app)
    finally:
        wm.terminate()
        wm.wait()
    return 1 if FAILURES or stopped else 0


def run_on_drawing_page(scenario, binary, out, title):
    """run_in_window with snapping off (ui.json) and a new 600 x 800 point page TITLE shown
    (show_drawing_page): `scenario(c, shown)`, SHOWN whether the canvas showed."""
    return run_in_window(lambda c: scenario(c, show_drawing_page(c, title)), binary, out, SNAPPING_OFF)


def quit_program(c, app):
    """Ends the program with "app.quit" (killing it when it does not end within a minute) and checks
    it exited with status 0."""
    c("app.quit")
    try:
        app.wait(timeout=60 * TIME_SCALE)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        check(False, "app.quit left the program running")
    check(app.returncode == 0, f"exit status {app.returncode}")


class Client:
    """A connection to the control channel; `check(condition, what)` hears of replies that are not
    UTF-8 JSON lines or answer another request, and of commands `run` saw fail."""

    def __init__(self, port, check=check):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=120 * TIME_SCALE)
        self.f = self.s.makefile("rb")
        self.n = 0
        self.check = check

    def send(self, method, **params):
        self.n += 1
        self.s.sendall(json.dumps({"method": method, "id": self.n, "params": params}).encode() + b"\n")

    def answer(self, method):
        line = self.f.readline()
        try:
            reply = json.loads(line.decode("utf-8"))  # strict: every reply is valid UTF-8
        except (UnicodeDecodeError, ValueError):
            self.check(False, f"{method}: not a UTF-8 JSON line: {line!r}")
            return {}
        self.check(reply.get("id") == self.n, f"{method}: id {reply.get('id')}")
        return reply

    def __call__(self, method, **params):
        self.send(method, **params)
        return self.answer(method)

    def run(self, command, **params):
        """Runs a command through "engine.execute"; its result (None when it failed)."""
        r = self("engine.execute", command=command, params=params)
        ok = r.get("ok")
        # The reply is written out only for a failure: a long document's inspection runs to megabytes.
        self.check(ok, command if ok else f"{command}: {r}")
        return r.get("result")


def menu_bar_titles(shot, from_right=False):
    """The horizontal spans [x0, x1) of the menu titles in a window picture: columns of the application
    bar's menu row (right of the Home button, left of the centred title; in a right-to-left interface,
    from_right, left of Home at the bar's right end and right of the title) holding text pixels, runs
    closer than 8 pixels joined."""
    left = 34
    if from_right:
        size = subprocess.run(["identify", "-format", "%w", shot], capture_output=True, text=True).stdout.strip()
        left = int(size) - 36 - 560
    pgm = subprocess.run(["convert", shot, "-crop", f"560x16+{left}+10", "+repage", "-colorspace", "gray",
                          "-compress", "none", "pgm:-"], capture_output=True, text=True).stdout.split()
    width, height = int(pgm[1]), int(pgm[2])
    pixels = [int(v) for v in pgm[4:]]
    lit = [any(pixels[y * width + x] > 150 for y in range(height)) for x in range(width)]
    spans = []
    for x, on in enumerate(lit):
        if not on:
            continue
        if spans and x + left - spans[-1][1] < 8:
            spans[-1][1] = x + left + 1
        else:
            spans.append([x + left, x + left + 1])
    return spans
