#pragma once
// Keyboard shortcuts: their notation ("Cmd+Alt+Shift+P", modifiers and one key joined by "+"), read,
// written, and shown as Linux programs show them ("Shift+Ctrl+Alt+P"); the effective shortcut of every command (the user's
// override in ui.json, else the engine's default, else the interface table's); and the per-frame
// dispatch that turns key presses into command activations and tool changes.
//
// "Cmd" is the platform's command modifier (Modifiers::command: ⌘ on macOS, Ctrl elsewhere). "Ctrl"
// is read but never written and never compared with a press, so on macOS a press with Control held
// matches the shortcut without it. Keys are matched by name as the keyboard layout names them (the
// window adapter names letter and punctuation keys by the active layout).
//
// Keyboard shortcuts work: each press activates the command whose shortcut it is (the user's overrides in
// `ui.json` first, then the defaults), outside text a letter key selects its tool and Escape returns to
// the Selection tool, and `QUORVEL_DEBUG_KEYS` prints each tool key on standard error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/input.hpp"

namespace qv {
class Session;
}

namespace qv::ui {
class Context;
class DesignApp;
struct UiState;
}  // namespace qv::ui

namespace qv::menus {

// The keys the notation names, in the order of their names' table.
// clang-format off
enum class ShortcutKey : std::uint8_t {
  Down, Left, Right, Up, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  Copy, Cut, Paste, Colon, Comma, Backslash, Slash, Pipe, Questionmark, Exclamationmark, OpenBracket,
  CloseBracket, OpenCurlyBracket, CloseCurlyBracket, Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  BrowserBack, ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  IntlBackslash,
  Count
};
// clang-format on

// "Down", "Questionmark", "0", "F35", "IntlBackslash".
std::string_view key_name(ShortcutKey key);
// The key's text in the notation: the character for the ten punctuation keys (' , - . / ; = [ \ ]),
// else its name. Tool shortcuts are looked up by it ("=", "\\", "Shift+P").
std::string_view key_text(ShortcutKey key);
// The notation's key for a key the window delivers (every one of them has one).
ShortcutKey shortcut_key(ui::Key key);

struct Shortcut {
  bool command = false;
  bool alt = false;
  bool shift = false;
  bool ctrl = false;
  ShortcutKey key = ShortcutKey::A;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Pieces between "+" (empty ones skipped): "Cmd", "Alt", "Shift" and "Ctrl" set their flag; one of the
// ten punctuation characters, "Delete", a key name or "Return" (Enter) sets the key, and any other
// piece clears it, so the last key wins and a later unknown piece cancels it. A text that is "-" or
// ends in "+-" has the Minus key. None when no key is left ("Cmd++", "Cmd+Foo").
std::optional<Shortcut> parse_shortcut(std::string_view text);
// The canonical text: "Cmd+", "Alt+", "Shift+" as set, then the key's name ("Cmd+Alt+Shift+P",
// "Cmd+Minus"); Control is never written.
std::string shortcut_string(const ui::Modifiers& modifiers, ShortcutKey key);
std::string shortcut_string(const ui::Modifiers& modifiers, ui::Key key);
// The display form, Linux's: "Shift+", "Ctrl+" (for "Cmd" or "Ctrl", once) and "Alt+" for the
// modifiers present before the last "+" (in that order, whatever the text's), then the key part as
// written: "Cmd+Alt+Shift+P" → "Shift+Ctrl+Alt+P", "Cmd++" → "Ctrl++". The stored notation is
// unchanged.
std::string shortcut_text(std::string_view text);

// The effective shortcut of a command: the override (none when it is empty), else the engine
// registry's default, else the interface table's; none when there is none.
std::optional<std::string> shortcut_of(const Session& session, const ui::UiState& state, std::string_view id);

// (command id, shortcut text) of every command that has an effective shortcut: the interface table's
// rows in order, then the engine registry's commands in order. Built afresh for every call, so an
// override counts from the next call; the texts stay valid until the overrides change.
std::vector<std::pair<std::string_view, std::string_view>> effective_shortcuts(const Session& session,
                                                                            const ui::UiState& state);

// The command a press takes: the first entry of the effective list matching it (key, Cmd, Alt and
// Shift equal) that is not left to the text (in text, entries without Cmd or Alt) or to the canvas
// (Delete's edit.clear; in text, the clipboard commands). None when no entry does.
std::optional<std::string> shortcut_command(const ui::DesignApp& app, ShortcutKey key,
                                            const ui::Modifiers& modifiers, bool text_mode);

// The frame's key presses turned into activations and tool changes: nothing while a text field has
// the keyboard focus, a dialog or the palette is open. Each press (repeats not) is matched against the
// effective list in order (key, Cmd, Alt and Shift equal); the first match not left to the text or
// the tool decides it: the press is taken out of the frame's input and its command activated, unless
// the native menu bar carries that key and the user did not override it. A press no command took,
// without Cmd or Alt and outside text, selects the tool of that key ("Shift+" and the key's text), or
// with Escape leaves an idle tool for the selection tool. QUORVEL_DEBUG_KEYS (set to anything) writes
// one line for each tool shortcut to standard error.
void shortcuts(ui::DesignApp& app, ui::Context& ctx);

// Takes the frame's Escape presses out of its input: an open menu or the palette that closes on one
// keeps it from the canvas drawn after it, where it would end text editing or drop the selection.
void take_escape(ui::Context& ctx);
// Takes the frame's presses of the key out of its input, as take_escape does Escape's: an arrow key
// that moved between the bar's menus does not nudge the selection too.
void take_key(ui::Context& ctx, ui::Key key);

}  // namespace qv::menus
