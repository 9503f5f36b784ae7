#pragma once
// When the window system's pointer button events happened, as the X server stamped them, rather than
// when the window system's pump handed them over: a frame that runs long takes in the events of its
// time together, and two clicks timed by their pump would seem further apart than they were.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qv::ui::detail {

// The X server's millisecond clock read on the program's own clock (seconds from its start). The
// server's time of an event lies before the moment the program takes it in, by the time it waited;
// the least such difference seen is the best guess of the offset between the clocks, so the guess
// only ever moves earlier. Times handed out never go backwards, and the server's 32-bit
// milliseconds may wrap round.
class ServerClock {
 public:
  // The program's time of an event stamped `server_ms`, taken in at `now`.
  double local(std::uint32_t server_ms, double now) {
    // Unwrapped by the step from the last time seen, which lies within half the range either way.
    unwrapped_ = seen_ ? unwrapped_ + static_cast<std::int32_t>(server_ms - static_cast<std::uint32_t>(unwrapped_))
                       : static_cast<std::int64_t>(server_ms);
    seen_ = true;
    const double server = static_cast<double>(unwrapped_) / 1000.0;
    if (!offset_ || now - server < *offset_) offset_ = now - server;
    const double t = server + *offset_;
    last_ = std::max(last_, std::min(t, now));
    return last_;
  }

 private:
  std::optional<double> offset_;  // seconds to add to the server's (unwrapped) time
  std::int64_t unwrapped_ = 0;    // the last server time seen, its wraps counted
  bool seen_ = false;
  double last_ = 0.0;
};

// The X server's times of the pointer button presses and releases waiting in the window system's
// queue, noted before each pump without taking the events out, in the order the pump will hand them
// over, so that each button event the pump delivers can be given the time it happened.
class ButtonTimes {
 public:
  ButtonTimes();
  ~ButtonTimes();
  ButtonTimes(const ButtonTimes&) = delete;
  ButtonTimes& operator=(const ButtonTimes&) = delete;

  // Notes the server times of the button events now queued (reading what the server has sent); does
  // nothing off X11. `after_keys`: keys were read on another connection, and a round trip first takes
  // in every event the server sent this connection before them (see the .cpp).
  void note_queued(bool after_keys = false);
  // Waits until the X server has sent something or `seconds` have passed (none: without end), so that
  // what arrives is noted before the pump takes it, as a pump that waits itself would take it unseen;
  // false off X11, where the pump's own wait is to be used. wake() ends it from any thread, as GLFW's
  // empty event ends GLFW's own wait (through a pipe of its own this wait does not see), and says
  // whether this is the wait in use: only where it is not does the caller post GLFW's empty event,
  // a request on GLFW's connection, which a lost connection holds for good (detail/lost_display.hpp).
  bool wait(std::optional<double> seconds);
  bool wake() const;
  struct Taken {
    double at = 0.0;              // on the program's clock
    std::uint32_t server_ms = 0;  // as the server stamped it
  };
  // The time of the next button event handed over, pressed or released (`now` is the moment it is
  // handed over); none when it was not noted (it came in after the note) or the next noted one is not
  // of that kind, which then drops the notes.
  std::optional<Taken> take(bool pressed, double now);

 private:
  struct Noted {
    bool pressed = false;
    std::uint32_t server_ms = 0;
  };
  std::deque<Noted> queued_;
  ServerClock clock_;
  int wake_fd_ = -1;  // an eventfd; -1: none, and wait() gives way to GLFW's
};

// Whether the server time `a` comes after `b`, the 32-bit milliseconds wrapping round.
inline bool server_later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// A window-system event's place in the frame's list and the server's time of it.
struct StampedIndex {
  std::size_t index = 0;
  std::uint32_t server_ms = 0;
};

// The frame's events with the keys read on a second connection put among them by the server's
// times: `events` come from the window system's pump in its order, `stamped` gives the server times
// of some of them (its button events) in that order, and each of `keys` (the events one key stroke
// makes, with the stroke's server time, in the server's order) goes before the first stamped event
// the server sent after it, else after them all. A key typed just before a click is thus taken
// before the click however the two connections were read, and one typed after it after it.
template <class E>
std::vector<E> merge_by_server_time(std::vector<E> events, std::span<const StampedIndex> stamped,
                                    std::vector<std::pair<std::uint32_t, std::vector<E>>> keys) {
  if (keys.empty()) return events;
  std::vector<E> out;
  out.reserve(events.size() + keys.size());
  std::size_t next_key = 0, next_stamp = 0;
  const auto keys_before = [&](std::uint32_t ms) {
    while (next_key < keys.size() && server_later(ms, keys[next_key].first)) {
      for (E& e : keys[next_key].second) out.push_back(std::move(e));
      ++next_key;
    }
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    while (next_stamp < stamped.size() && stamped[next_stamp].index < i) ++next_stamp;
    if (next_stamp < stamped.size() && stamped[next_stamp].index == i) keys_before(stamped[next_stamp].server_ms);
    out.push_back(std::move(events[i]));
  }
  for (; next_key < keys.size(); ++next_key) {
    for (E& e : keys[next_key].second) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace qv::ui::detail
