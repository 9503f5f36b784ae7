#!/usr/bin/env python3
"""Takes the CLIPBOARD selection on the X server of $DISPLAY and answers requests for it with the
UTF-8 text of a file, as another program that owns the clipboard does: as UTF8_STRING, as STRING (its
Latin-1 characters) and with the TARGETS it offers. A text over 64 KiB goes as INCR, 64 KiB a piece,
each written once the requestor has deleted the one before. Prints "owner" once it owns the selection
and "answered" each time a text has gone over whole, then answers until it is ended. Through libX11
itself (ctypes), as silent_clipboard_owner.py does.

Usage: answering_clipboard_owner.py TEXT_FILE
"""
import ctypes
import sys

SELECTION_REQUEST, SELECTION_NOTIFY, PROPERTY_NOTIFY = 30, 31, 28  # X.h's event types
PROPERTY_DELETE = 1
PROPERTY_CHANGE_MASK = 1 << 22
PIECE = 64 * 1024

Display, Window, Atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", Display), ("owner", Window), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", ctypes.c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", Display), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", ctypes.c_ulong)]


class PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", Display), ("window", Window), ("atom", Atom), ("time", ctypes.c_ulong),
                ("state", ctypes.c_int)]


x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = Display
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [Display]
x.XCreateSimpleWindow.restype = Window
x.XCreateSimpleWindow.argtypes = [Display, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [Display, Atom, Window, ctypes.c_ulong]
x.XGetSelectionOwner.restype = Window
x.XGetSelectionOwner.argtypes = [Display, Atom]
x.XNextEvent.argtypes = [Display, ctypes.c_void_p]
x.XChangeProperty.argtypes = [Display, Window, Atom, Atom, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSendEvent.argtypes = [Display, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSelectInput.argtypes = [Display, Window, ctypes.c_long]
x.XFlush.argtypes = [Display]

with open(sys.argv[1], "rb") as f:
    TEXT = f.read()
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X server")
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
atom = lambda name: x.XInternAtom(display, name, 0)
CLIPBOARD, UTF8, STRING, TARGETS, INCR, ATOM = (atom(n) for n in (b"CLIPBOARD", b"UTF8_STRING", b"STRING",
                                                                  b"TARGETS", b"INCR", b"ATOM"))
x.XSetSelectionOwner(display, CLIPBOARD, window, 0)  # CurrentTime
if x.XGetSelectionOwner(display, CLIPBOARD) != window:
    sys.exit("the clipboard was not taken")
print("owner", flush=True)


def put(requestor, prop, type_, data, format_=8):
    if format_ == 32:
        buf = (ctypes.c_long * len(data))(*data)
        x.XChangeProperty(display, requestor, prop, type_, 32, 0, buf, len(data))
    else:
        x.XChangeProperty(display, requestor, prop, type_, 8, 0, ctypes.c_char_p(data), len(data))


def notify(request, prop):
    answer = SelectionNotify(SELECTION_NOTIFY, 0, 1, display, request.requestor, request.selection, request.target,
                             prop, request.time)
    x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(answer))
    x.XFlush(display)


transfers = {}  # (requestor, property): [type, the bytes still to go]
event = ctypes.create_string_buffer(192)
while True:
    x.XNextEvent(display, event)
    kind = ctypes.c_int.from_buffer(event).value
    if kind == SELECTION_REQUEST:
        r = SelectionRequest.from_buffer_copy(event.raw[:ctypes.sizeof(SelectionRequest)])
        prop = r.property or r.target
        if r.target == TARGETS:
            put(r.requestor, prop, ATOM, [TARGETS, UTF8, STRING], 32)
            notify(r, prop)
        elif r.target in (UTF8, STRING):
            data = TEXT if r.target == UTF8 else TEXT.decode("utf-8").encode("latin-1", "replace")
            if len(data) > PIECE:
                x.XSelectInput(display, r.requestor, PROPERTY_CHANGE_MASK)
                put(r.requestor, prop, INCR, [len(data)], 32)
                transfers[(r.requestor, prop)] = [r.target, data]
            else:
                put(r.requestor, prop, r.target, data)
                print("answered", flush=True)
            notify(r, prop)
        else:
            notify(r, 0)  # None: no text of that target
    elif kind == PROPERTY_NOTIFY:
        p = PropertyEvent.from_buffer_copy(event.raw[:ctypes.sizeof(PropertyEvent)])
        key = (p.window, p.atom)
        if p.state != PROPERTY_DELETE or key not in transfers:
            continue
        type_, rest = transfers[key]
        put(p.window, p.atom, type_, rest[:PIECE])
        x.XFlush(display)
        if rest:
            transfers[key][1] = rest[PIECE:]
        else:
            del transfers[key]
            print("answered", flush=True)
