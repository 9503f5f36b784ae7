#pragma once
// When the window system's pointer button events happened, as the X server stamped them, rather than
// when the window system's pump handed them over: a frame that runs long takes in the events of its
// time together, and two clicks timed by their pump would seem further apart than they were.
#include <algorithm>
#include <array>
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

// The presses of the pointer's first three buttons (X's buttons 1 to 3: left, middle, right) the
// window system has handed over, kept to tell whether the buttons a key's state shows held are
// accounted for.
//
// A window manager that takes a press on a window itself before handing it on (openbox's click to
// focus and raise does, for every click on a window) holds the pointer's events until it has, while
// the keys go on to the window. Under load that is long enough for the keys typed the moment a
// button was clicked to reach the window before the click: the letters meant for the list the click
// opens went into the story behind it. The state of such a key shows the button held, since the
// server took the press in before it gave it to the window manager: a key is held back until the
// press it shows is handed over (see native.cpp), or a bound passes, for a press the window manager
// keeps (one on the window's title bar).
class PressesSeen {
 public:
  static constexpr int kButtons = 3;
  using Mark = std::array<std::uint64_t, kButtons>;

  // A press or release of X's button `button` (1 to 3; others are ignored) handed over, with the
  // server's time of it where it was noted.
  void pressed(int button, std::optional<std::uint32_t> server_ms) {
    if (button < 1 || button > kButtons) return;
    auto& recent = recent_[static_cast<std::size_t>(button - 1)];
    recent.push_back({server_ms, std::nullopt, false});
    if (recent.size() > kKept) recent.pop_front();
    ++presses_[static_cast<std::size_t>(button - 1)];
  }
  void released(int button, std::optional<std::uint32_t> server_ms) {
    if (button < 1 || button > kButtons) return;
    auto& recent = recent_[static_cast<std::size_t>(button - 1)];
    if (!recent.empty() && !recent.back().released) recent.back() = {recent.back().press, server_ms, true};
  }
  // The presses handed over so far, marked when a key is taken from its reader.
  Mark mark() const { return presses_; }
  // Whether every button the core state `state` shows held at the server time `server_ms` is
  // accounted for: by a press handed over at or before that time whose release was not (or came at
  // it or later), or by any press handed over since `since` (a press the window manager held while
  // the key went on, whose release it held too and which carries an earlier time than the key).
  // Times not noted are taken to fit.
  bool accounts_for(std::uint32_t state, std::uint32_t server_ms, const Mark& since) const {
    for (std::size_t b = 0; b < kButtons; ++b) {
      if ((state & (kButton1Mask << b)) == 0 || presses_[b] > since[b]) continue;
      const bool held = std::ranges::any_of(recent_[b], [&](const Episode& e) {
        const bool pressed_before = !e.press || !server_later(*e.press, server_ms);
        const bool released_after = !e.released || !e.release || !server_later(server_ms, *e.release);
        return pressed_before && released_after;
      });
      if (!held) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint32_t kButton1Mask = 1u << 8;  // X's Button1Mask; 2 and 3 follow it
  static constexpr std::size_t kKept = 4;                 // clicks kept a button: a double click's and more
  struct Episode {
    std::optional<std::uint32_t> press;
    std::optional<std::uint32_t> release;
    bool released = false;
  };
  std::array<std::deque<Episode>, kButtons> recent_;
  Mark presses_{};
};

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
