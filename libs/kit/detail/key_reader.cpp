// One of the files of the interface that see Xlib (with event_times.cpp, lost_display.cpp and
// window_manager.cpp): the key reader's own connection, its input method and its thread.
//
// Findings about Xlib:
// - Xlib turns a keycode into a keysym with the keyboard map it holds, and marks that map stale as it
//   reads a map change from the connection; the next lookup fetches the server's map of that moment.
//   So a key is looked up right after it is read, and the map change that follows it on the wire
//   (xdotool's taking back of a spare key) cannot come between.
// - Its input method (the local one, or a server named by XMODIFIERS) composes dead keys and compose
//   sequences in XFilterEvent and hands a key press over once more when it has composed text, with
//   the same time: GLFW and this reader report one key press per time.
// - Two clients may each select a window's key events; only button presses are one client's.
// - libX11 since 1.8 makes itself thread-safe before the first display opens (and GLFW asks for it
//   too): this connection is used on the reader's thread only, but the locale and input-method data
//   are the process's.
// - When a connection fails (the server has gone), Xlib calls the process's I/O error handler and then
//   the display's exit handler, which by default end the process (detail/lost_display.hpp): from this
//   thread, that would run the process's exit-time destructors under the frame the main thread is
//   drawing. So this connection's exit handler only notes the loss and returns, which leaves the
//   display unusable (every later call on it returns at once); the reader then stops, and the main
//   thread meets the lost server on GLFW's connection and ends the run itself.
#include "kit/detail/key_reader.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "kit/detail/event_times.hpp"
#include "kit/detail/lost_display.hpp"

// GLFW's own connection and window (glfw3native.h declares them, but that header wants the XRandR
// headers, which nothing here needs); null or 0 when GLFW runs on no X server.
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace qv::ui::detail {

namespace {

// A keysym's character where there is no input method to ask: Latin-1 keysyms are their code
// points, and keysyms from 0x01000000 on carry a code point in their low bits.
char32_t character_of(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return static_cast<char32_t>(keysym);
  if ((keysym & 0xff000000UL) == 0x01000000UL) return static_cast<char32_t>(keysym & 0x00ffffffUL);
  return 0;
}

// Whether the input method draws nothing in the window of its own (the only style asked for).
bool plain_style(XIM im) {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) return false;
  bool found = false;
  for (unsigned i = 0; i < styles->count_styles; ++i) {
    if (styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing)) found = true;
  }
  XFree(styles);
  return found;
}

// The events the reader selects on the window, whatever the input method filters besides.
constexpr long kReadMask = KeyPressMask | KeyReleaseMask | FocusChangeMask;

}  // namespace

struct KeyReader::Impl {
  Display* display = nullptr;
  ::Window window = 0;
  XIM im = nullptr;
  XIC ic = nullptr;
  bool detectable_repeat = false;
  int xkb_event = -1;  // the XKB extension's event code, -1 without it
  int stop_fd = -1;
  std::atomic<bool> lost{false};  // set when the connection failed: the display is unusable from then on
  std::chrono::steady_clock::time_point start;
  std::function<void()> wake;
  std::thread thread;

  mutable std::mutex mutex;
  std::deque<ReadKey> keys;  // under `mutex`

  // The reader's thread only.
  ServerClock clock;
  std::array<Time, 256> press_times{};  // the time of the last key press reported per keycode

  ~Impl() {
    close_connection();
    if (stop_fd >= 0) close(stop_fd);
  }

  // On the reader's thread once the connection has failed: Xlib keeps a failed display to the thread
  // that met the failure, and any other thread's call on it, XCloseDisplay's too, waits for good.
  void close_connection() {
    if (ic != nullptr) XDestroyIC(ic);
    if (im != nullptr) XCloseIM(im);
    if (display != nullptr) XCloseDisplay(display);
    ic = nullptr;
    im = nullptr;
    display = nullptr;
  }

  double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

