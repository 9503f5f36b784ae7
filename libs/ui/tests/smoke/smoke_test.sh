#!/bin/sh
# The native window under a virtual X server (run by xvfb-run) with openbox as window manager, driven
# from outside: its size and minimum size as the window manager sees them, its title, keys and typing
# reaching the event list in order, a real Ctrl+C reaching the X clipboard, the adapter's screenshot
# against ImageMagick's import of the same window, one screenshot per theme against the reviewed
# ones, and numeric fields typed into on an English and a German layout. Arguments: the ui_smoke binary, an output folder, the folder of reviewed screenshots.
set -u
bin=$1
out=$2
reviewed=$3
rm -rf "$out"
mkdir -p "$out"
log="$out/events.log"
fail() {
  echo "smoke: $*" >&2
  echo "--- events" >&2
  cat "$log" >&2
  echo "--- stderr" >&2
  cat "$out/stderr.log" >&2
  kill "$app" "$wm" 2>/dev/null
  exit 1
}
# Waits (up to 60 s: the machine may be loaded) until the event log has a line matching $1.
wait_for() {
  i=0
  until grep -q -- "$1" "$log"; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "timed out waiting for \"$1\""
    sleep 0.1
  done
}
# The window's size as the X server has it: "WIDTHxHEIGHT".
size_of() {
  xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
# Waits until the window has the size $1.
wait_size() {
  i=0
  until [ "$(size_of)" = "$1" ]; do
    i=$((i + 1))
    [ $i -gt 300 ] && fail "window size $(size_of), expected $1"
    sleep 0.1
  done
}
# Waits (up to 60 s) until a frame has taken the release of the $1-th click since the start.
clicked() {
  i=0
  until [ "$(grep -c '^button up$' "$log")" -ge "$1" ]; do
    i=$((i + 1))
    [ $i -gt 3000 ] && fail "click $1 never reached a frame"
    sleep 0.02
  done
}
# Asks for a screenshot and waits until it is written.
shot() {
  echo "screenshot $1 $2" >&3
  wait_for "^screenshot $1 $2\$"
}

openbox >/dev/null 2>&1 &
wm=$!
# The program starts once openbox has announced itself (wait_for_window_manager.sh says why).
sh "$(dirname "$0")/../../../dock/tests/wait_for_window_manager.sh" || { echo "smoke: openbox did not start" >&2; kill "$wm" 2>/dev/null; exit 1; }
mkfifo "$out/commands"
"$bin" <"$out/commands" >"$log" 2>"$out/stderr.log" &
app=$!
exec 3>"$out/commands"

i=0
wid=
while [ -z "$wid" ]; do
  i=$((i + 1))
  [ $i -gt 600 ] && fail "no window named \"Vantrel Design\""
  sleep 0.1
  wid=$(xdotool search --onlyvisible --name '^Vantrel Design$' 2>/dev/null | head -n 1)
done

# Size, and the minimum size held against the window manager.
wait_size 1440x900
xdotool windowsize "$wid" 600 400
wait_size 900x560
xdotool windowsize "$wid" 1440 900
wait_size 1440x900

# Keys and typed text, in order; a real Ctrl+C puts the application's text on the clipboard.
timeout 20 xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool mousemove 1595 995
# (Characters the keyboard map lacks are left out: xdotool maps a spare key to them for a moment,
# and a loaded machine may deliver the key after the map is put back.)
xdotool key a
xdotool type --delay 50 'Z!'
xdotool key ctrl+c
wait_for '^copy$'
got=$(grep -E '^(key|text|copy)' "$log" | tr '\n' '|')
want='key A down|text U+0061 a|key A up|key Z down|text U+005A Z|key Z up|key 1 down|text U+0021 !|key 1 up|key C down|copy|'
case "$got" in
  "$want"*) ;;
  *) fail "events out of order: $got" ;;
esac
# The event is logged during the frame; the clipboard is taken after it.
i=0
until clip=$(timeout 20 xclip -o -selection clipboard 2>/dev/null) && [ "$clip" = "smoke clipboard: aZ!" ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && fail "clipboard holds \"$clip\""
  sleep 0.1
done

# The adapter's image of the window is what the X server shows.
shot 1 "$out/adapter.png"
import -window "$wid" "$out/import.png" || fail "import failed"
ae=$(compare -metric AE -fuzz 2% "$out/adapter.png" "$out/import.png" null: 2>&1)
[ "$ae" = "0" ] || fail "adapter screenshot and import differ in $ae pixels"
# The framebuffer's alpha is what blending left there, not coverage: the image is opaque.
[ "$(identify -format '%[opaque]' "$out/adapter.png")" = "true" ] || fail "the adapter screenshot is not opaque"
# Premultiplied images keep light edges on the white page.
rim=$(convert "$out/adapter.png" -crop 128x128+611+137 -colorspace Gray -format '%[fx:int(minima.r*255)]' info:)
[ "$rim" -ge 235 ] || fail "the premultiplied disc has a dark rim (darkest $rim)"

# One screenshot per theme, against the reviewed ones.
n=10
for b in Dark MediumDark MediumLight Light HighContrast; do
  echo "brightness $b" >&3
  wait_for "^brightness $b\$"
  n=$((n + 1))
  shot $n "$out/theme-$b.png"
  if [ ! -f "$reviewed/theme-$b.png" ]; then
    fail "no reviewed screenshot for $b: look at $out/theme-$b.png and copy it to $reviewed"
  fi
  ae=$(compare -metric AE -fuzz 2% "$out/theme-$b.png" "$reviewed/theme-$b.png" null: 2>&1)
  case "$ae" in
    *[!0-9]*) fail "$b: compare says $ae" ;;
  esac
  [ "$ae" -le 200 ] || fail "$b differs from the reviewed screenshot in $ae pixels"
