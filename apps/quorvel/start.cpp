#include "quorvel/start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/latency.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/version.hpp"
#include "color/cms.hpp"
#include "engine/atomic.hpp"
#include "engine/preflight/commands.hpp"
#include "engine/prefs.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/native.hpp"
#include "kit/theme.hpp"
#include "quorvel/cli.hpp"
#include "quorvel/control_hooks.hpp"
#include "quorvel/icon.hpp"
#include "quorvel/logging.hpp"
#include "quorvel/profile.hpp"
#include "quorvel/services.hpp"
#include "ui/control/handle.hpp"
#include "ui/panels/panels.hpp"

namespace qv::app {

namespace {

constexpr const char* kNoPrefs = "QUORVEL_NO_PREFS";

const char* env(profile::Getenv getenv, const char* name) { return getenv ? getenv(name) : std::getenv(name); }

int signal_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  stop_signal().store(true);
  if (signal_pipe[1] >= 0) {
    const char byte = 1;
    (void)!::write(signal_pipe[1], &byte, 1);
  }
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A settings file that does not read is replaced by the defaults at exit: its bytes are kept beside it
// first, in "<name>.bad" (replacing an older copy), so a hand edit that went wrong is not lost.
void keep_unreadable(const std::filesystem::path& path, std::string_view bytes, std::string_view why) {
  std::filesystem::path bad = path;
  bad += ".bad";
  const auto kept = atomic::write_atomic(bad, bytes);
  log::warn("quorvel", path.filename().string() + " could not be read (" + std::string(why) + "); " +
                           (kept ? "kept as " + bad.filename().string() + ", the defaults are used"
                                 : "the defaults are used"));
}

void report_unpreserved(std::string_view message, std::FILE* err) {
  log::error("quorvel", "Couldn't preserve documents on exit: " + std::string(message));
  std::fprintf(err, "quorvel: couldn't preserve documents on exit: %.*s\n", int(message.size()), message.data());
}

}  // namespace

std::atomic<bool>& stop_signal() {
  static std::atomic<bool> flag{false};
  return flag;
}

SignalWatch::SignalWatch(std::function<void()> wake) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC) == 0) {
    // The handler only sets the flag and writes a byte; this thread wakes the window for the frame
    // that turns the flag into a close request. A zero byte ends it.
    thread_ = std::thread([fd = signal_pipe[0], wake = std::move(wake)] {
      log::set_thread_name("quorvel-signals");
      for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || byte == 0) return;
        if (wake) wake();
      }
    });
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &stop, nullptr);
}

SignalWatch::~SignalWatch() {
  if (!thread_.joinable()) return;
  const char end = 0;
  (void)!::write(signal_pipe[1], &end, 1);
  thread_.join();
}

void read_settings(ui::DesignApp& app, profile::Getenv getenv) {
  if (env(getenv, kNoPrefs) != nullptr) return;
  const auto dir = profile::config_dir(getenv);
  if (!dir) return;
  if (auto text = read_text(*dir / "ui.json")) {
    if (auto state = ui::UiState::from_preferences_json(*text)) {
      std::string status = std::move(app.ui_state.status);
      app.ui_state = std::move(*state);
      app.ui_state.status = std::move(status);
    } else {
      keep_unreadable(*dir / "ui.json", *text, state.error());
    }
  }
  if (auto text = read_text(*dir / "prefs.json")) {
    if (auto prefs = Prefs::deserialize(*text)) {
      app.session().prefs = std::move(*prefs);
    } else {
      keep_unreadable(*dir / "prefs.json", *text, prefs.error().text());
    }
  }
}

void write_settings(const ui::DesignApp& app, profile::Getenv getenv) {
  if (env(getenv, kNoPrefs) != nullptr) return;
  const auto dir = profile::config_dir(getenv);
  if (!dir) return;
  (void)profile::make_private_dirs(*dir);
  // Each file on its own, so one that can't be written keeps the other; the log says which was lost.
  const auto save = [&](std::string_view name, std::expected<std::string, std::string> text) {
    if (!text) {
      log::error("quorvel", "Couldn't save " + std::string(name) + ": " + text.error());
    } else if (auto r = atomic::write_file(*dir / name, *text); !r) {
      log::error("quorvel", "Couldn't save " + std::string(name) + ": " + r.error());
    }
  };
  // A language chosen since the last frame began is kept, though no frame has taken it in yet.
  if (app.startup.language_chosen) {
    ui::UiState state = app.ui_state;
    state.language = *app.startup.language_chosen;
    save("ui.json", state.to_json());
  } else {
    save("ui.json", app.ui_state.to_json());
  }
  auto prefs = app.session().prefs.serialize();
  save("prefs.json", prefs ? std::expected<std::string, std::string>(std::move(*prefs))
                           : std::unexpected(prefs.error().text()));
}

