#include "ui/menus/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>

#include "base/log.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "tools/catalog.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/ui_commands.hpp"

namespace qv::menus {

namespace {

constexpr std::string_view kTarget = "quorvel_ui::menus";

constexpr std::size_t kKeys = static_cast<std::size_t>(ShortcutKey::Count);

constexpr std::array<std::string_view, kKeys> kNames = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home",
    "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma", "Backslash", "Slash", "Pipe",
    "Questionmark", "Exclamationmark", "OpenBracket", "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket",
    "Backtick", "Minus", "Period", "Plus", "Equals", "Semicolon", "Quote",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16",
    "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28", "F29", "F30", "F31",
    "F32", "F33", "F34", "F35",
    "BrowserBack", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft",
    "SuperRight", "IntlBackslash"};

// The ten keys a shortcut may name by their character.
constexpr std::pair<char, ShortcutKey> kPunctuation[] = {
    {'\'', ShortcutKey::Quote},     {',', ShortcutKey::Comma},       {'-', ShortcutKey::Minus},
    {'.', ShortcutKey::Period},     {'/', ShortcutKey::Slash},       {';', ShortcutKey::Semicolon},
    {'=', ShortcutKey::Equals},     {'[', ShortcutKey::OpenBracket}, {'\\', ShortcutKey::Backslash},
    {']', ShortcutKey::CloseBracket}};

std::optional<ShortcutKey> punctuation_key(std::string_view piece) {
  if (piece.size() != 1) return std::nullopt;
  for (const auto& [c, key] : kPunctuation) {
    if (c == piece[0]) return key;
  }
  return std::nullopt;
}

// Key names sorted once: every key press parses the whole effective list.
std::optional<ShortcutKey> key_by_name(std::string_view name) {
  using Entry = std::pair<std::string_view, ShortcutKey>;
  static const std::array<Entry, kKeys + 1> sorted = [] {
    std::array<Entry, kKeys + 1> entries{};
    for (std::size_t i = 0; i < kKeys; ++i) entries[i] = {kNames[i], static_cast<ShortcutKey>(i)};
    entries[kKeys] = {"Return", ShortcutKey::Enter};
    std::ranges::sort(entries, {}, &Entry::first);
    return entries;
  }();
  const auto it = std::ranges::lower_bound(sorted, name, {}, &Entry::first);
  if (it == sorted.end() || it->first != name) return std::nullopt;
  return it->second;
}

std::string modifiers_listing(const ui::Modifiers& m) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string("alt: ") + b(m.alt) + ", ctrl: " + b(m.ctrl) + ", shift: " + b(m.shift) +
         ", mac_cmd: " + b(m.mac_cmd) + ", command: " + b(m.command);
}

void debug_line(ui::DesignApp& app, const std::string& line) {
  if (app.hooks.debug_out) {
    app.hooks.debug_out(line);
  } else {
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
  }
}

bool keys_debugged(const ui::DesignApp& app) {
  const char* name = "QUORVEL_DEBUG_KEYS";
  return (app.hooks.getenv ? app.hooks.getenv(name) : std::getenv(name)) != nullptr;
}

// Keys the dispatcher leaves to others: the Delete key to the canvas and the current tool, and in text
// the clipboard keys to the text editing.
bool left_to_others(std::string_view id, bool text_mode) {
  if (id == "edit.clear") return true;
  return text_mode && (id == "edit.cut" || id == "edit.copy" || id == "edit.paste" || id == "edit.pasteInPlace");
}

// Whether a text may parse to the key: its key is set by a piece ("+" or the text's ends around it)
// naming it, so a text without such a piece cannot. Most entries fail this with a few byte scans, far
// cheaper than parsing them.
bool has_piece(std::string_view text, std::string_view piece) {
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    const std::size_t end = at + piece.size();
    if ((at == 0 || text[at - 1] == '+') && (end == text.size() || text[end] == '+')) return true;
  }
  return false;
}

