// One of the files of the interface that see Xlib (with event_times.cpp, key_reader.cpp and
// lost_display.cpp): it reads the window manager's announcement on its own connection, which it
// closes once GLFW has opened its own.
#include "kit/detail/window_manager.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <thread>

namespace qv::ui::detail {
namespace {

// The error code of the last failed request while a check runs. Xlib's error handler is one for the
// whole process: it is set only around the request on a window that may be gone, on the interface
// thread before any other thread talks to the display, and put back right after.
int check_error = 0;

int note_error(Display*, XErrorEvent* event) {
  check_error = event->error_code;
  return 0;
}

// The window named by `w`'s _NET_SUPPORTING_WM_CHECK, as GLFW reads it (one item of type WINDOW).
std::optional<Window> named_window(Display* d, Window w, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
  std::optional<Window> out;
  if (status == Success && type == XA_WINDOW && format == 32 && items == 1 && data != nullptr) {
    out = *reinterpret_cast<const Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return out;
}

enum class Announcement { absent, whole, partial };

Announcement announcement(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const std::optional<Window> named = named_window(d, DefaultRootWindow(d), check);
  if (!named) return Announcement::absent;
  check_error = 0;
  const XErrorHandler before = XSetErrorHandler(note_error);
  const std::optional<Window> back = named_window(d, *named, check);
  XSync(d, False);
  XSetErrorHandler(before);
  return check_error == 0 && back == named ? Announcement::whole : Announcement::partial;
}

}  // namespace

CheckConnection::~CheckConnection() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::expected<CheckConnection, std::string> wait_for_window_manager(std::chrono::milliseconds limit) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return CheckConnection();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (announcement(d) != Announcement::partial) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      XCloseDisplay(d);
      return std::unexpected(std::string(
          "the window manager has not finished announcing itself: the root window's "
          "_NET_SUPPORTING_WM_CHECK names a window that does not name itself back (a window manager "
          "that is restarting, or one that ended and left the property behind). Start the program "
          "again once the window manager runs, or remove the stale property with "
          "`xprop -root -remove _NET_SUPPORTING_WM_CHECK`"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return CheckConnection(d);
}

}  // namespace qv::ui::detail
