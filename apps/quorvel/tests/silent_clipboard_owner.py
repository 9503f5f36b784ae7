#!/usr/bin/env python3
"""Takes the CLIPBOARD selection on the X server of $DISPLAY and never answers a request for it, as a
hung program that owns the clipboard does: prints "owner" once it owns it and "asked" at the first
request for its contents, then waits until it is ended. Through libX11 itself (ctypes), which every
window test's X server comes with.

Usage: silent_clipboard_owner.py
"""
import ctypes
import sys

SELECTION_REQUEST = 30  # X.h's SelectionRequest

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X server")
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
x.XSetSelectionOwner(display, clipboard, window, 0)  # CurrentTime
if x.XGetSelectionOwner(display, clipboard) != window:
    sys.exit("the clipboard was not taken")
print("owner", flush=True)
event = ctypes.create_string_buffer(192)  # an XEvent, its type the first int
asked = False
while True:
    x.XNextEvent(display, event)
    if not asked and ctypes.c_int.from_buffer(event).value == SELECTION_REQUEST:
        asked = True
        print("asked", flush=True)
