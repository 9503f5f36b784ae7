#!/usr/bin/env python3
"""The frames a switch of the interface language takes, in the real program under a virtual X server
with openbox, the start screen shown. Each of the languages is switched to five times, each switch
followed by one back to English (also timed), over the control channel ("app.language", what Edit ▸
Interface Language runs); before each switch the program's slowest frame (ui.inspect's
perf.slowestMs: the whole frame on the window's thread, its logic step, its interface pass and its
drawing) is reset, and it is read once the switch has been drawn and half a second has passed. Prints
a row per language (the first switch, then the slowest and the median of the five) and the slowest
of all against the aim of one frame (16 ms). The first switch to a language whose fonts differ
(Japanese, Chinese) reads or bakes their atlas; later ones take it from what is kept. Run with
XDG_CACHE_HOME at an empty folder, the first switches find no kept atlas and bake them.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' taskset -c 6,7 python3 bench/language_frames.py
[build folder or binary] (default build/release, built with the release preset)
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import control_client as cc  # noqa: E402

AIM_MS = 16.0
LANGUAGES = ["it", "uk", "ja", "ar", "pt-br", "zh"]
SWITCHES = 5


def switch(c, lang):
    """The slowest frame of a switch to LANG, ms."""
    c("ui.inspect", resetSlowest=True)
    cc.check(c.run("app.language", lang=lang) is not None, f"app.language {lang}")
    # Shown only once its fonts are ready: a first switch with no kept atlas bakes it on a worker for
    # longer than the pause below.
    cc.language_taken(c)
    cc.after_input(c, 3, taken=True)
    time.sleep(0.5)
    cc.after_input(c, 2, taken=True)
    return float((cc.inspect(c).get("perf") or {}).get("slowestMs") or 0.0)


def main():
    binary = cc.built_program(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if binary is None:
        return 1
    out = tempfile.mkdtemp(prefix="language_frames.")
    wm, app, c = cc.start_in_window(binary, out)
    rows, back = {}, []
    try:
        cc.wait_for("start screen", lambda: cc.inspect(c).get("documents") == [])
        cc.after_input(c, 3, taken=True)
        for _ in range(SWITCHES):
            for lang in LANGUAGES:
                rows.setdefault(lang, []).append(switch(c, lang))
                back.append(switch(c, ""))
    finally:
        cc.quit_program(c, app)
        wm.terminate()
    print(f"the slowest frame of a switch of the interface language, {SWITCHES} switches each (ms):")
    print(f"  {'language':<10} {'first':>7} {'slowest':>8} {'median':>7}   all")
    for lang, ms in list(rows.items()) + [("back (en)", back)]:
        print(f"  {lang:<10} {ms[0]:7.2f} {max(ms):8.2f} {cc.median(ms):7.2f}   " + " ".join(f"{m:.1f}" for m in ms))
    later = [m for ms in rows.values() for m in ms[1:]] + back[len(LANGUAGES):]
    worst = max(m for ms in rows.values() for m in ms)
    print(f"slowest of the later switches: {max(later):.2f} ms against the aim of {AIM_MS:.0f} ms "
          f"({max(later) / AIM_MS:.2f} of it)")
    print(f"slowest of all: {worst:.2f} ms against the aim of {AIM_MS:.0f} ms ({worst / AIM_MS:.2f} of it)")
    if cc.FAILURES:
        print(f"{len(cc.FAILURES)} of the checks failed (see above)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
