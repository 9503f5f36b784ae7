#pragma once
// The window's keys read on a thread of their own, through a second connection to the X server.
//
// What a key stroke means is read from the keyboard map of the moment the program looks it up, and a
// program typing through the X server (xdotool) maps a spare key to each letter the map lacks (é, ö, ñ
// on a US map) for one stroke only, then maps the next such letter to the same key or takes the
// mapping back. Looked up by the frame loop's pump, which a slow frame holds back past that stroke, the
// key reads as another letter or none. Here every key event is looked up as soon as the server sends
// it, on a connection that no frame holds back, and handed to the frame loop with its keysym, its text
// and the server's time, in the order the server sent them. The window system's own connection keeps
// everything else (pointer, focus, the window); X lets two clients take the same window's key events.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct GLFWwindow;

namespace qv::ui::detail {

// One key event as the X server sent it, looked up on arrival.
struct ReadKey {
  bool pressed = false;
  std::uint8_t keycode = 0;
  std::uint32_t state = 0;      // the core modifier and button state before the event
  std::uint32_t server_ms = 0;  // the X server's time of it
  double time = 0.0;            // when it happened on the clock the reader was given
  // The layout's character of the key in its first shift level, when it is a printable ASCII one
  // (0: none): a shortcut's letter follows the layout.
  char layout_char = 0;
  // The text a press types, as the input method gives it (UTF-8); empty for a release, a key that
  // types nothing, and a press the input method keeps (a dead key, a compose sequence under way).
  std::string text;
  // A press looked up while a later change of the keyboard map that can change what its key types
  // (its own symbols, or the modifiers or key types every key reads) was already on its way (its notice
  // waited behind the key, or came in with the map the lookup fetched): the map it was read with may
  // be the one after the stroke rather than the one it was typed with, as when a typing program's
  // spare key has been taken back before this thread ran. Its keysym and text may then be wrong.
  bool after_map_change = false;
};

class KeyReader {
 public:
  // Opens a second connection to the display of GLFW's window `window` and reads the window's key
  // events from then on, stamping them on the clock that started at `start` (seconds on the steady
  // clock); `wake` is called from the reader's thread whenever keys are waiting. None off X11 and
  // when the connection or the thread cannot be had: the caller then takes keys from GLFW.
  static std::unique_ptr<KeyReader> open(GLFWwindow* window, std::chrono::steady_clock::time_point start,
                                         std::function<void()> wake);
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // How many keys are waiting: read before the window system's pump, it bounds what take() hands
  // over to the keys that arrived before it (see take()).
  std::size_t ready() const;
  // The first `count` keys waiting, in the order the server sent them.
  std::vector<ReadKey> take(std::size_t count);

  struct Impl;

 private:
  explicit KeyReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::ui::detail
