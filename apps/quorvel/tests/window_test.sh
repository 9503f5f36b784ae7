#!/bin/sh
# The program as a user starts it, under a virtual X server (run by xvfb-run) with openbox, whose
# wmctrl -c closes windows as a window manager's close button does. Each start gets a fresh
# configuration folder. Arguments: the quorvel binary, an output folder, the recovery_seed binary, the
# folder of reviewed screenshots.
set -u
bin=$1
out=$2
seed=$3
reviewed=$4
rm -rf "$out"
mkdir -p "$out"
# Mesa's software renderer leaves allocations of its compiled shaders at exit that the leak checker
# cannot attribute; the interface's own leaks are checked by its harness tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
fail() {
  echo "window test: $*" >&2
  for f in "$out"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  [ -n "${app:-}" ] && kill -9 "$app" 2>/dev/null
  kill "$wm" 2>/dev/null
  exit 1
}
openbox >/dev/null 2>&1 &
wm=$!
# The program starts once openbox has announced itself (wait_for_window_manager.sh says why).
sh "$(dirname "$0")/../../../libs/dock/tests/wait_for_window_manager.sh" || fail "openbox did not start"

# Starts the program in the background: $1 a name for its output, the rest its arguments.
start() {
  name=$1
  shift
  "$bin" "$@" >"$out/$name.out" 2>"$out/$name.err" &
  app=$!
  i=0
  until wmctrl -l 2>/dev/null | grep -q ' Vantrel Design$'; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$name: no window"
    kill -0 "$app" 2>/dev/null || fail "$name: the program ended before its window showed"
    sleep 0.1
  done
}
# Waits up to 60 s for the program of the run $1 to have drawn its first frames: at the third it
# writes the graphics record $2 (gpu.json) again without the back end it was trying, which it wrote
# at its start, before the window showed.
drawn() {
  i=0
  until grep -q '"trying": null' "$2" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 1200 ] && fail "$1: no frames drawn (gpu.json still names the back end tried)"
    kill -0 "$app" 2>/dev/null || fail "$1: the program ended before its frames"
    sleep 0.05
  done
}
# Waits up to 60 s for the program to end; its exit status must be 0.
ended() {
  i=0
  while kill -0 "$app" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$1: still running"
    sleep 0.1
  done
  wait "$app" || fail "$1: exit status $?"
  app=
}
# The settings file is JSON, and exactly the text Python writes for it.
check_json() {
  jq -e . "$1" >/dev/null || fail "$1 is not JSON"
  python3 -c 'import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
sys.exit(0 if json.dumps(json.loads(text), indent=2, ensure_ascii=False) == text else 1)' "$1" ||
    fail "$1 is not laid out as json.dumps(indent=2) lays it out"
}

# --version writes its line and nothing else: no log folder.
export QUORVEL_CONFIG_DIR="$out/version"
[ "$("$bin" --version --control 1)" = "quorvel 0.8.3" ] || fail "--version"
[ -e "$out/version" ] && fail "--version made the configuration folder"

# A missing path gets its line; the window still opens; the window manager's close ends the run at once
# and writes the settings files.
export QUORVEL_CONFIG_DIR="$out/close"
start close "$out/missing.quorvel"
drawn close "$out/close/gpu.json"
wmctrl -c 'Vantrel Design'
ended close
grep -q "^quorvel: $out/missing.quorvel: " "$out/close.err" || fail "no line for the missing path"
check_json "$out/close/ui.json"
check_json "$out/close/prefs.json"
[ -f "$out/close/logs/quorvel.log" ] || fail "no log file"
grep -q "$out/missing.quorvel: " "$out/close/logs/quorvel.log" || fail "the missing path is not in the log"

# SIGTERM runs the same exit: ui.json, read back on one line, is written back as it was, and prefs.json
# comes back.
cp "$out/close/ui.json" "$out/ui.before"
jq -c . "$out/ui.before" >"$out/close/ui.json"
rm "$out/close/prefs.json"
start term
drawn term "$out/close/gpu.json"
kill -TERM "$app"
ended term
cmp -s "$out/ui.before" "$out/close/ui.json" || fail "ui.json not written back the same over a run that changed nothing"
check_json "$out/close/prefs.json"