bool may_name(std::string_view text, ShortcutKey key) {
  if (has_piece(text, key_name(key))) return true;
  if (const std::string_view t = key_text(key); t != key_name(key) && has_piece(text, t)) return true;
  return key == ShortcutKey::Enter && has_piece(text, "Return");
}

bool has_clipboard_event(const std::vector<ui::Event>& events, std::string_view id) {
  return std::ranges::any_of(events, [&](const ui::Event& e) {
    return (id == "edit.copy" && std::holds_alternative<ui::event::Copy>(e)) ||
           (id == "edit.cut" && std::holds_alternative<ui::event::Cut>(e)) ||
           (id == "edit.paste" && std::holds_alternative<ui::event::Paste>(e));
  });
}

bool native_carries(const ui::DesignApp& app, std::string_view id) {
  if (app.ui_state.shortcuts.contains(id)) return false;
  return std::ranges::find(app.startup.native_shortcuts, id) != app.startup.native_shortcuts.end();
}

// The in-app path picker counts from the frame it opens: its field takes the keyboard only from the
// frame after, and a key typed in between must not reach the tools.
bool dispatch_blocked(const ui::DesignApp& app, const ui::Context& ctx) {
  return ctx.text_input_focused() || app.ui_state.dialog.has_value() || app.ui_state.palette.has_value() ||
         app.file_picking.path_picker.has_value();
}

// Positions of names sorted by name; equal names keep their order.
template <class NameAt>
std::vector<std::uint32_t> name_order(std::size_t count, NameAt name_at) {
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::ranges::stable_sort(order, {}, name_at);
  return order;
}

const std::vector<std::uint32_t>& ui_name_order() {
  static const std::vector<std::uint32_t> order =
      name_order(UI_COMMANDS.size(), [](std::uint32_t i) { return UI_COMMANDS[i].id; });
  return order;
}

// The program's registry never changes once built, so its order is kept. Any other registry (a test's
// own) can change under the same address between calls, so the order last made for it is kept with
// its address and length, and given again only while it still sorts the names as they are: each name
// after the one before, an equal name at a later position, which holds for the stable sort's order
// alone. A look at every name, where sorting again took n log n comparisons at every key press.
const std::vector<std::uint32_t>& registry_name_order(std::span<const CommandSpec> registry) {
  const auto name_at = [registry](std::uint32_t i) { return registry[i].name; };
  const std::span<const CommandSpec> program = command_specs();
  if (registry.data() == program.data() && registry.size() == program.size()) {
    static const std::vector<std::uint32_t> order =
        name_order(program.size(), [program](std::uint32_t i) { return program[i].name; });
    return order;
  }
  struct Kept {
    const CommandSpec* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint32_t> order;
  };
  // Per thread: each interface thread keys with its own sessions' registries.
  thread_local Kept kept;
  const auto still_sorted = [&] {
    for (std::size_t k = 1; k < kept.order.size(); ++k) {
      const std::uint32_t a = kept.order[k - 1], b = kept.order[k];
      const std::string_view before = name_at(a), name = name_at(b);
      if (name < before || (name == before && b < a)) return false;
    }
    return true;
  };
  if (kept.data != registry.data() || kept.size != registry.size() || !still_sorted()) {
    kept.data = registry.data();
    kept.size = registry.size();
    kept.order = name_order(registry.size(), name_at);
  }
  return kept.order;
}

// For each position, its name's override or null: one merge of the sorted overrides with the names in
// sorted order.
template <class NameAt>
std::vector<const std::string*> overrides_by_position(
    const std::map<std::string, std::string, std::less<>>& overrides, const std::vector<std::uint32_t>& order,
    NameAt name_at) {
  std::vector<const std::string*> out(order.size(), nullptr);
  auto it = overrides.begin();
  for (const std::uint32_t i : order) {
    const std::string_view name = name_at(i);
    while (it != overrides.end() && std::string_view(it->first) < name) ++it;
    if (it == overrides.end()) break;
    if (it->first == name) out[i] = &it->second;  // not advanced: an equal name after this one shares it
  }
  return out;
}

}  // namespace

