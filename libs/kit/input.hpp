#pragma once
// The raw input of one frame, as one ordered list of events (keys, text, pointer, scroll, focus,
// dropped files, close requests, screenshots), and the input state the interface reads during the
// frame (pointer, buttons, keys held, what was pressed and released in this frame).
//
// The list keeps every event in the order it happened: a key pressed and released within one frame
// is two events here, even though the toolkit's own key state sees the release a frame later. Text is
// one code point per event, whole (above U+FFFF too); dropped paths keep their bytes.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/types.hpp"

namespace qv::ui {

enum class Key : std::uint8_t {
  // Letters and digits (their place on the keyboard, as the layout names them).
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  // Editing and navigation.
  Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Space,
  // Punctuation.
  Minus, Equals, Comma, Period, Slash, Backslash, Semicolon, Quote, OpenBracket, CloseBracket, Backtick,
  Plus,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  Count
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

// The name of a key as shortcuts and logs write it ("A", "Enter", "ArrowLeft", "F6").
std::string_view key_name(Key key);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;  // the Command key (macOS only)
  bool command = false;  // the platform's command modifier: Command on macOS, Ctrl elsewhere

  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
  constexpr bool any() const { return alt || ctrl || shift || mac_cmd || command; }
};

// A wheel notch (one line) scrolls this many points.
inline constexpr float kPointsPerScrollLine = 40.0f;

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr std::size_t kPointerButtons = 5;

// An image of RGBA pixels, rows top to bottom. Screenshots are opaque (alpha 255).
struct ColorImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Color32> pixels;  // width * height
};

// A file dropped on the window: the path as the system gave it (its bytes unchanged, so it names the
// same file when opened even if it is not valid UTF-8).
struct DroppedFile {
  std::string path;
  // The path as text for showing: invalid UTF-8 becomes U+FFFD.
  std::string display() const;
};

namespace event {
struct Key {
  ui::Key key = ui::Key::A;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  // When it happened, on the clock of RawInput::time; 0: not known (the frame's time stands for it).
  double time = 0.0;
};
// One typed code point.
struct Text {
  char32_t code_point = 0;
};
struct Copy {};
struct Cut {};
struct Paste {
  std::string text;
};
// A paste was asked for and given up: the program that owns the system clipboard did not answer in
// time. No Paste comes with it.
struct PasteGaveUp {};
struct PointerMoved {
  Pos2 pos;
};
struct PointerButton {
  Pos2 pos;
  ui::PointerButton button = ui::PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
  // When it happened, on the clock of RawInput::time; 0: not known (the frame's time stands for it).
  // Double clicks are timed by it: a frame that takes long does not part two clicks.
  double time = 0.0;
};
// The pointer left the window.
struct PointerGone {};
// Scrolled by this many points (positive: content moves right and down).
struct Scroll {
  Vec2 delta;
};
// A pinch: the zoom factor of this step (1 = none).
struct Zoom {
  float factor = 1.0f;
};
struct WindowFocused {
  bool focused = false;
};
struct Drop {
  DroppedFile file;
};
// The system or the user asked to close the window (its close button, the window manager).
struct CloseRequested {};
// The image of the window asked for with a screenshot command, delivered the frame after drawing.
struct Screenshot {
  std::uint64_t user_data = 0;
  std::shared_ptr<const ColorImage> image;
};
}  // namespace event

using Event = std::variant<event::Key, event::Text, event::Copy, event::Cut, event::Paste, event::PasteGaveUp,
                           event::PointerMoved, event::PointerButton, event::PointerGone, event::Scroll,
                           event::Zoom, event::WindowFocused, event::Drop, event::CloseRequested, event::Screenshot>;

// The UTF-8 of a text event's code point (U+FFFD for a surrogate or a value past U+10FFFF).
std::string text_of(const event::Text& text);

// Everything the platform hands one frame.
struct RawInput {
  Rect screen_rect;               // the window's inner area, in points
  float pixels_per_point = 1.0f;  // physical pixels per point (display density times zoom)
  double time = 0.0;              // seconds since the start, monotonic
  Modifiers modifiers;            // held at the start of the frame
  bool focused = true;            // the window has keyboard focus
  std::vector<Event> events;
  // Key presses among the events that were looked up when a later change of the keyboard map that can
  // change what their keys type was already on its way, so that their characters may be those of the map after the stroke (a typing
  // program's spare key taken back before the key was read): none from a real keyboard.
  std::uint32_t keys_after_map_change = 0;
};