void preserve_documents(ui::DesignApp& app, std::FILE* err) {
  if (auto r = app.finish_confirmed_quit(); !r) {
    report_unpreserved(r.error(), err);
    return;
  }
  if (app.session().docs.empty()) return;
  if (app.session().recovery_dir) {
    if (auto r = app.run("file.recovery.save", json::Object()); !r) report_unpreserved(r.error(), err);
  } else if (app.has_unsaved()) {
    report_unpreserved("Recovery is unavailable; unsaved documents could not be preserved on exit", err);
  }
}

QuorvelApp::QuorvelApp(std::unique_ptr<ui::DesignApp> app, std::optional<gpu::Startup> startup, profile::Getenv getenv)
    : app_(std::move(app)), startup_(std::move(startup)), getenv_(getenv) {}

void QuorvelApp::set_interface_maker(InterfaceMaker make) {
  make_interface_ = std::move(make);
  app_->control_link.resets = static_cast<bool>(make_interface_);
}

void QuorvelApp::start_afresh(ui::Context& ctx) {
  ui::DesignApp& old = *app_;
  ui::control::ReplySender reply = std::move(*old.control_link.reset_reply);
  old.control_link.reset_reply.reset();
  std::optional<ui::control::RequestReceiver> requests = std::move(old.control_link.control_requests);
  old.control_link.control_requests.reset();
  std::optional<ui::control::ControlRequest> held = std::move(old.control_link.held_request);
  old.control_link.held_request.reset();
  // Nothing of the old interface is left to the new one: exports end unwritten, and the documents are
  // closed with their recovery entries, which the run's recovery folder (the same for every session
  // of the process) would otherwise hold for the next start to offer.
  old.exports.cancel_all();
  while (!old.session().docs.empty()) old.session().close_document(old.session().docs.size() - 1);
  app_.reset();
  // The process-wide colour settings as a start finds them; the new interface applies those of its
  // ui.json in its first frame, as a start does.
  (void)cms::set_active(cms::ColorSettings{});
  ctx.start_toolkit_afresh();
  app_ = make_interface_(ctx);
  app_->control_link.control_requests = std::move(requests);
  app_->control_link.held_request = std::move(held);
  app_->control_link.resets = true;
  (void)reply.send(ui::control::ok(json::Value()));
  ctx.request_repaint();
}

void QuorvelApp::raw_input_hook(ui::Context& ctx, ui::RawInput& input) {
  if (app_->control_link.reset_reply && make_interface_) start_afresh(ctx);
  app_->raw_input_hook(ctx, input);
}

void QuorvelApp::logic(ui::Context& ctx) {
  if (frames_ >= 2 && startup_) {
    gpu::Startup s = std::move(*startup_);
    startup_.reset();
    if (s.record.trying) {
      s.record.trying.reset();
      s.save();
    }
  }
  if (frames_ < UINT32_MAX) ++frames_;
  if (stop_signal().exchange(false)) stop(ctx);
  // Linux has no menu bar of its own to install (native_menu::available); QUORVEL_NO_NATIVE_MENU
  // keeps it off where there is one. The bar's clicks run before the interface's own frame logic.
  if (frames_ == 1 && menu_backend_ && env(getenv_, "QUORVEL_NO_NATIVE_MENU") == nullptr) {
    if (std::unique_ptr<native_menu::MenuBackend> backend = menu_backend_()) {
      native_menu::AppMenuHost host(*app_, ctx);
      native_menu_ = native_menu::NativeMenu::install(host, std::move(backend));
    }
  }
  if (native_menu_) {
    native_menu::AppMenuHost host(*app_, ctx);
    native_menu_->poll(host);
  }
  app_->logic(ctx);
}

void QuorvelApp::stop(ui::Context& ctx) {
  ui::DesignApp& app = *app_;
  if (app.quit_flow.quit) {
    app.quit_flow.quit_without_asking = true;
  } else if (app.session().recovery_dir && app.has_unsaved()) {
    if (auto r = app.run("file.recovery.save", json::Object()); !r) {
      log::error("quorvel", "Couldn't write recovery data on a stop signal: " + r.error());
    }
  }
  ctx.send_viewport_cmd(ui::viewport_cmd::Close{});
}

void QuorvelApp::ui(ui::Context& ctx, ui::Rect root) {
  app_->ui(ctx, root);
  // The second frame is the first that draws the interface (the first installs its fonts).
  if (frames_ == 2 && !first_drawn_) {
    first_drawn_ = true;
    log::debug("quorvel", "first frame drawn");
  }
}

void QuorvelApp::frame_ended(ui::Context& ctx, double ms) {
  (void)ctx;
  app_->frame_ended(ms);
}

