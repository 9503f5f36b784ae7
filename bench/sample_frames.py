#!/usr/bin/env python3
"""The frames "Open sample magazine" takes when a person clicks it on the start screen, in the real
program under a virtual X server with openbox: the click given through the X server (xdotool), then
ui.inspect asked again and again until the magazine is open and for a second after. Each request is
answered by the interface thread between two frames, so the longest wait for an answer is the longest
the window did not answer (a frame that builds the magazine holds every request behind it); kept
apart before it opened and after, with the interface's own frame time of each answer ("perf"."frameMs")
and the time from the click until it opened and until its page image was drawn (the render worker's
share of the cores). The aim: the window answers within a frame or two
(16 ms a frame on llvmpipe) throughout.

Usage: xvfb-run -a -s '-screen 0 1600x1000x24' python3 bench/sample_frames.py [build folder or binary]
(default build/release, built with the release preset); SAMPLE_FRAMES_TRACE=1 prints every answer.
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "apps", "quorvel", "tests"))

import control_client  # noqa: E402

AIM_MS = 16.0
TRACE = bool(os.environ.get("SAMPLE_FRAMES_TRACE"))
SAMPLE_BUTTON = (260, 181)  # where a 1440 x 900 window shows it (apps/quorvel/tests/input_window_test.py)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    binary = control_client.built_program(build)
    if binary is None:
        return 1
    wm, app, c = control_client.start_in_window(binary, tempfile.mkdtemp(prefix="sample_frames."))
    try:
        wid = control_client.activate_window()
        control_client.wait_for("the start screen", lambda: c("ui.inspect")["result"]["documents"] == [])
        control_client.after_input(c, 3)
        control_client.xdo("mousemove", "--window", wid, *SAMPLE_BUTTON)
        control_client.after_input(c, 3)
        waits, passes, opened_at, drawn_at = [0.0, 0.0], [0.0, 0.0], None, None
        # pageWork is false too before the canvas has any page image, as in the answer that first shows
        # the document: the image is drawn once the work it reported has ended.
        work_seen = False
        # The click goes to the X server without waiting on the program, so that the requests start at
        # once (control_client.xdo paces itself on the program's frames).
        clicked = time.time()
        subprocess.Popen(["xdotool", "click", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while time.time() < clicked + 30 and (opened_at is None or time.time() < opened_at + 1.0 or
                                              (drawn_at is None and time.time() < opened_at + 10.0)):
            asked = time.time()
            result = c("ui.inspect")["result"]
            answered = time.time()
            side = 0 if opened_at is None else 1
            if opened_at is None and result.get("documents"):
                opened_at = answered
            perf = result.get("perf") or {}
            if opened_at is not None and drawn_at is None:
                if perf.get("pageWork") is True:
                    work_seen = True
                elif work_seen and perf.get("pageWork") is False:
                    drawn_at = answered
            if opened_at is not None and asked > opened_at + 1.0:
                # Past the second after, only waiting for the page image: asked less often, so that
                # the requests take little from the render worker being timed.
                time.sleep(0.05)
                continue
            waits[side] = max(waits[side], 1000 * (answered - asked))
            if TRACE:  # when asked, ms after the click, ms waited, 0 before it opened, frame count
                print(f"{1000 * (asked - clicked):8.1f} {1000 * (answered - asked):7.1f} {side} "
                      f"{(result.get('perf') or {}).get('frames')}")
            ms = (result.get("perf") or {}).get("frameMs")
            if isinstance(ms, (int, float)):
                passes[side] = max(passes[side], ms)
            time.sleep(0.002)
    finally:
        control_client.quit_program(c, app)
        wm.terminate()
    if opened_at is None:
        print("the sample never opened")
        return 1
    print(f"opened {1000 * (opened_at - clicked):.0f} ms after the click")
    if drawn_at is None:
        print("its page image was not seen drawn within 10 s of opening")
    else:
        print(f"its page image drawn {1000 * (drawn_at - clicked):.0f} ms after the click")
    print(f"until it opened:     longest wait for an answer {waits[0]:7.1f} ms, slowest pass {passes[0]:6.2f} ms")
    print(f"in the second after: longest wait for an answer {waits[1]:7.1f} ms, slowest pass {passes[1]:6.2f} ms")
    worst = max(waits)
    print(f"longest wait of all: {worst:.1f} ms against one frame of {AIM_MS:.0f} ms ({worst / AIM_MS:.1f} frames)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
