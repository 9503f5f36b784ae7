#!/usr/bin/env bash
# The control channel's soak: the program under a virtual X server, driven for 10 minutes by four
# clients sending mixed requests one after another (documents made, edited, undone, inspected,
# rendered at a small scale and closed; dialogs opened and cancelled; interface settings changed;
# command and menu lists). The program's resident memory (VmRSS in /proc) is sampled every 5 s; the
# last sample must lie within 5 % of the first minute's largest, and GNU time gives the peak at exit.
# Prints the requests answered, their rate, the failures (any answer that is not ok where ok is
# expected) and the memory figures; exits 1 when the memory grew past the bound or a request failed.
#
# Usage: bench/control_soak.sh [build folder] [seconds]   (default build/release, built with the
# release preset, and 600 seconds; needs xvfb-run, openbox and GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-600}
bin=$build/apps/quorvel/quorvel
[[ -x $bin ]] || { echo "build $bin first (cmake --preset release && cmake --build $build --target quorvel)"; exit 1; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/soak.py" <<'EOF'
import json, os, re, socket, subprocess, sys, threading, time

binary, work, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
env = dict(os.environ, QUORVEL_CONFIG_DIR=os.path.join(work, "config"))
wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
err = open(os.path.join(work, "quorvel.err"), "wb+")
app = subprocess.Popen(["/usr/bin/time", "-v", binary, "--control", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=err, env=env)
port = None
for _ in range(1200):
    err.seek(0)
    m = re.search(rb"control server listening on 127\.0\.0\.1:(\d+)\n", err.read())
    if m:
        port = int(m.group(1))
        break
    time.sleep(0.05)
if port is None:
    sys.exit("no control port")
# The program's own process (GNU time's child).
pid = int(subprocess.run(["pgrep", "-P", str(app.pid)], capture_output=True, text=True).stdout.split()[0])


def rss_kib():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.f = self.s.makefile("rb")
        self.n = 0

    def __call__(self, method, **params):
        self.n += 1
        self.s.sendall(json.dumps({"method": method, "id": self.n, "params": params}).encode() + b"\n")
        reply = json.loads(self.f.readline())
        if reply.get("id") != self.n:
            raise SystemExit(f"{method}: answer to another request")
        return reply


answered = [0]
failures = []
stop = time.time() + seconds
lock = threading.Lock()


def play(k):
    c = Client()

    def want_ok(method, **params):
        r = c(method, **params)
        with lock:
            answered[0] += 1
            if not r.get("ok"):
                failures.append(f"{method} {params}: {r.get('error')}")
        return r

    def any_answer(method, **params):
        c(method, **params)
        with lock:
            answered[0] += 1

    while time.time() < stop:
        want_ok("engine.execute", command="file.new", params={"pages": 3})
        for i in range(20):
            want_ok("engine.execute", command="frame.create", params={"rect": [10 + i, 10 + i, 100 + i, 80 + i]})
        # The clients share the active document, which another's new document may have replaced.
        for _ in range(5):
            any_answer("engine.execute", command="edit.undo")
        want_ok("ui.inspect")
        want_ok("document.inspect")
        want_ok("ui.render", scale=0.2)
        want_ok("ui.dialog.open", id="goToPage", fields={"page": "2"})
        want_ok("ui.dialog.cancel")
        want_ok("ui.set", status=f"client {k}", rulers=bool(k % 2), page=2)
        any_answer("ui.set", zoom=2)
        want_ok("engine.execute", command="document.list")
        if k == 0:
            want_ok("engine.commands")
            want_ok("ui.menu.list")
        # Every document this client made is closed again: the first is the oldest.
        r = want_ok("engine.execute", command="document.list")
        docs = r.get("result") or []
        if len(docs) > 4:
            any_answer("engine.execute", command="file.close", params={"index": 0})
            r = c("ui.inspect")
            if (r.get("result") or {}).get("dialog"):
                any_answer("ui.dialog.set", field="discard", value=True)
                any_answer("ui.dialog.confirm")


samples = []
threads = [threading.Thread(target=play, args=(k,)) for k in range(4)]
start = time.time()
for t in threads:
    t.start()
while any(t.is_alive() for t in threads):
    samples.append((time.time() - start, rss_kib()))
    time.sleep(5)
for t in threads:
    t.join()
samples.append((time.time() - start, rss_kib()))
Client()("app.quit")
app.wait(timeout=120)
wm.kill()
err.seek(0)
peak = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", err.read())
first = max(r for t, r in samples if t <= 60)
last = samples[-1][1]
growth = (last - first) / first * 100 if first else 0.0
print(f"requests answered: {answered[0]} in {seconds:.0f} s ({answered[0] / seconds:.0f}/s), failures: {len(failures)}")
for f in failures[:5]:
    print("  failed:", f)
print(f"RSS: first minute's largest {first / 1024:.1f} MiB, at the end {last / 1024:.1f} MiB ({growth:+.1f} %), "
      f"peak at exit {int(peak.group(1)) / 1024 if peak else float('nan'):.1f} MiB")
sys.exit(0 if growth <= 5.0 and not failures else 1)
EOF

if [[ -n ${DISPLAY:-} ]]; then
  python3 "$work/soak.py" "$bin" "$work" "$seconds"
else
  xvfb-run -a -s '-screen 0 1600x1000x24' python3 "$work/soak.py" "$bin" "$work" "$seconds"
fi
