/*
 * Folds one frame's ordered event list into the state the interface reads, walking it front to
 * back so that later events win. What is held (keys, buttons, pointer position, press origin)
 * carries over from the frame before, while presses, releases, scroll, zoom and requests start
 * afresh. Frame setup must come first, since removing key events afterwards edits the stored list
 * and works out the touched keys' state from what is left of it.
 */
#include "kit/input.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"

namespace qv::ui {

std::string_view key_name(Key key) {
  static constexpr std::string_view kNames[] = {
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
      "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter", "Escape", "Tab",
      "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "ArrowLeft", "ArrowRight",
      "ArrowUp", "ArrowDown", "Space", "-", "=", ",", ".", "/", "\\", ";", "'", "[", "]", "`", "+", "F1",
      "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
      "F18", "F19", "F20"};
  // This catches a missing or extra name, not two swapped ones: the table must follow the order of
  // the Key enum.
  static_assert(std::size(kNames) == kKeyCount);
  const auto i = static_cast<std::size_t>(key);
  // Key::Count, or a number cast to Key past it, gives "?" instead of reading beyond the table.
  return i < kKeyCount ? kNames[i] : std::string_view("?");
}

std::string DroppedFile::display() const { return utf8::lossy(path); }

std::string text_of(const event::Text& text) {
  std::string out;
  utf8::append(out, text.code_point);
  return out;
}

bool PointerState::any_down() const { return std::ranges::any_of(down, [](bool b) { return b; }); }
bool PointerState::any_pressed() const { return std::ranges::any_of(pressed, [](bool b) { return b; }); }

// The pointers lead into the frame's own event list, in drop order. They hold only until
// begin_frame replaces that list or drop_key_events rearranges it.
std::vector<const DroppedFile*> InputState::dropped_files() const {
  std::vector<const DroppedFile*> out;
  for (const Event& e : raw_.events) {
    if (const auto* d = std::get_if<event::Drop>(&e)) out.push_back(&d->file);
  }
  return out;
}

void InputState::drop_key_events(std::span<const std::size_t> positions) {
  std::vector<Event>& events = raw_.events;
  std::bitset<kKeyCount> affected;
  std::vector<bool> drop(events.size(), false);
  for (const std::size_t at : positions) {
    if (at >= events.size()) continue;
    const auto* k = std::get_if<event::Key>(&events[at]);
    if (k == nullptr || static_cast<std::size_t>(k->key) >= kKeyCount) continue;
    drop[at] = true;
    affected.set(static_cast<std::size_t>(k->key));
  }
  // With no key event named, the list and the key state stay untouched.
  if (affected.none()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!drop[i]) events[kept++] = std::move(events[i]);
  }
  events.resize(kept);
  // A key whose every event of the frame was dropped is not held as far as the frame knows.
  std::bitset<kKeyCount> pressed, released, down;
  for (const Event& e : events) {
    const auto* k = std::get_if<event::Key>(&e);
    if (k == nullptr) continue;
    const auto i = static_cast<std::size_t>(k->key);
    if (i >= kKeyCount || !affected.test(i)) continue;
    (k->pressed ? pressed : released).set(i);
    // The last event left decides: a press then a release leaves the key up, with both its pressed
    // and released bits set.
    down.set(i, k->pressed);
  }
  // Only the affected keys' bits are replaced; a key held since an earlier frame with nothing
  // dropped stays held.
  pressed_ = (pressed_ & ~affected) | pressed;
  released_ = (released_ & ~affected) | released;
  keys_down_ = (keys_down_ & ~affected) | down;
}