  char layout_char(const XKeyEvent& key) const {
    const KeySym base = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode),
                                           static_cast<int>((key.state >> 13) & 3), 0);
    return base >= 0x20 && base <= 0x7e ? static_cast<char>(base) : 0;
  }

  std::string text_of(XKeyEvent& key) const {
    std::string text;
    if (ic != nullptr) {
      std::array<char, 128> buffer{};
      Status status = 0;
      int count = Xutf8LookupString(ic, &key, buffer.data(), static_cast<int>(buffer.size()), nullptr, &status);
      if (status == XBufferOverflow && count > 0) {
        std::string big(static_cast<std::size_t>(count), '\0');
        count = Xutf8LookupString(ic, &key, big.data(), count, nullptr, &status);
        if ((status == XLookupChars || status == XLookupBoth) && count > 0) text.assign(big.data(), static_cast<std::size_t>(count));
      } else if ((status == XLookupChars || status == XLookupBoth) && count > 0) {
        text.assign(buffer.data(), static_cast<std::size_t>(count));
      }
      return text;
    }
    KeySym keysym = NoSymbol;
    XLookupString(&key, nullptr, 0, &keysym, nullptr);
    if (const char32_t c = character_of(keysym)) utf8::append(text, c);
    return text;
  }

  // Whether a change of the keyboard map that can change what `code` types waits in the queue, read
  // after the key before it: the server made it after the key, and a lookup that fetched the map may
  // have fetched that one. The server sends a change's notice before it answers any later request, so
  // once a lookup has fetched the map, a change that came before the fetch is in the queue. A change
  // of other keys' symbols leaves this key's as they were (a typing program binds its spare key and
  // takes it back around every letter the map lacks, whatever keys it presses between).
  bool map_change_queued(unsigned code) const {
    if (XEventsQueued(display, QueuedAlready) == 0) return false;
    struct Seen {
      int xkb_event;
      unsigned code;
      bool found;
    } seen{xkb_event, code, false};
    XEvent unused;
    // The predicate takes nothing out of the queue (it never answers True); it only looks.
    XCheckIfEvent(
        display, &unused,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
          auto* s = reinterpret_cast<Seen*>(arg);
          const auto covers = [&](int first, int count) {
            return count > 0 && s->code >= unsigned(first) && s->code < unsigned(first) + unsigned(count);
          };
          if (e->type == MappingNotify) {
            const XMappingEvent& m = e->xmapping;
            // The modifiers' keys change what every key types with them held.
            if (m.request == MappingModifier || (m.request == MappingKeyboard && covers(m.first_keycode, m.count)))
              s->found = true;
          } else if (s->xkb_event >= 0 && e->type == s->xkb_event) {
            const auto& x = reinterpret_cast<const XkbEvent&>(*e);
            if (x.any.xkb_type != XkbMapNotify) return False;
            const XkbMapNotifyEvent& m = x.map;
            // Key types, virtual modifiers and the modifier map are read for every key.
            constexpr unsigned kEveryKey = XkbKeyTypesMask | XkbVirtualModsMask | XkbModifierMapMask;
            if ((m.changed & kEveryKey) != 0 ||
                ((m.changed & XkbKeySymsMask) != 0 && covers(m.first_key_sym, m.num_key_syms)) ||
                ((m.changed & XkbKeyActionsMask) != 0 && covers(m.first_key_act, m.num_key_acts)) ||
                ((m.changed & XkbKeyBehaviorsMask) != 0 && covers(m.first_key_behavior, m.num_key_behaviors)) ||
                ((m.changed & XkbExplicitComponentsMask) != 0 && covers(m.first_key_explicit, m.num_key_explicit)) ||
                ((m.changed & XkbVirtualModMapMask) != 0 && covers(m.first_vmodmap_key, m.num_vmodmap_keys)))
              s->found = true;
          }
          return False;
        },
        reinterpret_cast<XPointer>(&seen));
    return seen.found;
  }

  // Whether a release is one of the server's repeats (a release and a press of the same key at the
  // same moment), where it cannot be told to send only the presses.
  bool repeated_release(const XKeyEvent& key) {
    if (detectable_repeat || XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.window == key.window && next.xkey.keycode == key.keycode &&
           next.xkey.time - key.time < 20;
  }

  // Looks the event up and queues what it means; whether anything was queued.
  bool read(XEvent& event) {
    const bool filtered = XFilterEvent(&event, None) == True;
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      return false;
    }
    if (xkb_event >= 0 && event.type == xkb_event) {
      auto& xkb = reinterpret_cast<XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(&xkb.map);
      return false;
    }
    if (event.type == FocusIn || event.type == FocusOut) {
      if (ic != nullptr && event.xfocus.window == window) {
        if (event.type == FocusIn) {
          XSetICFocus(ic);
        } else {
          XUnsetICFocus(ic);
        }
      }
      return false;
    }
    if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.window != window) return false;
    XKeyEvent& key = event.xkey;
    ReadKey out;
    out.pressed = event.type == KeyPress;
    out.keycode = static_cast<std::uint8_t>(key.keycode);
    out.state = key.state;
    out.server_ms = static_cast<std::uint32_t>(key.time);
    out.time = clock.local(out.server_ms, now());
    out.layout_char = layout_char(key);
    if (out.pressed) {
      // The input method hands a press over again with the text it composed: one key press a time.
      const std::size_t code = key.keycode & 0xff;
      const Time since = key.time - press_times[code];
      const bool first = since == key.time || (since > 0 && since < (Time(1) << 31));
      if (first) {
        press_times[code] = key.time;
      } else {
        out.keycode = 0;  // the text alone
      }
      if (!filtered) out.text = text_of(key);
      out.after_map_change = map_change_queued(key.keycode);
      if (out.keycode == 0 && out.text.empty()) return false;
    } else if (repeated_release(key)) {
      return false;
    }
    std::lock_guard lock(mutex);
    keys.push_back(std::move(out));
    return true;
  }

  // On the reader's thread, before it reads the first event: the local input method reads the
  // locale's whole Compose table as it opens (some 10 ms), which the window's first frame need not
  // wait for. Keys that arrive meanwhile wait in the connection's queue and are looked up through it.
  void open_input_method() {
    long filter = 0;
    if (XSupportsLocale() == True) im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (im != nullptr && plain_style(im)) {
      ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window, XNFocusWindow,
                     window, nullptr);
    }
    if (ic != nullptr) XGetICValues(ic, XNFilterEvents, &filter, nullptr);
    if ((filter & ~kReadMask) != 0) XSelectInput(display, window, kReadMask | filter);
    // The focus changes selected since are in the queue, and are read after this.
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    if (ic != nullptr && focused == window) XSetICFocus(ic);
    log::info("quorvel::ui", std::string("keys are read on their own connection") +
                                 (ic != nullptr ? ", through the input method" : ", without an input method"));
  }

  void run() {
    log::set_thread_name("quorvel-keys");
    if (!lost.load()) open_input_method();
    pollfd fds[] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    bool stopping = false;
    for (;;) {
      bool queued = false;
      while (!lost.load() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        queued = read(event) || queued;
      }
      if (queued && wake) wake();
      if (lost.load()) {
        log::warn("quorvel::ui", "the key reader's connection to the X server was lost; it reads no more keys");
        close_connection();
        return;
      }
      if (stopping) return;
      if (poll(fds, 2, -1) < 0) continue;
      if ((fds[1].revents & POLLIN) != 0) {
        // When the server ends, the main thread can meet the loss on GLFW's connection and stop this
        // thread before it has run: the stop and the hung-up connection then wake it at once. The
        // connection is read once more first, so that the loss is met here and the display closed
        // on this thread, as when this thread meets it first.
        if (fds[0].revents == 0) return;
        stopping = true;
      }
    }
  }
};

