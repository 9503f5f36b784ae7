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
// - GLFW 3.3 reads a selection it does not own by sending XConvertSelection and then looping on
//   XCheckTypedWindowEvent and a select() on the connection until the owner's SelectionNotify comes:
//   on a failed connection the first finds nothing and the second returns at once, so the loop spins
//   for good (a whole core) with nothing on the stack above it able to end it.
#include "kit/detail/lost_display.hpp"

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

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

// The main thread's: how many EndlessWaits are open, and what ends the run inside one.
int g_endless_waits = 0;
std::function<void()> g_end_inside_waits;

void on_lost_window_system(Display*, void* flag) {
  static_cast<std::atomic<bool>*>(flag)->store(true);
  if (g_endless_waits == 0) return;
  log::warn("quorvel::ui", "the connection to the X server was lost inside a call that waits for it without end; "
                           "the run ends there");
  if (std::function<void()> end = std::exchange(g_end_inside_waits, nullptr)) end();
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

EndlessWait::EndlessWait() { ++g_endless_waits; }
EndlessWait::~EndlessWait() { --g_endless_waits; }

void end_inside_waits(std::function<void()> end) { g_end_inside_waits = std::move(end); }

void note_lost_connections() { XSetIOErrorHandler(log_lost_connection); }

bool watch_window_system(std::atomic<bool>& lost) {
  Display* display = glfwGetX11Display();
  if (display == nullptr) return false;
  note_lost_connections();
  XSetIOErrorExitHandler(display, on_lost_window_system, &lost);
  return true;
}

}  // namespace qv::ui::detail