bool QuorvelApp::between_frames(ui::Context& ctx) {
  // A stop signal is turned into a close request in a frame, and the first frames install the fonts
  // and draw the interface before anything is read from it.
  if (stop_signal().load() || !first_drawn_) return false;
  return app_->answer_between_frames(ctx);
}

bool QuorvelApp::idle(ui::Context& ctx) {
  // As between frames: nothing before the interface is drawn, nor once a stop is under way.
  if (stop_signal().load() || !first_drawn_) return false;
  return app_->idle(ctx);
}

bool QuorvelApp::picture_superseded(ui::Context&) {
  // The first frames are drawn whatever waits: the window shows the interface before it is driven.
  return first_drawn_ && app_->control_request_waiting();
}

void QuorvelApp::watch_signals(std::function<void()> wake) { signals_ = std::make_unique<SignalWatch>(std::move(wake)); }

void QuorvelApp::on_exit() {
  signals_.reset();
  if (startup_ && startup_->record.trying) {
    startup_->record.trying.reset();
    startup_->save();
  }
  preserve_documents(*app_, stderr);
  write_settings(*app_, getenv_);
}

namespace {

// The interface object as a start makes it: a new engine session on this run's recovery folder, with
// the documents of runs that ended recovered (the status line says how many, over `status`), the
// platform's services and the settings files read.
std::unique_ptr<ui::DesignApp> new_interface(ui::Context& frame, std::string status) {
  auto session = std::make_unique<Session>();
  // QUORVEL_TEXT_IN_PLACE=0 has every keystroke copy its story's text instead of writing it in place:
  // the window benches measure the one beside the other.
  if (const char* in_place = std::getenv("QUORVEL_TEXT_IN_PLACE"); in_place && std::string_view(in_place) == "0") {
    session->text_in_place = false;
  }
  session->recovery_dir = profile::recovery_dir([](const std::filesystem::path& root)
                                                    -> std::expected<std::filesystem::path, std::string> {
    auto dir = recovery::run_dir(root);
    if (!dir) return std::unexpected(dir.error().message());
    return *dir;
  });
  auto recovered = session->execute("file.recovery.open", json::Object());
  // The system's fonts are catalogued on a thread of their own while the window starts; the catalogue
  // is made once, so an interface made afresh finds it made or under way.
  fonts::FontDb::global().scan_in_background();
  Services services = platform_services();
  ui::Context* ctx = &frame;
  services.clipboard_text = [ctx] { return ctx->clipboard_text(); };
  auto app = std::make_unique<ui::DesignApp>(std::move(session), std::move(services));
  app->hooks.install_fonts = [](ui::Context& c, std::string_view language) {
    ui::theme::install_fonts(c, language);
  };
  app->hooks.fonts_ready = [](ui::Context& c, std::string_view language) { return ui::theme::fonts_ready(c, language); };
  // The status bar's preflight state counts the errors of the preflight the Preflight panel lists.
  // It runs on a thread of its own, so that an edit of a long document costs the frame nothing.
  ui::panels::set_preflight_check(
      [](const ui::panels::PreflightInput& in, double min_ppi) {
        std::vector<json::Value> problems;
        for (const cmd::preflight::Issue& issue : cmd::preflight::check(in.document, in.cache, in.fonts, min_ppi)) {
          problems.push_back(cmd::preflight::to_json(issue));
        }
        return problems;
      },
      true);
  // A person's exports run on worker threads, so the window keeps drawing while a book is written.
  app->exports.background = true;
  if (!app->services.pick_file) {
    // No file dialog on this system: files are chosen in the window and delivered as picked files.
    app->services.picked_files = std::make_shared<PickedFiles>();
    app->services.request_pick = [raw = app.get()](const ImportRequest& request) {
      const std::filesystem::path folder = ui::proposed_folder(*raw);
      ui::ask_in_window(*raw, request, folder.empty() ? std::string() : (folder / "").string());
    };
  }
  app->ui_state.status = std::move(status);
  if (recovered) {
    const json::Value* opened = recovered->find("opened");
    const json::Array* list = opened ? opened->if_array() : nullptr;
    if (list != nullptr && !list->empty()) {
      app->ui_state.status = "Recovered " + std::to_string(list->size()) + " unsaved document" +
                             (list->size() == 1 ? "" : "s") + " from the last session.";
    }
  }
  // The notice goes to the log too: the status line is gone once the window closes.
  if (!app->ui_state.status.empty()) log::info("quorvel", app->ui_state.status);
  read_settings(*app);
  return app;
}

}  // namespace