std::unique_ptr<KeyReader> KeyReader::open(GLFWwindow* glfw_window, std::chrono::steady_clock::time_point start,
                                           std::function<void()> wake) {
  Display* glfw_display = glfwGetX11Display();
  const ::Window window = glfw_display != nullptr ? glfwGetX11Window(glfw_window) : 0;
  if (window == 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(DisplayString(glfw_display));
  if (impl->display == nullptr) return nullptr;
  // Before any request that can meet a failed connection (the header's findings say why).
  note_lost_connections();
  XSetIOErrorExitHandler(
      impl->display, [](Display*, void* data) { static_cast<Impl*>(data)->lost.store(true); }, impl.get());
  impl->window = window;
  impl->start = start;
  impl->wake = std::move(wake);
  impl->stop_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->stop_fd < 0) return nullptr;
  Display* d = impl->display;
  // Selected before this returns, so that no key sent from now on is missed; the input method, opened
  // on the reader's thread, adds the events it filters.
  XSelectInput(d, window, kReadMask);
  Bool supported = False;
  impl->detectable_repeat = XkbSetDetectableAutoRepeat(d, True, &supported) == True && supported == True;
  int xkb_opcode = 0, xkb_event = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
  if (XkbQueryExtension(d, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor) == True) {
    // Its map changes come to this thread as events (Xlib keeps them to itself otherwise): one
    // behind a key says that the key's lookup may have read the map after it.
    if (XkbSelectEvents(d, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask) == True) impl->xkb_event = xkb_event;
  }
  XSync(d, False);
  Impl* raw = impl.get();
  try {
    impl->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<KeyReader>(new KeyReader(std::move(impl)));
}

KeyReader::KeyReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KeyReader::~KeyReader() {
  const std::uint64_t one = 1;
  (void)!write(impl_->stop_fd, &one, sizeof one);
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::size_t KeyReader::ready() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->keys.size();
}

std::vector<ReadKey> KeyReader::take(std::size_t count) {
  std::lock_guard lock(impl_->mutex);
  count = std::min(count, impl_->keys.size());
  std::vector<ReadKey> out(std::make_move_iterator(impl_->keys.begin()),
                           std::make_move_iterator(impl_->keys.begin() + static_cast<std::ptrdiff_t>(count)));
  impl_->keys.erase(impl_->keys.begin(), impl_->keys.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

}  // namespace qv::ui::detail