done

# Right-to-left labels against the reviewed screenshot; Pango's rows of the same texts beside them
# (rtl-beside-pango.png) for whoever reviews it.
samples=$(dirname "$reviewed")/rtl_samples.txt
echo "brightness Dark" >&3
wait_for "^brightness Dark\$"
echo "rtl $samples" >&3
wait_for "^rtl "
shot 30 "$out/rtl-labels.png"
i=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  i=$((i + 10))
  printf '%s' "$line" >"$out/sample.txt"
  pango-view -q --dpi 96 --margin 4 --background '#323232' --foreground '#d8d8d8' --font 'Noto Sans, Noto Sans Arabic, Noto Sans Hebrew 11' \
    -o "$out/pango-$i.png" "$out/sample.txt" || fail "pango-view failed on $line"
done <"$samples"
convert $(ls "$out"/pango-*.png | sort -t- -k2 -n) -background '#323232' -gravity east -append "$out/pango.png" &&
  convert "$out/rtl-labels.png" -crop 560x560+340+77 +repage "$out/pango.png" -background '#323232' +append \
    "$out/rtl-beside-pango.png" || fail "could not put Pango's rows beside the screenshot"
[ -f "$reviewed/rtl-labels.png" ] || fail "no reviewed right-to-left screenshot: look at $out/rtl-beside-pango.png and copy $out/rtl-labels.png to $reviewed"
ae=$(compare -metric AE -fuzz 2% "$out/rtl-labels.png" "$reviewed/rtl-labels.png" null: 2>&1)
case "$ae" in
  *[!0-9]*) fail "right-to-left labels: compare says $ae" ;;
esac
[ "$ae" -le 200 ] || fail "the right-to-left labels differ from the reviewed screenshot in $ae pixels"

# Numeric fields typed into as a person types: "3mm" and Tab leave a length of 8.504 pt; on a German
# layout "1,5" and Tab leave the percentage as it was (a comma is no decimal point there, and dropping
# it would give 15). A click on the canvas then takes the focus away, and the idle fields are compared
# with the reviewed screenshot.
echo fields >&3
wait_for '^fields$'
xdotool mousemove --window "$wid" 981 487 click 1
clicked 1
xdotool type --delay 50 '3mm'
xdotool key Tab
wait_for '^field length 8.504 pt$'
setxkbmap de || fail "setxkbmap de failed"
sleep 0.5
xdotool type --delay 50 '1,5'
xdotool key Tab
# The second Tab's release logged: the keys have reached a frame, so a change they made to the number
# field is said before the click and the values asked for below.
i=0
until [ "$(grep -c '^key Tab up$' "$log")" -ge 2 ]; do
  i=$((i + 1))
  [ $i -gt 600 ] && fail "the second Tab never came"
  sleep 0.02
done
xdotool mousemove --window "$wid" 1300 850 click 1
clicked 2
echo values >&3
wait_for '^values '
got=$(grep '^values ' "$log")
[ "$got" = "values 8.50394 pt | 50%" ] || fail "the fields hold \"$got\""
# Tab took the focus back to the length field and the click away from it: left as shown, it keeps
# the 3 mm it holds (8.50394 pt) rather than reading back the rounded text.
[ "$(grep -c '^field length' "$log")" = 1 ] || fail "the length field changed again: $(grep '^field length' "$log" | tr '\n' '|')"
grep -q '^field number' "$log" && fail "\"1,5\" changed the number field: $(grep '^field number' "$log")"
setxkbmap us
shot 40 "$out/fields.png"
[ -f "$reviewed/fields.png" ] || fail "no reviewed screenshot of the fields: look at $out/fields.png and copy it to $reviewed"
ae=$(compare -metric AE -fuzz 2% "$out/fields.png" "$reviewed/fields.png" null: 2>&1)
case "$ae" in
  *[!0-9]*) fail "fields: compare says $ae" ;;
esac
[ "$ae" -le 200 ] || fail "the fields differ from the reviewed screenshot in $ae pixels"

# The window closes while sixteen threads keep asking it for repaints.
echo flood >&3
wait_for '^flooding$'
echo close >&3
wait_for '^closed$'
wait "$app" || fail "ui_smoke exited with status $?"
kill "$wm" 2>/dev/null
exit 0
