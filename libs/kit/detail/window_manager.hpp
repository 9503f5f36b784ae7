#pragma once
// Whether the X display's window manager has announced itself wholly, checked before the window
// system is started (glfwInit).
//
// GLFW 3.3's start reads the root window's _NET_SUPPORTING_WM_CHECK and then the same property on
// the window it names. When that window is gone (a window manager that ended and left the root's
// property behind) or does not name itself yet (one halfway through starting or restarting), GLFW
// returns with its X error handler still taken, and the first window it opens aborts the program on
// an assertion. So the program waits a moment for the announcement to become whole, and otherwise
// says what is wrong instead of aborting.
#include <chrono>
#include <expected>
#include <string>

namespace qv::ui::detail {

// The check's own connection to the display, kept open until the window system has opened its own.
// An X server that resets when its last client leaves (Xvfb does unless told -noreset) would
// otherwise reset between the two, and GLFW's connection could be refused meanwhile.
class CheckConnection {
 public:
  CheckConnection() = default;
  explicit CheckConnection(void* display) : display_(display) {}
  CheckConnection(CheckConnection&& other) noexcept : display_(other.display_) { other.display_ = nullptr; }
  CheckConnection& operator=(CheckConnection&&) = delete;
  CheckConnection(const CheckConnection&) = delete;
  CheckConnection& operator=(const CheckConnection&) = delete;
  ~CheckConnection();

 private:
  void* display_ = nullptr;  // Xlib's Display, or none when there was no display to ask
};

// Returns once the display's announcement is whole or absent (no window manager, or one that does
// not announce itself: GLFW passes over both cleanly), and when there is no X display to ask (GLFW
// then says so itself). Waits up to `limit` for a partial announcement to become whole; past it, the
// message to show. Interface thread, before the window system starts: it sets Xlib's process-wide
// error handler for the duration of each check. Keep what it returns until glfwInit has returned.
std::expected<CheckConnection, std::string> wait_for_window_manager(std::chrono::milliseconds limit);

}  // namespace qv::ui::detail
