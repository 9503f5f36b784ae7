"""The frame trace the window benches read: the program started in a window of its own with
QUORVEL_FRAME_TRACE=finish (and snapping off, so that drags land where they are sent), and the trace's
lines matched once the program has ended."""
import os, shutil, sys, tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "quorvel", "tests"))
import control_client  # noqa: E402

NO_SNAPPING = '{"smartGuides": false, "snapToGuides": false, "snapToDocumentGrid": false}\n'


def start_traced(binary, name, stand_ins=None):
    """A fresh output folder named after the bench and the program traced in it: (out, wm, app, c).
    STAND_INS, when given, makes stand-in programs in the folder and gives theirs (program_env's
    PATH_FIRST), found ahead of the system's."""
    out = tempfile.mkdtemp(prefix=name + ".")
    os.environ["QUORVEL_FRAME_TRACE"] = "finish"
    if stand_ins is None:
        wm, app, c = control_client.start_in_window(binary, out, NO_SNAPPING)
    else:
        env = control_client.program_env(control_client.fresh_run(out, NO_SNAPPING), path_first=stand_ins(out))
        wm = control_client.start_window_manager()
        app, c = control_client.start_client(binary, out, env)
    return out, wm, app, c


def traced_frames(out, pattern):
    """The matches of PATTERN over the ended program's trace lines, in order; the output folder goes."""
    found = []
    with open(os.path.join(out, "quorvel.err"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = pattern.search(line)
            if m:
                found.append(m)
    shutil.rmtree(out, ignore_errors=True)
    return found