int run_main(std::span<const std::string_view> args, std::FILE* out, std::FILE* err) {
  // The arguments are read before the log is attached, so `--version` touches no log file.
  const char* env_port = std::getenv("QUORVEL_CONTROL_PORT");
  std::optional<std::string_view> env_text;
  if (env_port != nullptr && utf8::valid(env_port)) env_text = env_port;
  const CommandLine line = parse_command_line(args, env_text);
  if (line.version) {
    std::fprintf(out, "%.*s %.*s\n", int(kAppName.size()), kAppName.data(), int(kAppVersion.size()),
                 kAppVersion.data());
    return 0;
  }
  // The frames are drawn on this thread: it runs in short turns, and so do the threads it starts that
  // serve the frames (the background ones give them back), so that a busy machine delays a frame by
  // less than a whole turn of another program.
  (void)latency::prefer_short_turns();
  // The maker's updater is not started: it would be code run unchecked from beside the program.
  std::shared_ptr<logging::AppLogger> logger = logging::install();
  std::optional<std::uint16_t> port;
  if (line.control) port = control_port(line.control->source, line.control->text);
  const auto config = profile::config_dir();
  if (logger && config) {
    if (auto file = logger->attach_dir(*config / logging::kLogFolderName)) {
      log::info("quorvel", "Vantrel Design " + std::string(kAppVersion) + ", log file " + utf8::lossy(file->string()));
    } else {
      log::warn("quorvel", "no log file: " + file.error());
    }
  }
  ui::NativeOptions options;
  options.title = "Vantrel Design";
  options.inner_size = {1440.0f, 900.0f};
  options.min_inner_size = {900.0f, 560.0f};
  options.app_id = "quorvel";
  options.drag_and_drop = true;
  if (auto icon = decode_png(icon_png())) {
    options.icon = std::make_shared<const ui::ColorImage>(std::move(*icon));
  } else {
    log::warn("quorvel", "app icon: " + icon.error());
  }
  options.open_url = [](std::string_view url) {
    if (auto r = open_url(url); !r) log::warn("quorvel", "link not opened: " + r.error());
  };
  std::optional<std::filesystem::path> gpu_file;
  if (std::getenv(kNoPrefs) == nullptr && config) gpu_file = *config / gpu::kFileName;
  std::optional<gpu::Startup> startup = gpu::Startup::begin(gpu_file, kAppVersion);
  if (startup) startup->apply_environment();

  auto create = [&](ui::CreationContext& cc) -> std::unique_ptr<ui::App> {
    const ui::GpuInfo& g = cc.gpu;
    log::info("quorvel", "graphics: " + g.renderer + " on Gl (" + g.vendor + "; driver OpenGL " + g.version + ")");
    if (startup && startup->record.trying != gpu::Backend::Gl) {
      startup->chosen = gpu::Backend::Gl;
      startup->record.trying = gpu::Backend::Gl;
      startup->save();
    }
    // The interface fonts' baked atlas is kept in the cache folder, so that a start with the same
    // fonts, language and display scale does not bake it again.
    if (const auto cache = profile::cache_dir()) cc.ctx.fonts().keep_atlas_in(*cache / "interface-fonts.atlas");
    std::string status;
    if (startup && startup->fell_back_from) {
      const std::string from(gpu::display_name(*startup->fell_back_from));
      status = "Graphics: switched from " + from + " to " + std::string(gpu::display_name(startup->chosen)) +
               " \u2014 the last start with " + from + " never showed a frame (set " + gpu::kOverrideVariable +
               " to choose).";
    }
    auto app = new_interface(cc.ctx, std::move(status));
    if (port) start_control(*app, *port, cc.ctx);
    if (line.sample) (void)app->run("file.newSample", json::Object());
    // The files named on the command line are open, or their failures told on standard error, before
    // the first frame.
    const ui::JobsInHand in_hand(app->exports);
    for (const std::string& path : line.paths) {
      json::Object params;
      params.insert_or_assign("path", path);
      if (auto r = app->open_file("file.open", std::move(params)); !r) {
        // In the log as well: standard error is often gone by the time someone asks what happened.
        const std::string shown = utf8::lossy(path);
        log::warn("quorvel", shown + ": " + r.error());
        std::fprintf(err, "quorvel: %s: %s\n", shown.c_str(), r.error().c_str());
      }
    }
    auto quorvel = std::make_unique<QuorvelApp>(std::move(app), std::move(startup));
    // Only a client of the control channel asks for the interface afresh.
    if (port) quorvel->set_interface_maker([](ui::Context& c) { return new_interface(c, {}); });
    quorvel->watch_signals([handle = cc.ctx.repaint_handle()] { handle.request_repaint(); });
    return quorvel;
  };
  auto result = ui::run_native(std::move(options), create);
  if (!result) {
    std::fprintf(err, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace qv::app
