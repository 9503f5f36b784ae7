#pragma once
// The application object the window drives, and the steps of start and exit that tests run without a
// window.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/profile.hpp"
#include "kit/context.hpp"
#include "quorvel/gpu.hpp"
#include "quorvel/native_menu.hpp"
#include "ui/app.hpp"

namespace qv::app {

// Set by SIGTERM, SIGINT and SIGHUP; the next frame turns it into a close request. A service manager
// kills the program once its grace period after the signal is over, whether the question about unsaved
// documents was answered or not: that frame writes their recovery entries first, and a second signal
// while the question is open quits without asking (as the control request "app.quit" does), the
// entries kept.
std::atomic<bool>& stop_signal();
// While it lives, SIGTERM, SIGINT and SIGHUP set stop_signal and wake the window through `wake`;
// SIGPIPE is ignored from its making on.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> wake);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  std::thread thread_;
};

// The settings files of the configuration folder: ui.json and prefs.json read into the interface
// object, unless QUORVEL_NO_PREFS is set (to anything, the empty text too). Missing files leave the
// defaults, silently; a file that is there but does not read leaves them too, after its bytes are kept
// as "ui.json.bad" or "prefs.json.bad" with one line in the log. The status line set before stays.
void read_settings(ui::DesignApp& app, profile::Getenv getenv = nullptr);
// Writes both, each atomically replaced, pretty-printed without a final line feed; every failure is
// silent and prefs.json is written even when ui.json was not.
void write_settings(const ui::DesignApp& app, profile::Getenv getenv = nullptr);

// The exit's document step: the quit is finished, then open documents go to the recovery folder; what
// cannot be preserved is reported to the log and to standard error (`err`).
void preserve_documents(ui::DesignApp& app, std::FILE* err);

class QuorvelApp final : public ui::App {
 public:
  QuorvelApp(std::unique_ptr<ui::DesignApp> app, std::optional<gpu::Startup> startup, profile::Getenv getenv = nullptr);

  void raw_input_hook(ui::Context& ctx, ui::RawInput& input) override;
  void logic(ui::Context& ctx) override;
  void ui(ui::Context& ctx, ui::Rect root) override;
  bool between_frames(ui::Context& ctx) override;
  bool picture_superseded(ui::Context& ctx) override;
  bool idle(ui::Context& ctx) override;
  void frame_ended(ui::Context& ctx, double ms) override;
  void on_exit() override;
  void watch_signals(std::function<void()> wake);
  // A stop signal's frame step (see stop_signal).
  void stop(ui::Context& ctx);

  ui::DesignApp& app() { return *app_; }
  std::uint32_t frames() const { return frames_; }
  const std::optional<gpu::Startup>& startup() const { return startup_; }
  // The menu bar of the platform, built on the first frame unless QUORVEL_NO_NATIVE_MENU is set; none
  // (the in-window bar is drawn) when the factory gives none, as on Linux.
  void set_menu_backend(std::function<std::unique_ptr<native_menu::MenuBackend>()> make) {
    menu_backend_ = std::move(make);
  }
  const std::optional<native_menu::NativeMenu>& native_menu() const { return native_menu_; }

  // What makes the interface object as a start does (with the settings files read); once given, the
  // control request "ui.reset" is served: between two frames the interface in use is dropped with its
  // documents (their recovery entries too), exports and dialogs, the colour settings and the toolkit's
  // memory go back to a start's, and the interface this makes takes the control channel over.
  using InterfaceMaker = std::function<std::unique_ptr<ui::DesignApp>(ui::Context&)>;
  void set_interface_maker(InterfaceMaker make);

 private:
  void start_afresh(ui::Context& ctx);

  std::unique_ptr<ui::DesignApp> app_;
  std::optional<gpu::Startup> startup_;
  std::uint32_t frames_ = 0;
  bool first_drawn_ = false;
  profile::Getenv getenv_;
  std::unique_ptr<SignalWatch> signals_;
  std::function<std::unique_ptr<native_menu::MenuBackend>()> menu_backend_ = native_menu::platform_backend;
  std::optional<native_menu::NativeMenu> native_menu_;
  InterfaceMaker make_interface_;
};

}  // namespace qv::app