// What the pointer did, derived from the events of the frame and the state before it.
struct PointerState {
  std::optional<Pos2> hover_pos;     // none while the pointer is outside the window
  Pos2 latest_pos;                   // the last known position
  Vec2 delta;                        // movement in this frame
  std::optional<Pos2> press_origin;  // where the held button went down; none when none is held
  double press_start_time = 0.0;     // when it went down (the event's time)
  double release_time = 0.0;         // when the last button came up (the event's time)
  bool moved_too_much_for_click = false;
  std::array<bool, kPointerButtons> down{};
  std::array<bool, kPointerButtons> pressed{};   // a press event in this frame
  std::array<bool, kPointerButtons> released{};  // a release event in this frame

  bool button_down(PointerButton b) const { return down[static_cast<std::size_t>(b)]; }
  bool button_pressed(PointerButton b) const { return pressed[static_cast<std::size_t>(b)]; }
  bool button_released(PointerButton b) const { return released[static_cast<std::size_t>(b)]; }
  bool primary_down() const { return button_down(PointerButton::Primary); }
  bool primary_pressed() const { return button_pressed(PointerButton::Primary); }
  bool primary_released() const { return button_released(PointerButton::Primary); }
  bool any_down() const;
  bool any_pressed() const;
  // Where an interaction happens: the press origin while a button is held, else the hover position.
  std::optional<Pos2> interact_pos() const { return press_origin ? press_origin : hover_pos; }
};

class InputState {
 public:
  // The most a press may move and still count as a click, in points, and the longest gap between the
  // clicks of a double click, in seconds.
  static constexpr float kMaxClickDistance = 6.0f;
  static constexpr double kMaxDoubleClickDelay = 0.3;

  // Takes the frame's raw input; the state before it carries over (held keys and buttons, pointer).
  void begin_frame(RawInput raw);

  const RawInput& raw() const { return raw_; }
  const std::vector<Event>& events() const { return raw_.events; }
  const PointerState& pointer() const { return pointer_; }
  Rect screen_rect() const { return raw_.screen_rect; }
  float pixels_per_point() const { return raw_.pixels_per_point; }
  double time() const { return raw_.time; }
  // Seconds since the previous frame (0 on the first).
  float unstable_dt() const { return unstable_dt_; }
  const Modifiers& modifiers() const { return modifiers_; }
  bool focused() const { return focused_; }
  Vec2 scroll_delta() const { return scroll_delta_; }
  // The product of this frame's pinch steps (1 when there were none).
  float zoom_delta() const { return zoom_delta_; }

  bool key_down(Key k) const { return keys_down_.test(static_cast<std::size_t>(k)); }
  // A press event of the key in this frame (auto-repeats included).
  bool key_pressed(Key k) const { return pressed_.test(static_cast<std::size_t>(k)); }
  bool key_released(Key k) const { return released_.test(static_cast<std::size_t>(k)); }
  bool close_requested() const { return close_requested_; }
  // A paste of this frame was given up (event::PasteGaveUp).
  bool paste_gave_up() const { return paste_gave_up_; }
  std::vector<const DroppedFile*> dropped_files() const;

  // Takes the key events at these positions of events() (in any order) out of the frame, so that nothing
  // reading the input afterwards sees them (a shortcut took the press); the state of their keys is
  // worked out again from the events left. Positions of other events, or past the end, are ignored.
  void drop_key_events(std::span<const std::size_t> positions);

 private:
  RawInput raw_;
  PointerState pointer_;
  Modifiers modifiers_;
  bool focused_ = true;
  bool close_requested_ = false;
  bool paste_gave_up_ = false;
  bool has_time_ = false;
  double prev_time_ = 0.0;
  float unstable_dt_ = 0.0f;
  Vec2 scroll_delta_;
  float zoom_delta_ = 1.0f;
  std::bitset<kKeyCount> keys_down_, pressed_, released_;
};

}  // namespace qv::ui
