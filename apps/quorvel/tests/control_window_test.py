#!/usr/bin/env python3
"""The program driven through its control channel under a virtual X server (run inside xvfb-run).

Usage: control_window_test.py QUORVEL OUTPUT_FOLDER

Starts quorvel with --control 0 and a fresh configuration folder; edits two new documents with
engine.execute and reads them back with document.inspect; compares ui.screenshot with ImageMagick's
import of the window; checks ui.render's PNG with identify; quits with app.quit (no question about the
unsaved documents) and starts again: both documents come back from recovery.
"""
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

BIN, OUT = sys.argv[1], sys.argv[2]
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def start(name):
    err = open(os.path.join(OUT, name + ".err"), "wb+")
    p = subprocess.Popen([BIN, "--control", "0"], stdout=subprocess.DEVNULL, stderr=err)
    for _ in range(1200):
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


class Client:
    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.f = self.s.makefile("rb")
        self.n = 0

    def __call__(self, method, **params):
        self.n += 1
        self.s.sendall(json.dumps({"method": method, "id": self.n, "params": params}).encode() + b"\n")
        reply = json.loads(self.f.readline())
        check(reply.get("id") == self.n, f"{method}: id {reply.get('id')}")
        return reply


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    os.environ["QUORVEL_CONFIG_DIR"] = os.path.join(OUT, "config")
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    app, port, err = start("first")
    c = Client(port)
    for title, rect in (("One", [10, 10, 200, 100]), ("Two", [20, 20, 300, 300])):
        r = c("engine.execute", command="file.new", params={"title": title, "pages": 2})
        check(r["ok"], f"file.new {title}: {r}")
        r = c("command", command="frame.create", params={"rect": rect})
        check(r["ok"], f"frame.create {title}: {r}")
    r = c("document.inspect")
    check(r["ok"] and r["result"]["dirty"] and r["result"]["pageCount"] == 2 and
          len(r["result"]["spreads"][0]["items"]) + len(r["result"]["spreads"][1]["items"]) >= 1, f"inspect: {r}")
    r = c("engine.execute", command="document.list")
    check([d["dirty"] for d in r["result"]] == [True, True], f"document.list: {r}")

    # The window as captured by the program and by ImageMagick.
    shot = os.path.join(OUT, "shot.png")
    r = c("ui.screenshot", path=shot)
    check(r["ok"] and r["result"]["path"] == shot, f"ui.screenshot: {r}")
    wid = subprocess.run(["xdotool", "search", "--name", "^Vantrel Design$"], capture_output=True, text=True).stdout.split()
    if wid:
        theirs = os.path.join(OUT, "import.png")
        subprocess.run(["import", "-window", wid[0], theirs], check=True)
        diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "2%", shot, theirs, os.path.join(OUT, "diff.png")],
                              capture_output=True, text=True)
        size = subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True, text=True).stdout.split()
        pixels = int(size[0]) * int(size[1]) if len(size) == 2 else 1
        check(diff.returncode in (0, 1) and float(diff.stderr.split()[0]) <= pixels * 0.02,
              f"screenshot differs from import: {diff.stderr}")
    else:
        check(False, "no window found by xdotool")
    r = c("ui.screenshot")
    check(r["ok"] and set(r["result"]) == {"width", "height"}, f"ui.screenshot without path: {r}")

    r = c("ui.render", page=1, scale=0.5)
    check(r["ok"], f"ui.render: {r}")
    if r["ok"]:
        png = os.path.join(OUT, "render.png")
        open(png, "wb").write(base64.b64decode(r["result"]["pngBase64"]))
        ident = subprocess.run(["identify", "-format", "%m %w %h", png], capture_output=True, text=True)
        check(ident.stdout == f"PNG {r['result']['width']} {r['result']['height']}", f"identify: {ident.stdout!r}")

    r = c("app.quit")
    check(r == {"id": c.n, "ok": True, "result": None}, f"app.quit: {r}")
    try:
        app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        check(False, "app.quit left the program running")
    check(app.returncode == 0, f"exit status {app.returncode}")

    app, port, err = start("second")
    c = Client(port)
    r = c("engine.execute", command="document.list")
    check(r["ok"] and len(r["result"]) == 2, f"recovered: {r}")
    c("app.quit")
    app.wait(timeout=60)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
