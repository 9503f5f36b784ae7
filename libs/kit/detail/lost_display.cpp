// One of the files of the interface that see Xlib (with event_times.cpp, key_reader.cpp and
// window_manager.cpp): the handlers Xlib calls when a connection to the X server fails.
//
// Findings about Xlib (libX11 1.8):
// - A failed connection calls the process's I/O error handler and then the display's exit handler
//   (XSetIOErrorExitHandler). Both end the process by default, the first after its message. When both
//   return, the display is marked broken and every later call on it returns at once, without a
//   request or a wait; the connection's socket stays open, reading as hung up, until XCloseDisplay.
// - The exit handler runs on the thread whose call met the failure: for GLFW's connection, the main
//   thread inside glfwPollEvents, glfwSwapBuffers or another GLFW call.
// - From the failure on, the display stays locked to that thread: a call on it from any other thread
//   waits for good, XCloseDisplay's included. The thread that met it closes it as usual.
#include "kit/detail/lost_display.hpp"

#include <X11/Xlib.h>

#include <string>

#include "base/log.hpp"

// GLFW's own connection (glfw3native.h declares it, but that header wants the XRandR headers, which
// nothing here needs); null when GLFW runs on no X server.
extern "C" Display* glfwGetX11Display(void);

namespace qv::ui::detail {

namespace {

int log_lost_connection(Display* display) {
  log::warn("quorvel::ui", std::string("the connection to the X server ") + DisplayString(display) + " was lost");
  return 0;
}

}  // namespace

void note_lost_connections() { XSetIOErrorHandler(log_lost_connection); }

bool watch_window_system(std::atomic<bool>& lost) {
  Display* display = glfwGetX11Display();
  if (display == nullptr) return false;
  note_lost_connections();
  XSetIOErrorExitHandler(
      display, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &lost);
  return true;
}

}  // namespace qv::ui::detail
