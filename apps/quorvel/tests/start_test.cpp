#include "quorvel/start.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <mutex>

#include "base/log.hpp"
#include "engine/session.hpp"
#include "quorvel/icon.hpp"
#include "shell_test_support.hpp"
#include "ui/dialogs/record.hpp"
#include "ui/testing/harness.hpp"

namespace qv::app {
namespace start_test {

namespace fs = std::filesystem;

using shell_test::fake_env;
using shell_test::fake_getenv;

struct Folder {
  fs::path path = fs::temp_directory_path() / ("qv_start_test_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

std::string text_of(std::FILE* f) {
  std::string s;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
  return s;
}

// The exit's document step, with and without this run's recovery folder.
TEST(Exit, PreservesDocumentsInTheRecoveryFolderOrSaysItCannot) {
  struct Case {
    std::string name;
    bool recovery;
    bool dirty;
    bool reported;
  };
  const Case cases[] = {
      {"recovery folder", true, true, false},
      {"no recovery folder, nothing unsaved", false, false, false},
      {"no recovery folder, unsaved", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    auto session = std::make_unique<Session>();
    if (c.recovery) {
      session->recovery_dir = folder.path / "run";
      fs::create_directories(*session->recovery_dir);
    }
    ASSERT_TRUE(session->execute("file.new", json::Object()).has_value());
    if (c.dirty) {
      json::Object args;
      args.insert_or_assign("rect", json::Array{0.0, 0.0, 10.0, 10.0});
      ASSERT_TRUE(session->execute("frame.create", std::move(args)).has_value());
    }
    ui::DesignApp app(std::move(session), {});
    shell_test::CapturedLog log;
    std::FILE* err = std::tmpfile();
    preserve_documents(app, err);
    const std::string said = text_of(err);
    std::fclose(err);
    if (c.reported) {
      EXPECT_EQ(said,
                "quorvel: couldn't preserve documents on exit: Recovery is unavailable; unsaved documents could not "
                "be preserved on exit\n");
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_TRUE(log.lines()[0].starts_with("ERROR quorvel: Couldn't preserve documents on exit: ")) << log.lines()[0];
    } else {
      EXPECT_EQ(said, "");
      EXPECT_TRUE(log.lines().empty());
    }
    if (c.recovery) {
      EXPECT_FALSE(fs::is_empty(*app.session().recovery_dir));
    }
  }
}

// A stop signal with a document unsaved: its recovery entry is written in the signal's frame, before
// the question about it is asked (a service manager's kill at the end of its grace period loses
// nothing); a second signal while the question is open lets the window close without answering, the
// entry kept, as app.quit does.
TEST(StopSignal, WritesRecoveryEntriesAtOnceAndASecondSignalQuits) {
  Folder folder;
  auto session = std::make_unique<Session>();
  session->recovery_dir = folder.path / "run";
  fs::create_directories(*session->recovery_dir);
  ASSERT_TRUE(session->execute("file.new", json::Object()).has_value());
  json::Object args;
  args.insert_or_assign("rect", json::Array{0.0, 0.0, 10.0, 10.0});
  ASSERT_TRUE(session->execute("frame.create", std::move(args)).has_value());
  QuorvelApp app(std::make_unique<ui::DesignApp>(std::move(session), Services{}), std::nullopt);
  ui::DesignApp& design = app.app();
  ui::testing::Harness h;
  // One frame as the window runs it: a Close command comes back as a close request in the next frame,
  // which closes the window unless that frame cancels it.
  bool close_next = false, closed = false;
  const auto frame = [&] {
    const bool asked = close_next;
    if (close_next) h.close_request();
    close_next = false;
    bool cancelled = false;
    for (const ui::ViewportCommand& c : h.frame(app).viewport_commands) {
      if (std::holds_alternative<ui::viewport_cmd::Close>(c)) close_next = true;
      if (std::holds_alternative<ui::viewport_cmd::CancelClose>(c)) cancelled = true;
    }
    if (asked && !cancelled) closed = true;
  };
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(design.session().docs[0].recovery_saves.empty());
  ASSERT_TRUE(fs::is_empty(*design.session().recovery_dir));

  stop_signal().store(true);
  frame();
  EXPECT_FALSE(design.session().docs[0].recovery_saves.empty());
  EXPECT_FALSE(fs::is_empty(*design.session().recovery_dir));
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_FALSE(closed);
  ASSERT_TRUE(design.ui_state.dialog.has_value());
  EXPECT_EQ(design.ui_state.dialog->id, "closeDocument");

  stop_signal().store(true);
  for (int i = 0; i < 3 && !closed; ++i) frame();
  EXPECT_TRUE(closed);
  EXPECT_EQ(design.session().docs.size(), 1u);  // kept for the recovery folder
  EXPECT_FALSE(fs::is_empty(*design.session().recovery_dir));
  EXPECT_FALSE(stop_signal().load());
}

// "ui.reset" between two frames: the interface and its session made anew by the maker, the old one's
// documents gone with their recovery entries, its open dialog and the toolkit's memory with it, and the
// channel answered, then carried over, so that the next request reaches the new interface. Without a
// maker the request is refused and nothing changes.
TEST(StartAfresh, ResetMakesANewInterfaceThatKeepsTheChannel) {
  Folder folder;
  const fs::path run = folder.path / "run";
  fs::create_directories(run);
  const auto made_session = [&] {
    auto session = std::make_unique<Session>();
    session->recovery_dir = run;
    return session;
  };
  auto session = made_session();
  ASSERT_TRUE(session->execute("file.new", json::Object()).has_value());
  json::Object frame;
  frame.insert_or_assign("rect", json::Array{0.0, 0.0, 10.0, 10.0});
  ASSERT_TRUE(session->execute("frame.create", std::move(frame)).has_value());
  QuorvelApp app(std::make_unique<ui::DesignApp>(std::move(session), Services{}), std::nullopt);
  auto [requests, receiver] = ui::control::request_channel();
  app.app().control_link.control_requests = std::move(receiver);
  ui::testing::Harness h;
  const auto ask = [&, &requests = requests](std::string method) {
    auto [request, reply] = ui::control::ControlRequest::make(std::move(method), json::Value(json::Object()));
    EXPECT_TRUE(requests.send(std::move(request)));
    std::optional<json::Value> answer;
    for (int i = 0; i < 5 && !answer; ++i) {
      h.frame(app);
      answer = reply.wait_until(std::chrono::steady_clock::now());
    }
    return answer ? *json::to_compact(*answer) : std::string("(no answer)");
  };

  EXPECT_EQ(ask("ui.reset"), R"({"error":"this program cannot start its interface afresh","ok":false})");
  EXPECT_EQ(app.app().session().docs.size(), 1u);

  int made = 0;
  app.set_interface_maker([&](ui::Context&) {
    ++made;
    return std::make_unique<ui::DesignApp>(made_session(), Services{});
  });
  ASSERT_TRUE(app.app().run("file.recovery.save", json::Object()).has_value());
  ASSERT_FALSE(fs::is_empty(run));
  app.app().ui_state.dialog = ui::Dialog::new_("goToPage", json::Value());
  h.ctx().memory().insert_temp(ui::Id::from_name("left over"), 1);
  const ui::DesignApp* before = &app.app();
  EXPECT_EQ(ask("ui.reset"), R"({"ok":true,"result":null})");
  EXPECT_EQ(made, 1);
  EXPECT_NE(&app.app(), before);
  EXPECT_TRUE(app.app().session().docs.empty());
  EXPECT_FALSE(app.app().ui_state.dialog.has_value());
  EXPECT_FALSE(h.ctx().memory().get_temp<int>(ui::Id::from_name("left over")).has_value());
  // The old document's entry is gone: a start after this one recovers nothing of it.
  for (const fs::directory_entry& e : fs::directory_iterator(run)) ADD_FAILURE() << "left: " << e.path();
  EXPECT_NE(ask("ui.inspect").find(R"("documents":[])"), std::string::npos);
}

// ui.json and prefs.json: read at the start unless QUORVEL_NO_PREFS is set, the status notice kept;
// written back whole at exit, atomically; bad files are ignored.
TEST(SettingsFiles, ReadAndWrittenUnlessSwitchedOff) {
  Folder folder;
  const fs::path cfg = folder.path / "cfg";
  fake_env = {{"QUORVEL_CONFIG_DIR", cfg.string()}};
  {
    ui::DesignApp app(std::make_unique<Session>(), {});
    app.ui_state.status = "Recovered 2 unsaved documents from the last session.";
    read_settings(app, &fake_getenv);  // no folder yet: defaults
    EXPECT_EQ(app.ui_state.brightness, ui::Brightness::MediumDark);
    app.ui_state.brightness = ui::Brightness::Light;
    app.session().prefs.recovery_minutes = 2;
    app.startup.language_chosen = "ja";  // chosen, and the program quits before a frame takes it in
    write_settings(app, &fake_getenv);
  }
  EXPECT_EQ(shell_test::slurp(cfg / "ui.json").back(), '}');
  ASSERT_TRUE(fs::exists(cfg / "prefs.json"));
  for (const auto& entry : fs::directory_iterator(cfg)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".quorvel-save-")) << entry.path();
  }
  {
    ui::DesignApp app(std::make_unique<Session>(), {});
    app.ui_state.status = "notice";
    read_settings(app, &fake_getenv);
    EXPECT_EQ(app.ui_state.brightness, ui::Brightness::Light);
    EXPECT_EQ(app.session().prefs.recovery_minutes, 2.0);
    EXPECT_EQ(app.ui_state.language, "ja");
    EXPECT_EQ(app.ui_state.status, "notice");
  }
  {
    fake_env["QUORVEL_NO_PREFS"] = "";
    ui::DesignApp app(std::make_unique<Session>(), {});
    read_settings(app, &fake_getenv);
    EXPECT_EQ(app.ui_state.brightness, ui::Brightness::MediumDark);
    fs::remove(cfg / "ui.json");
    write_settings(app, &fake_getenv);
    EXPECT_FALSE(fs::exists(cfg / "ui.json"));
    fake_env.erase("QUORVEL_NO_PREFS");
  }
  {
    // Files that do not read: the defaults, and each file's bytes kept beside it (an older copy
    // replaced) before the exit writes the defaults over it.
    std::ofstream(cfg / "ui.json.bad") << "older";
    const std::string bad_ui = R"({"brightness": "Neon", "rulers": false})";
    const std::string bad_prefs = "{\"recoveryMinutes\": 1,\n \"recoveryMinutes\": 2}";
    std::ofstream(cfg / "ui.json") << bad_ui;
    std::ofstream(cfg / "prefs.json") << bad_prefs;
    ui::DesignApp app(std::make_unique<Session>(), {});
    read_settings(app, &fake_getenv);
    EXPECT_EQ(app.ui_state.brightness, ui::Brightness::MediumDark);
    EXPECT_TRUE(app.ui_state.rulers);
    EXPECT_EQ(app.session().prefs.recovery_minutes, Prefs{}.recovery_minutes);
    EXPECT_EQ(shell_test::slurp(cfg / "ui.json.bad"), bad_ui);
    EXPECT_EQ(shell_test::slurp(cfg / "prefs.json.bad"), bad_prefs);
    write_settings(app, &fake_getenv);
    EXPECT_EQ(shell_test::slurp(cfg / "ui.json"), app.ui_state.to_json().value());
    EXPECT_EQ(shell_test::slurp(cfg / "prefs.json"), Prefs().serialize().value());
    EXPECT_EQ(shell_test::slurp(cfg / "ui.json.bad"), bad_ui);
  }
  {
    // A missing file is no bad file.
    fs::remove(cfg / "ui.json");
    fs::remove(cfg / "ui.json.bad");
    ui::DesignApp app(std::make_unique<Session>(), {});
    read_settings(app, &fake_getenv);
    EXPECT_FALSE(fs::exists(cfg / "ui.json.bad"));
  }
  fake_env = {};
}

// A settings file that can't be written is logged as lost, and the other one is still written.
TEST(SettingsFiles, AFileThatCannotBeWrittenIsLoggedAndTheOtherWritten) {
  struct Lines : log::Sink {
    std::mutex mutex;
    std::vector<std::string> errors;
    void write(const log::Record& record, std::string_view) override {
      const std::lock_guard lock(mutex);
      if (record.level == log::Level::Error) errors.emplace_back(record.message);
    }
  };
  Folder folder;
  const fs::path cfg = folder.path / "cfg";
  fs::create_directories(cfg / "ui.json");  // a folder where the file should go
  fake_env = {{"QUORVEL_CONFIG_DIR", cfg.string()}};
  auto lines = std::make_shared<Lines>();
  auto previous = log::set_sink(lines);
  {
    ui::DesignApp app(std::make_unique<Session>(), {});
    app.session().prefs.recovery_minutes = 3;
    write_settings(app, &fake_getenv);
  }
  log::set_sink(previous);
  fake_env = {};
  ASSERT_EQ(lines->errors.size(), 1u);
  EXPECT_TRUE(lines->errors[0].starts_with("Couldn't save ui.json: ")) << lines->errors[0];
  EXPECT_TRUE(fs::is_directory(cfg / "ui.json"));
  auto prefs = Prefs::deserialize(shell_test::slurp(cfg / "prefs.json"));
  ASSERT_TRUE(prefs.has_value());
  EXPECT_EQ(prefs->recovery_minutes, 3.0);
}

TEST(Icon, TheCompiledInPngDecodesAndDamageIsAMessage) {
  auto icon = decode_png(icon_png());
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(icon->width, 128u);
  EXPECT_EQ(icon->height, 128u);
  EXPECT_EQ(icon->pixels.front().a, 0);  // a transparent corner, straight alpha
  EXPECT_EQ(icon->pixels[64 * 128 + 20], (ui::Color32{0x2d, 0x6c, 0xdf, 255}));
  std::vector<std::uint8_t> cut(icon_png().begin(), icon_png().begin() + 100);
  EXPECT_FALSE(decode_png(cut).has_value());
  EXPECT_FALSE(decode_png({}).has_value());
}

}  // namespace start_test
}  // namespace qv::app