std::string_view key_name(ShortcutKey key) {
  const auto i = static_cast<std::size_t>(key);
  return i < kKeys ? kNames[i] : std::string_view("?");
}

std::string_view key_text(ShortcutKey key) {
  static constexpr std::string_view kChars = "',-./;=[\\]";
  for (std::size_t i = 0; i < std::size(kPunctuation); ++i) {
    if (kPunctuation[i].second == key) return kChars.substr(i, 1);
  }
  return key_name(key);
}

ShortcutKey shortcut_key(ui::Key key) {
  using K = ui::Key;
  using S = ShortcutKey;
  const auto k = static_cast<int>(key);
  if (key >= K::A && key <= K::Z) return static_cast<S>(static_cast<int>(S::A) + k - static_cast<int>(K::A));
  if (key >= K::Num0 && key <= K::Num9) {
    return static_cast<S>(static_cast<int>(S::Num0) + k - static_cast<int>(K::Num0));
  }
  if (key >= K::F1 && key <= K::F20) return static_cast<S>(static_cast<int>(S::F1) + k - static_cast<int>(K::F1));
  switch (key) {
    case K::Enter: return S::Enter;
    case K::Escape: return S::Escape;
    case K::Tab: return S::Tab;
    case K::Backspace: return S::Backspace;
    case K::Delete: return S::Delete;
    case K::Insert: return S::Insert;
    case K::Home: return S::Home;
    case K::End: return S::End;
    case K::PageUp: return S::PageUp;
    case K::PageDown: return S::PageDown;
    case K::ArrowLeft: return S::Left;
    case K::ArrowRight: return S::Right;
    case K::ArrowUp: return S::Up;
    case K::ArrowDown: return S::Down;
    case K::Space: return S::Space;
    case K::Minus: return S::Minus;
    case K::Equals: return S::Equals;
    case K::Comma: return S::Comma;
    case K::Period: return S::Period;
    case K::Slash: return S::Slash;
    case K::Backslash: return S::Backslash;
    case K::Semicolon: return S::Semicolon;
    case K::Quote: return S::Quote;
    case K::OpenBracket: return S::OpenBracket;
    case K::CloseBracket: return S::CloseBracket;
    case K::Backtick: return S::Backtick;
    case K::Plus: return S::Plus;
    default: return S::Escape;  // every key is listed above; Count is no key
  }
}

std::optional<Shortcut> parse_shortcut(std::string_view text) {
  Shortcut s;
  std::optional<ShortcutKey> key;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t plus = text.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == "Cmd") {
      s.command = true;
    } else if (piece == "Alt") {
      s.alt = true;
    } else if (piece == "Shift") {
      s.shift = true;
    } else if (piece == "Ctrl") {
      s.ctrl = true;
    } else if (const std::optional<ShortcutKey> p = punctuation_key(piece)) {
      key = p;
    } else {
      key = key_by_name(piece);
    }
  }
  if (text == "-" || text.ends_with("+-")) key = ShortcutKey::Minus;
  if (!key) return std::nullopt;
  s.key = *key;
  return s;
}

std::string shortcut_string(const ui::Modifiers& m, ShortcutKey key) {
  std::string out;
  if (m.command) out += "Cmd+";
  if (m.alt) out += "Alt+";
  if (m.shift) out += "Shift+";
  out += key_name(key);
  return out;
}

std::string shortcut_string(const ui::Modifiers& m, ui::Key key) { return shortcut_string(m, shortcut_key(key)); }