# With QUORVEL_NO_PREFS set, even empty, no settings file is read or written.
export QUORVEL_CONFIG_DIR="$out/noprefs"
mkdir -p "$out/noprefs"
printf '{"uiScale": 9' >"$out/noprefs/ui.json"
QUORVEL_NO_PREFS= start noprefs
# Nothing it writes tells its frames apart, so the window's own picture does: the interface drawn
# (hundreds of colours where an undrawn window shows one or the root's two) and the same in two
# pictures in a row. Its summary at the exit then counts the frames it ran.
i=0
last=
while :; do
  wid=$(wmctrl -l | awk '/ Vantrel Design$/ { print $1; exit }')
  now=
  [ -n "$wid" ] && import -window "$wid" "$out/noprefs.png" 2>/dev/null &&
    now=$(convert "$out/noprefs.png" -format '%k %#' info: 2>/dev/null)
  [ -n "$now" ] && [ "${now%% *}" -gt 100 ] && [ "$now" = "$last" ] && break
  last=$now
  i=$((i + 1))
  [ $i -gt 300 ] && fail "noprefs: the window never showed the interface drawn (colours and signature: $now)"
  kill -0 "$app" 2>/dev/null || fail "noprefs: the program ended before its frames"
  sleep 0.1
done
wmctrl -c 'Vantrel Design'
ended noprefs
frames=$(sed -n 's/.*left undrawn: [0-9]* of \([0-9]*\);.*/\1/p' "$out/noprefs.err")
[ -n "$frames" ] && [ "$frames" -ge 3 ] || fail "noprefs: the run's summary counts no three frames (\"$frames\")"
[ "$(cat "$out/noprefs/ui.json")" = '{"uiScale": 9' ] || fail "QUORVEL_NO_PREFS: ui.json written"
[ -e "$out/noprefs/prefs.json" ] && fail "QUORVEL_NO_PREFS: prefs.json written"
[ -e "$out/noprefs/gpu.json" ] && fail "QUORVEL_NO_PREFS: gpu.json written"

# The window's picture (ImageMagick's import of it) against the reviewed one, retried for up to 60 s: a
# loaded machine may take a while to draw the frame asked for.
wid=
shot() {
  [ -f "$reviewed/$2.png" ] || fail "no reviewed screenshot $2: look at $out/$1.png and copy it to $reviewed/$2.png"
  i=0
  while :; do
    wid=$(wmctrl -l | awk '/ Vantrel Design$/ { print $1; exit }')
    if [ -n "$wid" ] && import -window "$wid" "$out/$1.png" 2>/dev/null; then
      ae=$(compare -metric AE -fuzz 2% "$out/$1.png" "$reviewed/$2.png" null: 2>&1)
      case "$ae" in
        *[!0-9]*) ;;
        *) [ "$ae" -le 200 ] && return 0 ;;
      esac
    fi
    i=$((i + 1))
    [ $i -gt 120 ] && fail "$1 differs from the reviewed $2 (compare says $ae)"
    sleep 0.5
  done
}
# Waits for a line in the run's standard error.
said() {
  i=0
  until grep -q -- "$2" "$out/$1.err"; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$1: never said \"$2\""
    sleep 0.1
  done
}

# Two documents left unsaved by a run that ended without its exit: the start reopens both; the close
# button keeps the window and asks about the first; Escape ends the quit.
export QUORVEL_CONFIG_DIR="$out/recovery"
"$seed" "$out/recovery" || fail "recovery_seed failed"
start recovered
said recovered "Recovered 2 unsaved documents from the last session."
shot empty empty
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (128 x 128)' || fail "the window has no 128 x 128 icon"
wmctrl -c 'Vantrel Design'
shot question question
kill -0 "$app" 2>/dev/null || fail "the window closed over unsaved documents"
timeout 20 xdotool windowactivate --sync "$(printf %d "$wid")" >/dev/null 2>&1
xdotool key Escape
shot cancelled empty
kill -0 "$app" 2>/dev/null || fail "Escape ended the run"
# A crash now: the next start recovers both again.
kill -9 "$app"
wait "$app" 2>/dev/null
app=
start again
said again "Recovered 2 unsaved documents from the last session."
kill -9 "$app"
wait "$app" 2>/dev/null
app=

kill "$wm" 2>/dev/null
exit 0
