/*
 * Builds a native menu bar from the interface's menu tree and carries choices made in it back to
 * the interface. NativeMenu::install adds the application menu and then the tree's menus, filling
 * a map from item id to command, parameters and kind; poll looks up each chosen id in that map and
 * later walks the same map to refresh states. Shortcut texts pass through accel and
 * parse_accelerator on the way to the backend. AppMenuHost answers the bridge's questions by
 * forwarding them to the interface's own menu functions and tables.
 */
#include "quorvel/native_menu.hpp"

#include <chrono>

#include "engine/registry.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/ui_commands.hpp"

namespace qv::native_menu {
namespace {

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::optional<std::uint8_t> modifier(std::string_view name) {
  const std::string n = upper(name);
  if (n == "CMD" || n == "COMMAND" || n == "SUPER") return Accelerator::Cmd;
  if (n == "ALT" || n == "OPTION") return Accelerator::Alt;
  if (n == "SHIFT") return Accelerator::Shift;
  if (n == "CTRL" || n == "CONTROL") return Accelerator::Ctrl;
  return std::nullopt;
}

// The key's canonical name, or none for a text that names no key.
std::optional<std::string> key_name(std::string_view name) {
  static constexpr std::string_view kNamed[] = {
      "Backspace", "Tab", "Return", "Enter",    "Space", "Escape", "Delete", "Insert",
      "Home",      "End", "PageUp", "PageDown", "Up",    "Down",   "Left",   "Right",
  };
  // Single characters are settled here, so "F" is the letter key and never reaches the
  // function-key test below.
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      return std::string(1, ascii_upper(c));
    if (std::string_view("`-=[]\\;',./+").find(c) != std::string_view::npos) return std::string(1, c);
    return std::nullopt;
  }
  const std::string n = upper(name);
  for (const std::string_view named : kNamed) {
    if (n == upper(named)) return std::string(named);
  }
  if (n == "ESC") return std::string("Escape");
  // Takes F1 to F24 without a leading zero: "F12" gives 12 and passes, while "F05" and "F25" name
  // no key.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
    int number = 0;
    for (std::size_t i = 1; i < n.size(); ++i) {
      if (n[i] < '0' || n[i] > '9') return std::nullopt;
      number = number * 10 + (n[i] - '0');
    }
    if (number >= 1 && number <= 24 && n[1] != '0') return n;
  }
  return std::nullopt;
}

}  // namespace

#if defined(__APPLE__)
bool available() {
  return true;
}
#else
bool available() {
  return false;
}
#endif

double wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms > 0 ? ms : 0;
}

