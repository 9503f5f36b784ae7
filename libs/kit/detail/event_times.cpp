// One of the files of the interface that see Xlib (with window_manager.cpp, key_reader.cpp and
// lost_display.cpp): it reads the times of the button events in GLFW's own connection's queue without
// taking them from it (an XCheckIfEvent whose predicate never matches), and waits on that connection.
// GLFW hands over each ButtonPress and ButtonRelease of buttons 1 to 3 and 8 upwards as a button, and
// those of 4 to 7 as scrolling, in queue order.
#include "kit/detail/event_times.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

// GLFW's own connection to the X server (glfw3native.h declares it, but that header wants the XRandR
// headers, which nothing here needs); null when GLFW runs on no X server.
extern "C" Display* glfwGetX11Display(void);

namespace qv::ui::detail {

namespace {

Bool note_button(Display*, XEvent* event, XPointer to) {
  if (event->type == ButtonPress || event->type == ButtonRelease) {
    const unsigned int button = event->xbutton.button;
    if (button < 4 || button > 7) {
      auto* out = reinterpret_cast<std::deque<std::pair<bool, std::uint32_t>>*>(to);
      out->emplace_back(event->type == ButtonPress, static_cast<std::uint32_t>(event->xbutton.time));
    }
  }
  return False;
}

}  // namespace

void ButtonTimes::note_queued(bool after_keys) {
  queued_.clear();
  Display* display = glfwGetX11Display();
  if (display == nullptr) return;
  // The server writes each client's events to its own buffer and flushes the buffers when it gets
  // round to them, so a key read on the other connection can be in before the button release sent
  // here ahead of it: under load, the letters typed the moment a button came up were taken in a frame
  // or more before the release, into the story behind the menu the release opens. A round trip's
  // reply is written after every event the server sent here before it, so once XSync returns, all
  // that came before the keys already read is in this connection's queue.
  if (after_keys) XSync(display, False);
  std::deque<std::pair<bool, std::uint32_t>> seen;
  XEvent unused;
  (void)XCheckIfEvent(display, &unused, note_button, reinterpret_cast<XPointer>(&seen));
  for (const auto& [pressed, ms] : seen) queued_.push_back({pressed, ms});
}

ButtonTimes::ButtonTimes() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ButtonTimes::~ButtonTimes() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool ButtonTimes::wake() const {
  if (wake_fd_ < 0) return false;
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
  return glfwGetX11Display() != nullptr;
}

bool ButtonTimes::wait(std::optional<double> seconds) {
  Display* display = glfwGetX11Display();
  if (display == nullptr || wake_fd_ < 0) return false;
  if (XPending(display) > 0) return true;
  pollfd fds[] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int ms = seconds ? static_cast<int>(std::clamp(std::ceil(*seconds * 1000.0), 0.0, 1e9)) : -1;
  if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    (void)!read(wake_fd_, &count, sizeof count);
  }
  return true;
}

std::optional<ButtonTimes::Taken> ButtonTimes::take(bool pressed, double now) {
  if (queued_.empty()) return std::nullopt;
  const Noted next = queued_.front();
  if (next.pressed != pressed) {
    queued_.clear();  // out of step with the pump: time the rest as they come
    return std::nullopt;
  }
  queued_.pop_front();
  return Taken{clock_.local(next.server_ms, now), next.server_ms};
}

}  // namespace qv::ui::detail