std::string shortcut_text(std::string_view text) {
  std::string_view mods, key = text;
  if (text.ends_with('+')) {
    key = "+";
    mods = text.substr(0, text.find_last_not_of('+') + 1);  // npos + 1 is 0: all "+"
  } else if (const std::size_t last = text.rfind('+'); last != std::string_view::npos) {
    mods = text.substr(0, last);
    key = text.substr(last + 1);
  }
  bool ctrl = false, alt = false, shift = false, cmd = false;
  std::size_t start = 0;
  while (start <= mods.size() && !mods.empty()) {
    const std::size_t plus = mods.find('+', start);
    const std::size_t end = plus == std::string_view::npos ? mods.size() : plus;
    const std::string_view piece = mods.substr(start, end - start);
    start = end + 1;
    ctrl |= piece == "Ctrl";
    alt |= piece == "Alt";
    shift |= piece == "Shift";
    cmd |= piece == "Cmd";
  }
  // As Linux programs show them: the command modifier is Control here, so "Cmd" and "Ctrl" both show
  // as the one Ctrl that is pressed, in GTK's order Shift, Ctrl, Alt.
  std::string out;
  if (shift) out += "Shift+";
  if (ctrl || cmd) out += "Ctrl+";
  if (alt) out += "Alt+";
  out += key;
  return out;
}

