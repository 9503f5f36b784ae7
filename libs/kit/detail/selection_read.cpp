// The CLIPBOARD selection read on a window of our own, waited for with poll until a deadline.
//
// What the X server and the owners do that this relies on:
// - XConvertSelection asks the owner to put the text in a property of our window; it answers with a
//   SelectionNotify whose property is None when it has no text of the target asked for.
// - A large text comes as INCR: the property holds only its size, and once we delete it the owner
//   writes the text a piece at a time, each piece waiting for us to delete the one before; an empty
//   piece ends it. Each write is a PropertyNotify of NewValue on our window.
// - A property that no longer exists reads with type None: a NewValue we already read (its event
//   was still in the queue) reads so and is passed over.
#include "kit/detail/selection_read.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cerrno>

#include "kit/detail/selection_text.hpp"

// GLFW's own connection (as lost_display.cpp declares it); null when GLFW runs on no X server.
extern "C" Display* glfwGetX11Display(void);

namespace qv::ui::detail {

namespace {

using Clock = std::chrono::steady_clock;

struct Wanted {
  ::Window window;
  int type;
};

Bool is_wanted(Display*, XEvent* e, XPointer arg) {
  const auto* w = reinterpret_cast<const Wanted*>(arg);
  if (e->type != w->type || e->xany.window != w->window) return False;
  return True;
}

// The next event of `type` on `window`, read from the connection as it comes; false once the deadline
// has passed without one (or the connection failed).
bool next_event(Display* d, ::Window window, int type, Clock::time_point deadline, XEvent& out) {
  Wanted wanted{window, type};
  for (;;) {
    if (XCheckIfEvent(d, &out, is_wanted, reinterpret_cast<XPointer>(&wanted))) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return false;
  }
}

struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

// Reads the property whole and deletes it (the step an INCR owner waits for).
Property take_property(Display* d, ::Window window, Atom property) {
  Property p;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units: as much as there is.
  if (XGetWindowProperty(d, window, property, 0, 0x1fffffffL, True, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success) {
    return p;
  }
  p.type = type;
  p.format = format;
  if (data != nullptr) {
    if (format == 8) p.bytes.assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
  }
  if (after != 0) XDeleteProperty(d, window, property);  // left by a read that was not whole
  return p;
}

}  // namespace

SelectionReader::SelectionReader(_XDisplay* display) : display_(display) {
  Display* d = display_;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, window_, PropertyChangeMask);
  clipboard_ = XInternAtom(d, "CLIPBOARD", False);
  utf8_ = XInternAtom(d, "UTF8_STRING", False);
  incr_ = XInternAtom(d, "INCR", False);
  property_ = XInternAtom(d, "QUORVEL_SELECTION", False);
}

SelectionReader::~SelectionReader() {
  if (window_ != 0) XDestroyWindow(display_, window_);
}

unsigned long SelectionReader::owner() const { return XGetSelectionOwner(display_, clipboard_); }

SelectionText SelectionReader::read(std::chrono::milliseconds deadline) {
  Display* d = display_;
  const Clock::time_point until = Clock::now() + deadline;
  if (owner() == None) return {};
  for (const Atom target : {static_cast<Atom>(utf8_), XA_STRING}) {
    XDeleteProperty(d, window_, property_);
    XConvertSelection(d, clipboard_, target, property_, window_, CurrentTime);
    XFlush(d);
    XEvent e;
    if (!next_event(d, window_, SelectionNotify, until, e)) return {SelectionOutcome::GaveUp, {}};
    if (e.xselection.property == None) continue;  // not as this target
    Property p = take_property(d, window_, property_);
    std::string text;
    if (p.type == incr_) {
      for (;;) {
        if (!next_event(d, window_, PropertyNotify, until, e)) return {SelectionOutcome::GaveUp, {}};
        if (e.xproperty.atom != property_ || e.xproperty.state != PropertyNewValue) continue;
        Property piece = take_property(d, window_, property_);
        if (piece.type == None) continue;  // one already read
        if (piece.bytes.empty()) break;
        text += piece.bytes;
      }
    } else if (p.type == None) {
      continue;
    } else {
      text = std::move(p.bytes);
    }
    return {SelectionOutcome::Text, selection_text(text, target == XA_STRING)};
  }
  return {};
}

std::unique_ptr<SelectionReader> glfw_selection_reader() {
  Display* display = glfwGetX11Display();
  if (display == nullptr) return nullptr;
  return std::make_unique<SelectionReader>(display);
}

}  // namespace qv::ui::detail