// Reads tokens from left to right, collecting modifiers until the key. "CMD+SHIFT+Z" gives
// modifiers 1 | 4 = 5 and key "Z".
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  bool have_key = false;
  std::size_t start = 0;
  // Equality is let in so that a trailing separator is seen: "CMD+" reaches start = 4 = size,
  // yields an empty token and is refused.
  while (start <= text.size()) {
    // In "CMD++" start is 4 and the second plus is also at 4, the last character, so the token
    // becomes "+" instead of an empty text.
    std::size_t plus = text.find('+', start);
    // "CMD++": a "+" right after a separator, at the end, is the key itself.
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    if (token.empty() || have_key) return std::nullopt;
    // A modifier name counts as one only when a separator follows. In "CMD+SHIFT" the last token
    // is tried as a key, fails, and the whole text is refused.
    if (const auto m = modifier(token); m && plus != std::string_view::npos) {
      if ((a.modifiers & *m) != 0) return std::nullopt;  // a modifier named twice
      a.modifiers |= *m;
    } else {
      const auto key = key_name(token);
      if (!key) return std::nullopt;
      a.key = *key;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return a;
}

// The test for a modifier is case-sensitive and leaves out Shift, so "Shift+Z" and "F6" give none,
// while "Cmd+Shift+Z" becomes "CMD+SHIFT+Z" and is parsed.
std::optional<Accelerator> accel(std::string_view shortcut) {
  if (shortcut.find("Cmd") == std::string_view::npos && shortcut.find("Ctrl") == std::string_view::npos &&
      shortcut.find("Alt") == std::string_view::npos) {
    return std::nullopt;
  }
  std::string text(shortcut);
  replace_all(text, "Cmd", "CMD");
  replace_all(text, "Alt", "ALT");
  replace_all(text, "Shift", "SHIFT");
  replace_all(text, "Ctrl", "CTRL");
  return parse_accelerator(text);
}

// Calls itself for submenus, passing the same map and counter down, so ids stay unique over the
// whole bar and not just within one menu.
void build(MenuHost& host, MenuBackend& backend, MenuBackend::MenuRef menu,
           std::span<const menus::Item> items, std::map<std::string, NativeMenu::Entry>& entries,
           std::size_t& counter) {
  const std::string language = host.language();
  // Quit ends File in the window's own menus; a native bar has it in its application menu instead.
  const auto quits = [](const menus::Item& item) {
    return item.kind == menus::Item::Kind::command && item.command == "app.quit";
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const menus::Item& item = items[i];
    // The separator directly before Quit goes too, or the menu would end in a dangling line.
    if (quits(item) || (item.kind == menus::Item::Kind::separator && i + 1 < items.size() && quits(items[i + 1]))) {
      continue;
    }
    switch (item.kind) {
      case menus::Item::Kind::separator:
        backend.add_separator(menu);
        break;
      case menus::Item::Kind::submenu: {
        const auto sub = backend.add_submenu(menu, menus::shown_label(language, item), true);
        build(host, backend, sub, item.items, entries, counter);
        break;
      }
      case menus::Item::Kind::command: {
        const std::string id = "qv" + std::to_string(++counter);
        // An item with params runs one variant of its command: the shortcut belongs to the plain one.
        const auto accelerator =
            item.params.is_null() && item.shortcut ? accel(*item.shortcut) : std::nullopt;
        // Tests whether there is a check state, not its value: an item that is unchecked now still
        // becomes a Check item. The mark itself is first set by poll.
        const Handle handle = host.checked(item.command, item.params) ? Handle::Check : Handle::Plain;
        entries[id] = NativeMenu::Entry{item.command, item.params, handle};
        backend.add_item(menu, id, i18n::tr(language, item.label), handle, true, accelerator);
        break;
      }
    }
  }
}

// The backend must not be null, as it is dereferenced at once. All menus are added before the bar
// is made the main menu, and the host hears of the shortcuts last.
NativeMenu NativeMenu::install(MenuHost& host, std::unique_ptr<MenuBackend> backend,
                               std::function<double()> clock) {
  NativeMenu bar(std::move(backend), std::move(clock));
  MenuBackend& b = *bar.backend_;
  const std::string language = host.language();

  const auto app = b.add_submenu(0, "Vantrel Design", true);
  auto app_item = [&](std::string id, std::string_view title, std::string command,
                      const std::optional<Accelerator>& accelerator) {
    // `id` is passed to the backend before the next line moves it into the map.
    b.add_item(app, id, title, Handle::Plain, true, accelerator);
    bar.items_[std::move(id)] = Entry{std::move(command), json::Value(), Handle::Plain};
  };
  app_item("qv-about", i18n::tr(language, "About Vantrel Design"), "help.about", std::nullopt);
  app_item("qv-discord", i18n::tr(language, "Get Vantrel support…"), "help.discord", std::nullopt);
  b.add_separator(app);
  b.add_standard(app, MenuBackend::Standard::Services);
  b.add_separator(app);
  b.add_standard(app, MenuBackend::Standard::Hide);
  b.add_standard(app, MenuBackend::Standard::HideOthers);
  b.add_standard(app, MenuBackend::Standard::ShowAll);
  b.add_separator(app);
  app_item("qv-quit", i18n::tr(language, "Quit Vantrel Design"), "app.quit", accel("Cmd+Q"));

  // Starts once for all menus, so numbering runs on from one menu to the next; the fixed ids above
  // contain a hyphen and cannot collide with "qv1", "qv2" and so on.
  std::size_t counter = 0;
  for (const menus::Menu& menu : host.menu_tree()) {
    const auto sub = b.add_submenu(0, i18n::tr(language, menu.title), true);
    build(host, b, sub, menu.items, bar.items_, counter);
  }
  b.install();

  std::set<std::string> native_shortcuts;
  for (const auto& [id, entry] : bar.items_) {
    // Items with parameters were given no key equivalent in build, so they must not claim their
    // command's shortcut.
    if (!entry.params.is_null()) continue;
    // The interface's table is asked first; the engine's registry is used only when that has no
    // shortcut for the command.
    std::optional<std::string> shortcut = host.ui_shortcut(entry.command);
    if (!shortcut) {
      if (const CommandSpec* spec = find_command(entry.command); spec != nullptr && spec->shortcut) {
        shortcut = std::string(*spec->shortcut);
      }
    }
    if (shortcut && accel(*shortcut)) native_shortcuts.insert(entry.command);
  }
  host.native_menu_installed(std::move(native_shortcuts));
  return bar;
}

// Choices are drained before the states are refreshed, so a refresh in the same call already
// reflects what those commands changed.
void NativeMenu::poll(MenuHost& host) {
  while (const auto id = backend_->next_event()) {
    const auto it = items_.find(*id);
    if (it == items_.end()) continue;
    const Entry chosen = it->second;  // the activation may run anything; keep our own copy
    host.activate_native(chosen.command, chosen.params);
  }
  const double now = clock_();
  // Refreshing at 1000 ms makes 1249 return here and 1250 go on. The stored time starts at 0, so
  // with the wall clock the first call refreshes.
  if (now - last_refresh_ms_ < 250) return;
  last_refresh_ms_ = now;
  for (const auto& [id, entry] : items_) {
    backend_->set_enabled(id, host.native_menu_enabled(entry.command));
    // Plain items are never given a mark; for a Check item, a host answer of none counts as
    // unchecked.
    if (entry.handle == Handle::Check)
      backend_->set_checked(id, host.checked(entry.command, entry.params) == true);
  }
}

// ---- The interface as host ----

std::string AppMenuHost::language() const { return app_.ui_state.language; }

std::vector<menus::Menu> AppMenuHost::menu_tree() const { return menus::menu_tree(); }

void AppMenuHost::activate_native(std::string_view command, const json::Value& params) {
  menus::activate_native(app_, ctx_, command, params);
}

bool AppMenuHost::native_menu_enabled(std::string_view command) {
  return menus::native_menu_enabled(app_, ctx_, command);
}

// Maps three states onto an optional; build relies on none to tell plain items from those with a
// mark.
std::optional<bool> AppMenuHost::checked(std::string_view command, const json::Value& params) {
  switch (menus::checked(app_, command, params)) {
    case menus::CheckState::checked:
      return true;
    case menus::CheckState::unchecked:
      return false;
    case menus::CheckState::not_check_item:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> AppMenuHost::ui_shortcut(std::string_view command) const {
  const menus::UiCommand* row = menus::find_ui_command(command);
  if (row == nullptr || !row->shortcut) return std::nullopt;
  return std::string(*row->shortcut);
}

// The set arrives sorted and without repeats, and the list takes it over in that order, replacing
// what was there.
void AppMenuHost::native_menu_installed(std::set<std::string> native_shortcuts) {
  app_.startup.native_shortcuts.assign(native_shortcuts.begin(), native_shortcuts.end());
  app_.startup.native_menu_installed = true;
}

// Returns null, so a caller has to test the result before handing it to NativeMenu::install.
std::unique_ptr<MenuBackend> platform_backend() { return nullptr; }

}  // namespace qv::native_menu