std::optional<std::string> shortcut_of(const Session& session, const ui::UiState& state, std::string_view id) {
  const auto& overrides = state.shortcuts;
  if (const auto it = overrides.find(id); it != overrides.end()) {
    return it->second.empty() ? std::nullopt : std::optional<std::string>(it->second);
  }
  if (const CommandSpec* spec = find_command(session.registry(), id); spec != nullptr && spec->shortcut) {
    return std::string(*spec->shortcut);
  }
  if (const UiCommand* row = find_ui_command(id); row != nullptr && row->shortcut) return std::string(*row->shortcut);
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> effective_shortcuts(const Session& session,
                                                                            const ui::UiState& state) {
  const auto& overrides = state.shortcuts;
  const std::span<const CommandSpec> registry = session.registry();
  // The engine's default wins over the interface table's for a name in both (none is, in the program's
  // own registry): the first such spec of each name.
  std::vector<std::pair<const UiCommand*, const CommandSpec*>> shared;
  for (const CommandSpec& spec : registry) {
    const UiCommand* row = find_ui_command(spec.name);
    if (row == nullptr || std::ranges::any_of(shared, [&](const auto& p) { return p.first == row; })) continue;
    shared.emplace_back(row, &spec);
  }
  // The override of every table row and every spec, found by walking the sorted overrides alongside
  // the names in sorted order rather than looking each of the ~800 names up: a user who rebinds many
  // commands pays for this at every key press.
  std::vector<const std::string*> row_override, spec_override;
  if (!overrides.empty()) {
    row_override = overrides_by_position(overrides, ui_name_order(), [](std::uint32_t i) { return UI_COMMANDS[i].id; });
    spec_override = overrides_by_position(overrides, registry_name_order(registry),
                                          [&](std::uint32_t i) { return registry[i].name; });
  }
  auto effective = [](const std::string* override, std::optional<std::string_view> engine,
                      std::optional<std::string_view> table) -> std::optional<std::string_view> {
    if (override != nullptr) return override->empty() ? std::nullopt : std::optional<std::string_view>(*override);
    return engine ? engine : table;
  };
  auto engine_default = [&](const UiCommand& row) -> std::optional<std::string_view> {
    for (const auto& [r, spec] : shared) {
      if (r == &row) return spec->shortcut;
    }
    return std::nullopt;
  };

  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(UI_COMMANDS.size() + registry.size() / 2);
  for (std::size_t i = 0; i < UI_COMMANDS.size(); ++i) {
    const UiCommand& row = UI_COMMANDS[i];
    const std::string* override = row_override.empty() ? nullptr : row_override[i];
    if (auto text = effective(override, shared.empty() ? std::nullopt : engine_default(row), row.shortcut)) {
      out.emplace_back(row.id, *text);
    }
  }
  for (std::size_t i = 0; i < registry.size(); ++i) {
    const CommandSpec& spec = registry[i];
    const std::string* override = spec_override.empty() ? nullptr : spec_override[i];
    std::optional<std::string_view> table;
    if (override == nullptr && !spec.shortcut && !shared.empty()) {
      if (const UiCommand* row = find_ui_command(spec.name)) table = row->shortcut;
    }
    if (auto text = effective(override, spec.shortcut, table)) out.emplace_back(spec.name, *text);
  }
  return out;
}

std::optional<std::string> shortcut_command(const ui::DesignApp& app, ShortcutKey key, const ui::Modifiers& m,
                                            bool text_mode) {
  for (const auto& [id, text] : effective_shortcuts(app.session(), app.ui_state)) {
    if (!may_name(text, key)) continue;
    const std::optional<Shortcut> s = parse_shortcut(text);
    if (!s || s->key != key || s->command != m.command || s->shift != m.shift || s->alt != m.alt) continue;
    if (text_mode && !s->command && !s->alt) continue;
    if (left_to_others(id, text_mode)) continue;
    return std::string(id);
  }
  return std::nullopt;
}

void take_key(ui::Context& ctx, ui::Key key) {
  std::vector<std::size_t> presses;
  const std::vector<ui::Event>& events = ctx.input().events();
  for (std::size_t at = 0; at < events.size(); ++at) {
    const auto* k = std::get_if<ui::event::Key>(&events[at]);
    if (k != nullptr && k->pressed && k->key == key) presses.push_back(at);
  }
  if (!presses.empty()) ctx.drop_key_events(presses);
}

void take_escape(ui::Context& ctx) { take_key(ctx, ui::Key::Escape); }

void shortcuts(ui::DesignApp& app, ui::Context& ctx) {
  if (dispatch_blocked(app, ctx)) return;
  const auto is_press = [](const ui::Event& e) {
    const auto* k = std::get_if<ui::event::Key>(&e);
    return k != nullptr && k->pressed && !k->repeat;
  };
  if (std::ranges::none_of(ctx.input().events(), is_press)) return;
  // The walk goes over a copy: a press taken out of the input, or a command that changes it, leaves
  // the events being walked alone.
  const std::vector<ui::Event> events = ctx.input().events();
  std::vector<std::size_t> taken;
  std::optional<bool> text_mode;  // asked once, at the first press
  for (std::size_t at = 0; at < events.size(); ++at) {
    if (!is_press(events[at])) continue;
    const auto* press = std::get_if<ui::event::Key>(&events[at]);
    // A press that opened a dialog or the palette ends the dispatch for the presses after it.
    if (app.ui_state.dialog || app.ui_state.palette) break;
    if (!text_mode) text_mode = app.session().wants_text();
    const ShortcutKey key = shortcut_key(press->key);
    const ui::Modifiers& m = press->modifiers;

    if (const std::optional<std::string> id = shortcut_command(app, key, m, *text_mode)) {
      // The native menu bar handles its own key equivalents unless the user moved them.
      if (native_carries(app, *id)) continue;
      // A clipboard key that came with its clipboard event is the canvas's: it runs the command
      // from the event (with the pasted text), and running it here too would copy or paste twice.
      if (has_clipboard_event(events, *id)) continue;
      taken.push_back(at);
      // With no document open, the key of a command that needs one does nothing, as its greyed entry
      // does: the start screen says all its refusal would (with one, the refusal tells what to select).
      if (app.session().active_doc() == nullptr && !menu_enabled(app, *id)) continue;
      activate(app, *id, json::Value());
      continue;
    }
    if (*text_mode || m.command || m.alt) continue;

    const std::string lookup = (m.shift ? "Shift+" : "") + std::string(key_text(key));
    if (const std::optional<std::string_view> tool = tools::catalog::tool_for_shortcut(lookup)) {
      log::debug(kTarget, "tool shortcut " + lookup + " -> " + std::string(*tool));
      if (keys_debugged(app)) {
        debug_line(app, "tool shortcut " + lookup + " (" + std::string(key_name(key)) + ", " + modifiers_listing(m) +
                            ") -> " + std::string(*tool));
      }
      app.select_tool(*tool);
      continue;
    }
    if (key == ShortcutKey::Escape) {
      const tools::Tool* tool = app.session().tool.get();
      if (tool != nullptr && tool->id() != "selection" && !tool->busy()) app.select_tool("selection");
    }
  }
  if (!taken.empty()) ctx.drop_key_events(taken);
}

}  // namespace qv::menus