void InputState::begin_frame(RawInput raw) {
  raw_ = std::move(raw);
  if (!std::isfinite(raw_.pixels_per_point) || raw_.pixels_per_point <= 0.0f) raw_.pixels_per_point = 1.0f;
  if (!std::isfinite(raw_.time)) raw_.time = 0.0;
  // A clock that steps back gives 0, not a negative step: from 2.0 to 2.5 is 0.5, from 2.0 to 1.5
  // is 0.
  unstable_dt_ = has_time_ ? static_cast<float>(std::max(0.0, raw_.time - prev_time_)) : 0.0f;
  has_time_ = true;
  prev_time_ = raw_.time;

  modifiers_ = raw_.modifiers;
  focused_ = raw_.focused;
  close_requested_ = false;
  paste_gave_up_ = false;
  scroll_delta_ = {};
  zoom_delta_ = 1.0f;
  pressed_.reset();
  released_.reset();
  pointer_.delta = {};
  pointer_.pressed.fill(false);
  pointer_.released.fill(false);
  // Kept so that the delta is the frame's net movement: from x = 10 through 30 to 25 gives 15.
  const Pos2 before = pointer_.latest_pos;

  for (const Event& e : raw_.events) {
    if (const auto* k = std::get_if<event::Key>(&e)) {
      const auto i = static_cast<std::size_t>(k->key);
      if (i >= kKeyCount) continue;
      modifiers_ = k->modifiers;
      if (k->pressed) {
        keys_down_.set(i);
        pressed_.set(i);
      } else {
        keys_down_.reset(i);
        released_.set(i);
      }
    } else if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
      if (!m->pos.is_finite()) continue;
      pointer_.latest_pos = m->pos;
      pointer_.hover_pos = m->pos;
      // Exactly 6 points away still counts as a click. Once set, the flag stays even if the
      // pointer comes back, until the next press clears it.
      if (pointer_.press_origin && distance(*pointer_.press_origin, m->pos) > kMaxClickDistance) {
        pointer_.moved_too_much_for_click = true;
      }
    } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
      const auto i = static_cast<std::size_t>(b->button);
      if (i >= kPointerButtons || !b->pos.is_finite()) continue;
      modifiers_ = b->modifiers;
      pointer_.latest_pos = b->pos;
      pointer_.hover_pos = b->pos;
      if (b->pressed) {
        pointer_.down[i] = true;
        pointer_.pressed[i] = true;
        pointer_.press_origin = b->pos;
        // An event without a time of its own (0) takes the frame's.
        pointer_.press_start_time = b->time > 0.0 ? b->time : raw_.time;
        pointer_.moved_too_much_for_click = false;
      } else {
        pointer_.down[i] = false;
        pointer_.released[i] = true;
        pointer_.release_time = b->time > 0.0 ? b->time : raw_.time;
        // With two buttons held, letting one go keeps the origin; it is cleared when the last
        // comes up.
        if (!pointer_.any_down()) pointer_.press_origin.reset();
      }
    } else if (std::holds_alternative<event::PointerGone>(e)) {
      // Only the hover position goes: a drag that leaves the window keeps its press origin, so
      // interact_pos still answers.
      pointer_.hover_pos.reset();
    } else if (const auto* s = std::get_if<event::Scroll>(&e)) {
      if (s->delta.is_finite()) scroll_delta_ += s->delta;
    } else if (const auto* z = std::get_if<event::Zoom>(&e)) {
      // Steps multiply, so two of 1.1 give 1.21; a zero, negative or non-finite factor would spoil
      // the product and is passed over.
      if (std::isfinite(z->factor) && z->factor > 0.0f) zoom_delta_ *= z->factor;
    } else if (const auto* f = std::get_if<event::WindowFocused>(&e)) {
      focused_ = f->focused;
      if (!f->focused) {
        // Keys released while another window had focus never arrive: forget them.
        keys_down_.reset();
        modifiers_ = {};
      }
    } else if (std::holds_alternative<event::CloseRequested>(e)) {
      close_requested_ = true;
    } else if (std::holds_alternative<event::PasteGaveUp>(e)) {
      paste_gave_up_ = true;
    }
  }
  pointer_.delta = pointer_.latest_pos - before;
}

}  // namespace qv::ui
