#pragma once
// The bridge from the interface's menu tree to the operating system's menu bar: an application menu
// in front, then the nine menus with translated titles, key equivalents for shortcuts that carry a
// modifier, and enabled and check-mark states refreshed at most four times a second. Choosing a native
// item runs the same activation as a click in the interface's own menu bar. Everything runs on the
// main thread.
//
// The bar itself is a MenuBackend; the interface is reached through a MenuHost. Linux has no global
// menu bar, so there the shell installs none (native_menu::available() is false) and the interface
// keeps its own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/menus.hpp"

namespace qv::ui {
class Context;
class DesignApp;
}  // namespace qv::ui

namespace qv::native_menu {

// Whether this platform has a menu bar of its own to install.
bool available();

// A key equivalent: modifiers and a key ("Z", "F6", "Backspace", "=").
struct Accelerator {
  enum Modifier : std::uint8_t { Cmd = 1, Alt = 2, Shift = 4, Ctrl = 8 };
  std::uint8_t modifiers = 0;
  std::string key;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The key equivalent of a shortcut text ("Cmd+Shift+Z"); none for plain-key shortcuts (no Cmd, Ctrl
// or Alt: tool keys) and for texts the accelerator syntax does not read. The names become "CMD",
// "ALT", "SHIFT" and "CTRL" and the text is parsed as modifier names and one key joined by "+".
std::optional<Accelerator> accel(std::string_view shortcut);
// The accelerator syntax: modifier names (CMD, COMMAND, SUPER, ALT, OPTION, SHIFT, CTRL, CONTROL;
// letter case ignored) and one key (a letter, digit or punctuation character, F1-F24, or a named key
// such as Backspace, Return, Tab, Space, Escape, Delete, Home, End, PageUp, PageDown, Up, Down, Left,
// Right) joined by "+".
std::optional<Accelerator> parse_accelerator(std::string_view text);

// A native item: plain, or with a check mark.
enum class Handle : std::uint8_t { Plain, Check };

// The platform's own menu bar.
class MenuBackend {
 public:
  using MenuRef = std::size_t;  // a submenu the backend made; 0 is the bar itself
  enum class Standard : std::uint8_t { Services, Hide, HideOthers, ShowAll };

  virtual ~MenuBackend() = default;
  virtual MenuRef add_submenu(MenuRef parent, std::string_view title, bool enabled) = 0;
  virtual void add_item(MenuRef parent, std::string_view id, std::string_view title, Handle handle,
                        bool enabled, const std::optional<Accelerator>& accelerator) = 0;
  virtual void add_separator(MenuRef parent) = 0;
  // The platform's standard items, with its own titles, actions and key equivalents.
  virtual void add_standard(MenuRef parent, Standard item) = 0;
  // Makes the bar the application's main menu.
  virtual void install() = 0;
  // The id of the next item the user chose, oldest first; none when the queue is empty.
  virtual std::optional<std::string> next_event() = 0;
  virtual void set_enabled(std::string_view id, bool enabled) = 0;
  virtual void set_checked(std::string_view id, bool checked) = 0;
};

// What the bridge asks of the interface object.
class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // The interface language (ui state).
  virtual std::string language() const = 0;
  // The nine menus of the bar, in order, hidden items included.
  virtual std::vector<menus::Menu> menu_tree() const = 0;
  // Runs a menu item chosen in the native bar exactly as a click on the interface's own item.
  virtual void activate_native(std::string_view command, const json::Value& params) = 0;
  // Whether the item of this command is enabled now.
  virtual bool native_menu_enabled(std::string_view command) = 0;
  // The item's check mark: true, false, or none for an item that never shows one.
  virtual std::optional<bool> checked(std::string_view command, const json::Value& params) = 0;
  // The shortcut of an interface command (the interface command table), when it has one.
  virtual std::optional<std::string> ui_shortcut(std::string_view command) const = 0;
  // Records the installed bar: the commands whose shortcut a native item carries as key equivalent.
  virtual void native_menu_installed(std::set<std::string> native_shortcuts) = 0;
};

// The interface object as the bridge's host, for the frame it is made in: the tree, check marks and
// enabled states of the in-window bar, and clicks that reach a focused text field as its own keys.
class AppMenuHost final : public MenuHost {
 public:
  AppMenuHost(ui::DesignApp& app, ui::Context& ctx) : app_(app), ctx_(ctx) {}

  std::string language() const override;
  std::vector<menus::Menu> menu_tree() const override;
  void activate_native(std::string_view command, const json::Value& params) override;
  bool native_menu_enabled(std::string_view command) override;
  std::optional<bool> checked(std::string_view command, const json::Value& params) override;
  std::optional<std::string> ui_shortcut(std::string_view command) const override;
  // Fills the interface's native_shortcuts (which the shortcut dispatch leaves to the bar) and marks
  // the bar installed, so that the in-window bar is not drawn.
  void native_menu_installed(std::set<std::string> native_shortcuts) override;

 private:
  ui::DesignApp& app_;
  ui::Context& ctx_;
};

// The platform's menu bar, where the shell has one; none here.
std::unique_ptr<MenuBackend> platform_backend();

// Milliseconds since 1970 by the wall clock (0 before 1970).
double wall_clock_ms();

class NativeMenu {
 public:
  struct Entry {
    std::string command;
    json::Value params;
    Handle handle = Handle::Plain;
  };

  // Builds and installs the bar for the interface. The bar does not change afterwards: a later change
  // of the language or of shortcuts shows at the next start.
  static NativeMenu install(MenuHost& host, std::unique_ptr<MenuBackend> backend,
                            std::function<double()> clock = wall_clock_ms);

  // Each frame: runs the chosen items in the order they were chosen (unknown ids are ignored), then,
  // when 250 ms have passed since the last refresh, sets every item's enabled and check state.
  void poll(MenuHost& host);

  const std::map<std::string, Entry>& items() const { return items_; }
  MenuBackend& backend() { return *backend_; }

 private:
  NativeMenu(std::unique_ptr<MenuBackend> backend, std::function<double()> clock)
      : backend_(std::move(backend)), clock_(std::move(clock)) {}

  std::unique_ptr<MenuBackend> backend_;
  std::function<double()> clock_;
  std::map<std::string, Entry> items_;
  double last_refresh_ms_ = 0;
};

// Adds menu-tree items to a native submenu; command items get the ids "qv1", "qv2", ... from `counter`.
void build(MenuHost& host, MenuBackend& backend, MenuBackend::MenuRef menu,
           std::span<const menus::Item> items, std::map<std::string, NativeMenu::Entry>& entries,
           std::size_t& counter);

}  // namespace qv::native_menu
