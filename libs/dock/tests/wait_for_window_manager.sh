#!/bin/sh
# Waits until the X display's window manager has announced itself, as the window tests need before
# they start a program: the root window's _NET_SUPPORTING_WM_CHECK names a window that names itself
# there too. GLFW 3.3's start reads both, and when the root names a window that does not name itself
# back (a manager halfway through starting, or one that ended and left the root's property behind, as
# on an Xvfb run with -noreset) it returns with its X error handler still taken: the window it opens
# next aborts on the assertion `_glfw.x11.errorHandler == NULL`.
# Argument: the seconds to wait at most (60 by default). Exit status 0 once announced, 1 at the limit.
limit=${1:-60}
start=$(date +%s)
while :; do
  w=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  if [ -n "$w" ] && xprop -id "$w" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $w\$"; then
    exit 0
  fi
  [ $(($(date +%s) - start)) -ge "${limit%.*}" ] && exit 1
  sleep 0.05
done
