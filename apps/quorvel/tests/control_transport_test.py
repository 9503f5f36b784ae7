#!/usr/bin/env python3
"""The control channel's transport over real sockets, driven by real clients.

Usage: control_transport_test.py CONTROL_PROBE

Starts the probe (the control server with a stand-in interface thread) on a port the system picks and
checks: the bad-input table (exact reply, whether the connection ends, the server alive after it),
ids of every type, clients (python3 socket and asyncio, socat, ncat, nc -N, curl, jq), the 16-connection
limit, a peer of another user, the listening address and close-on-exec descriptors.
"""
import asyncio
import json
import os
import re
import socket
import subprocess
import sys
import time

PROBE = sys.argv[1]
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr)


def start_probe(port=0, timeout_ms=1500):
    p = subprocess.Popen([PROBE, str(port), str(timeout_ms)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = p.stdout.readline()
    if not line:
        return p, None
    return p, int(line)


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    return s


def read_all(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def exchange(port, data, half_close=True):
    """Sends `data`, then (by default) ends the sending side; gives every reply line up to EOF."""
    s = connect(port)
    s.sendall(data)
    if half_close:
        s.shutdown(socket.SHUT_WR)
    out = read_all(s)
    s.close()
    return out


def err(text):
    return json.dumps({"error": text, "ok": False}, separators=(",", ":")).encode() + b"\n"


def echo(method, params, id_):
    return json.dumps({"id": id_, "ok": True, "result": {"method": method, "params": params}},
                      separators=(",", ":"), sort_keys=True, ensure_ascii=False).encode() + b"\n"


MAX = 4194304
NEXT = b'{"method":"echo","id":"next"}\n'  # after a closing error this must stay unanswered
NEXT_REPLY = echo("echo", {}, "next")
BAD_JSON = "bad JSON ({}); expected one JSON request object per line; closing the connection"
UTF8 = err("not a control request (invalid UTF-8); closing the connection")


def padded(id_, size):
    head = b'{"method":"echo","id":%d}' % id_
    return head + b" " * (size - len(head))


def main():
    probe, port = start_probe()
    check(port is not None, "the probe prints its port")
    if port is None:
        print(probe.stderr.read().decode(), file=sys.stderr)
        return 1

    # ---- Bad input and framing over a real socket ----
    cases = [
        ("exactly 4,194,304 bytes", padded(1, MAX) + b"\n" + NEXT, echo("echo", {}, 1) + NEXT_REPLY),
        ("one byte more", padded(1, MAX + 1) + b"\n" + NEXT, err("request line longer than 4194304 bytes; closing the connection")),
        ("CRLF at 4,194,303", padded(2, MAX - 1) + b"\r\n" + NEXT, echo("echo", {}, 2) + NEXT_REPLY),
        ("CR LF one past", padded(2, MAX) + b"\r\n" + NEXT, err("request line longer than 4194304 bytes; closing the connection")),
        ("blank lines", b"\n\r\n \t \n" + NEXT + b"\n\n" + NEXT, NEXT_REPLY + NEXT_REPLY),
        ("C3 28", b"\xc3\x28\n" + NEXT, UTF8),
        ("C0 AF", b'{"method":"\xc0\xaf"}\n' + NEXT, UTF8),
        ("ED A0 80", b"\xed\xa0\x80\n" + NEXT, UTF8),
        ("a cut sequence at EOF", b'{"method":"echo"}\xe2\x82', UTF8),
        ("4 MiB of invalid UTF-8", b"\xff" * MAX + b"\n" + NEXT, UTF8),
        ("trailing garbage", b'{"method":"echo"} x\n' + NEXT,
         err(BAD_JSON.format("trailing characters at line 1 column 19"))),
        ("[1]", b"[1]\n" + NEXT, err("not a control request (expected a JSON object); closing the connection")),
        ('{"method":5}', b'{"method":5}\n' + NEXT,
         err("not a control request (missing string `method`); closing the connection")),
        ('{"id":1}', b'{"id":1}\n' + NEXT,
         err("not a control request (missing string `method`); closing the connection")),
        ('a million "["', b"[" * 1000000 + b"\n" + NEXT,
         err(BAD_JSON.format("recursion limit exceeded at line 1 column 513"))),
        ("a last line without LF", NEXT + b'{"method":"echo","id":9}', NEXT_REPLY + echo("echo", {}, 9)),
        ("params kept, missing params", b'{"method":"m","params":[1,2]}\n{"method":"m","id":3}\n',
         echo("m", [1, 2], None) + echo("m", {}, 3)),
        ("back to back", b'{"method":"a","id":1}\n{"method":"b","id":2}\n', echo("a", {}, 1) + echo("b", {}, 2)),
        ("dropped unanswered", b'{"method":"test.drop","id":4}\n' + NEXT,
         b'{"error":"timeout","id":4,"ok":false}\n' + NEXT_REPLY),
        ("no answer in time", b'{"method":"test.hold","id":5}\n' + NEXT,
         b'{"error":"timeout","id":5,"ok":false}\n' + NEXT_REPLY),
        ("invalid UTF-8 in a result", b'{"method":"test.bytes","id":6}\n',
         '{"id":6,"ok":true,"result":"name \ufffd\ufffd"}\n'.encode()),
    ]
    for name, data, want in cases:
        got = exchange(port, data)
        check(got == want, f"{name}: got {got[:200]!r}, want {want[:200]!r}")
        check(probe.poll() is None, f"{name}: the probe is alive")

    # Every id type comes back unchanged.
    for id_ in [7, -3, 1.5, "s", [1, {"a": None}], {"k": "v"}, None, True, "\u00e9"]:
        req = json.dumps({"method": "echo", "id": id_}).encode() + b"\n"
        got = exchange(port, req)
        check(json.loads(got) == {"id": id_, "ok": True, "result": {"method": "echo", "params": {}}},
              f"id {id_!r}: {got!r}")

    # ---- Clients ----
    # asyncio: two requests written at once are answered in order.
    async def asyncio_client():
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(b'{"method":"x","id":1}\n{"method":"y","id":2}\n')
        await writer.drain()
        lines = [await reader.readline(), await reader.readline()]
        writer.close()
        await writer.wait_closed()
        return lines
    lines = asyncio.run(asyncio_client())
    check(lines == [echo("x", {}, 1), echo("y", {}, 2)], f"asyncio: {lines!r}")

    request = b'{"method":"tool","id":"c","params":{"q":[1,2.5,"\xc3\xa9"]}}\n'
    want = echo("tool", {"q": [1, 2.5, "\u00e9"]}, "c")
    for name, argv in [("socat", ["socat", "-t", "30", "-", f"TCP:127.0.0.1:{port}"]),
                       ("ncat", ["ncat", "127.0.0.1", str(port)]),
                       ("nc -N", ["nc", "-N", "127.0.0.1", str(port)])]:
        r = subprocess.run(argv, input=request, capture_output=True, timeout=60)
        check(r.stdout == want, f"{name}: {r.stdout!r} {r.stderr!r}")
        # jq reads the reply and prints it alike, compact and with sorted keys.
        for flags in (["-c"], ["-cS"]):
            j = subprocess.run(["jq"] + flags + ["."], input=r.stdout, capture_output=True)
            check(j.stdout == want, f"{name} | jq {flags}: {j.stdout!r}")

    # curl speaks HTTP: its request line is one bad JSON line, the connection ends, nothing runs.
    r = subprocess.run(["curl", "-s", "--http0.9", "--data", '{"method":"test.quit"}', f"http://127.0.0.1:{port}/"],
                       capture_output=True, timeout=60)
    check(r.stdout == err(BAD_JSON.format("expected value at line 1 column 1")), f"curl: {r.stdout!r}")
    # Requests are served in the order they come: one answered after curl's says the server went on
    # past it.
    check(exchange(port, NEXT) == NEXT_REPLY, "a request after curl's is answered")
    check(probe.poll() is None, "curl's request did not quit")

    # ---- Connections: 16 at most; a freed place is served ----
    held = []
    for i in range(16):
        s = connect(port)
        s.sendall(b'{"method":"hold-open","id":%d}\n' % i)
        s.recv(65536)
        held.append(s)
    extra = connect(port)
    check(read_all(extra) == err("too many control connections"), "a 17th connection is refused")
    extra.close()
    held.pop().close()
    served = False
    for _ in range(1200):  # the freed thread notices the close on its own time (60 s at most)
        s = connect(port)
        s.sendall(NEXT)
        got = s.recv(65536)
        s.close()
        if got == NEXT_REPLY:
            served = True
            break
        time.sleep(0.05)
    check(served, "a freed place is served")

    # Every descriptor of the server is close-on-exec (no child inherits a socket).
    fds = os.listdir(f"/proc/{probe.pid}/fd")
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{probe.pid}/fd/{fd}")
            with open(f"/proc/{probe.pid}/fdinfo/{fd}") as f:
                flags = int(re.search(r"flags:\s*(\d+)", f.read()).group(1), 8)
        except OSError:
            continue
        if target.startswith("socket:"):
            check(flags & 0o2000000, f"socket descriptor {fd} is close-on-exec")
    for s in held:
        s.close()

    # A client that leaves before its answer, and one that never reads, do not hold up the others.
    s = connect(port)
    s.sendall(b'{"method":"test.hold"}\n')
    s.close()
    quiet = connect(port)
    quiet.setblocking(False)
    flood = (b'{"method":"flood","params":"' + b"x" * 100000 + b'"}\n') * 100
    try:  # until the server stops reading, its replies piling up unread, or lets the client go
        while flood:
            flood = flood[quiet.send(flood):]
    except (BlockingIOError, BrokenPipeError, ConnectionResetError):
        pass
    check(exchange(port, NEXT) == NEXT_REPLY, "served while another client does not read")
    quiet.close()

    # ---- Who may connect ----
    ss = subprocess.run(["ss", "-Hltn", f"sport = :{port}"], capture_output=True, text=True).stdout.split("\n")
    addresses = [line.split()[3] for line in ss if line.strip()]
    check(addresses == [f"127.0.0.1:{port}"], f"ss -ltn: {addresses}")
    nobody = ("import socket,sys\ns=socket.create_connection(('127.0.0.1',%d))\ns.sendall(b'{\"method\":\"echo\"}\\n')\n"
              "d=b''\nwhile True:\n c=s.recv(4096)\n if not c: break\n d+=c\nsys.stdout.buffer.write(d)\n" % port)
    # runuser needs root; without it, passwordless sudo will do, and with neither the check cannot run.
    as_nobody = ["runuser", "-u", "nobody", "--", "/usr/bin/python3", "-c", nobody]
    if os.geteuid() != 0:
        as_nobody = ["sudo", "-n"] + as_nobody
    if os.geteuid() == 0 or subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        r = subprocess.run(as_nobody, capture_output=True, timeout=60)
        check(r.stdout == err("control connection refused: another user"), f"another user: {r.stdout!r} {r.stderr!r}")
    else:
        print("note: neither root nor passwordless sudo; the connection of another user is not tried", file=sys.stderr)

    # A second server on the same port fails to bind and says why.
    second, second_port = start_probe(port)
    second.wait(timeout=60)
    message = second.stderr.read().decode()
    check(second.returncode == 1 and
          re.fullmatch(rf"quorvel: control server failed to bind 127\.0\.0\.1:{port}: .+\n", message) is not None,
          f"second bind: {message!r}")

    check(exchange(port, b'{"method":"test.quit"}\n') == b'{"id":null,"ok":true,"result":null}\n', "quit")
    probe.wait(timeout=60)
    stderr = probe.stderr.read().decode()
    check(stderr == f"quorvel: control server listening on 127.0.0.1:{port}\n", f"stderr: {stderr!r}")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
