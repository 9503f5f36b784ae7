#include "ui/app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "color/cms.hpp"
#include "engine/session.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "ui/canvas/view.hpp"
#include "ui/choose.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace app_test {

namespace fs = std::filesystem;

json::Value obj(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return o;
}

using Host = testing::DesignHost;

// The window as the adapter runs it: a Close command brings a close request in the next frame, and a
// close request the frame does not cancel closes the window.
struct Window {
  DesignApp& app;
  testing::Harness h;
  Host host{app};
  bool closed = false;
  bool close_next = false;

  explicit Window(DesignApp& a) : app(a) {}
  void close_button() { close_next = true; }
  void frame() {
    const bool asked = close_next;
    if (close_next) h.close_request();
    close_next = false;
    const FullOutput& out = h.frame(host);
    bool cancelled = false;
    for (const ViewportCommand& c : out.viewport_commands) {
      if (std::holds_alternative<viewport_cmd::Close>(c)) close_next = true;
      if (std::holds_alternative<viewport_cmd::CancelClose>(c)) cancelled = true;
    }
    if (asked && !cancelled) closed = true;
  }
  void frames(int n) {
    for (int i = 0; i < n && !closed; ++i) frame();
  }
};

// A real session with `n` documents, each changed when `dirty`.
struct Docs {
  Session session;
  fs::path dir;
  explicit Docs(std::size_t n, bool dirty = true) {
    dir = fs::temp_directory_path() / ("qv_app_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(session.execute("file.new", json::Object()).has_value());
      if (dirty) edit();
    }
  }
  ~Docs() { fs::remove_all(dir); }
  void edit() {
    auto r = session.execute("frame.create", obj({{"rect", json::Array{0.0, 0.0, 50.0, 50.0}}}));
    EXPECT_TRUE(r.has_value()) << r.error().message();
  }
  Services services() {
    Services s;
    s.save_file = [this](std::string_view) -> std::optional<fs::path> {
      if (!save_as) return std::nullopt;
      return dir / (std::to_string(++saves) + ".quorvel");
    };
    return s;
  }
  bool save_as = true;
  int saves = 0;
};

std::string dialog_id(const DesignApp& app) { return app.ui_state.dialog ? app.ui_state.dialog->id : ""; }

// Services whose writes go to the file system, failing where the folder cannot be written.
Services writing_to_disk() {
  Services services;
  services.write = [](const fs::path& path, std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(std::string("No such file or directory"));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return {};
  };
  return services;
}

// Answers the open close-document question as its buttons do.
void answer(DesignApp& app, std::string_view how) {
  ASSERT_EQ(dialog_id(app), "closeDocument");
  if (how == "cancel") {
    app.ui_state.dialog.reset();
    return;
  }
  const json::Value* uid = app.ui_state.dialog->field("uid");
  ASSERT_TRUE(uid && uid->as_u64());
  auto r = app.confirm_quit_document(*uid->as_u64(), how == "discard");
  if (r) app.ui_state.dialog.reset();
}

TEST(Quit, WithNothingUnsavedTheWindowClosesInTheSameFrame) {
  Docs docs(2, false);
  DesignApp app(docs.session, docs.services());
  Window w(app);
  w.frames(2);
  w.close_button();
  w.frame();
  EXPECT_TRUE(w.closed);
  EXPECT_FALSE(app.quit_flow.quit.has_value());
}

// The quit over unsaved documents as the user walks through it.
TEST(Quit, AsksAboutEachUnsavedDocumentInTabOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> answers;  // per question: save, discard, cancel
    bool save_as = true;
    bool closed;
    std::size_t docs_left;
  };
  const Case cases[] = {
      {"all discarded", {"discard", "discard", "discard"}, true, true, 0},
      {"saved and discarded", {"save", "discard", "save"}, true, true, 0},
      {"second cancelled", {"discard", "cancel"}, true, false, 3},
      {"save-as cancelled", {"save"}, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(3);
    docs.save_as = c.save_as;
    docs.session.set_active(1);
    const std::uint64_t active_uid = docs.session.docs[1].uid;
    std::vector<std::uint64_t> uids;
    for (const DocState& d : docs.session.docs) uids.push_back(d.uid);
    DesignApp app(docs.session, docs.services());
    Window w(app);
    w.frames(2);
    w.close_button();
    std::vector<std::uint64_t> asked;
    for (const std::string& a : c.answers) {
      w.frames(3);
      ASSERT_FALSE(w.closed);
      ASSERT_EQ(dialog_id(app), "closeDocument");
      EXPECT_TRUE(app.ui_state.dialog->b("quitting"));
      asked.push_back(*app.ui_state.dialog->field("uid")->as_u64());
      // The question's document is the active one; a second close request keeps the question.
      EXPECT_EQ(docs.session.active_doc()->uid, asked.back());
      w.close_button();
      w.frame();
      ASSERT_FALSE(w.closed);
      EXPECT_EQ(dialog_id(app), "closeDocument");
      answer(app, a);
    }
    w.frames(4);
    EXPECT_EQ(w.closed, c.closed);
    EXPECT_EQ(docs.session.docs.size(), c.docs_left);
    EXPECT_EQ(asked, std::vector<std::uint64_t>(uids.begin(), uids.begin() + asked.size()));
    if (!c.closed) {
      EXPECT_FALSE(app.quit_flow.quit.has_value());
      EXPECT_EQ(docs.session.active_doc()->uid, active_uid);  // the document active before the quit
      EXPECT_FALSE(app.ui_state.dialog.has_value());
    }
  }
}

TEST(Quit, AChangeAfterDontSaveAsksAgainAndStaleAnswersFail) {
  Docs docs(2);
  DesignApp app(docs.session, docs.services());
  Window w(app);
  w.frames(2);
  w.close_button();
  w.frames(2);
  const std::uint64_t first = docs.session.docs[0].uid;
  answer(app, "discard");
  docs.session.set_active(0);
  docs.edit();  // changed after its answer
  w.frames(2);
  EXPECT_EQ(*app.ui_state.dialog->field("uid")->as_u64(), first);
  answer(app, "discard");
  w.frames(2);
  answer(app, "discard");
  w.frames(3);
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(app.confirm_quit_document(first, true).error(), "Quit confirmation is no longer active");
}

TEST(Quit, AnotherDialogOrAQuitWithoutAskingEndsIt) {
  {
    Docs docs(1);
    DesignApp app(docs.session, docs.services());
    Window w(app);
    w.frames(2);
    w.close_button();
    w.frames(2);
    app.ui_state.dialog = Dialog::new_("alert");  // replaces the question
    w.frames(2);
    EXPECT_FALSE(app.quit_flow.quit.has_value());
    EXPECT_FALSE(w.closed);
  }
  {
    Docs docs(2);
    DesignApp app(docs.session, docs.services());
    Window w(app);
    w.frames(2);
    app.quit_flow.quit_without_asking = true;
    w.close_button();
    w.frame();
    EXPECT_TRUE(w.closed);
    EXPECT_EQ(docs.session.docs.size(), 2u);  // kept for the recovery store at exit
  }
  {
    // "app.quit" from a menu is the close button.
    Docs docs(1, false);
    DesignApp app(docs.session, docs.services());
    Window w(app);
    w.frames(2);
    ASSERT_TRUE(app.run("app.quit", json::Object()).has_value());
    w.frames(3);
    EXPECT_TRUE(w.closed);
  }
}

// Every document answered, but closing one fails: the status line says why, the quit ends and the window
// stays; a save that fails ends the quit too, its error in the status line.
TEST(Quit, AFailedCloseOrSaveEndsTheQuitAndKeepsTheWindow) {
  testing::CommandRecorder commands({"file.activate", "file.close", "file.save"});
  Session& s = commands.session();
  for (int i = 0; i < 2; ++i) {
    DocState d(Document{}, fs::path("/tmp/qv-app-test-" + std::to_string(i) + ".quorvel"));
    d.document = std::make_shared<const Document>(Document{});  // differs from the saved one
    s.add_document(std::move(d));
  }
  s.set_active(1);
  commands.answer("file.close", std::unexpected(EngineError::doc("the disk is full")));
  commands.answer("file.save", std::unexpected(EngineError::doc("read-only file system")));
  DesignApp app(s, {});
  Window w(app);
  w.frames(2);
  w.close_button();
  w.frames(2);
  // Saving the first fails: the quit is over, the question closes and the status line says why.
  ASSERT_EQ(dialog_id(app), "closeDocument");
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_EQ(dialog_id(app), "");
  EXPECT_EQ(app.ui_state.status, "read-only file system");
  EXPECT_FALSE(app.quit_flow.quit.has_value());
  EXPECT_EQ(s.active, std::optional<std::size_t>(1));  // the document active before the quit
  // Both discarded, then the close fails.
  w.close_button();
  w.frames(2);
  answer(app, "discard");
  w.frames(2);
  answer(app, "discard");
  w.frames(4);
  EXPECT_FALSE(w.closed);
  EXPECT_FALSE(app.quit_flow.quit.has_value());
  EXPECT_EQ(app.ui_state.status, "the disk is full");
  EXPECT_EQ(s.docs.size(), 2u);
}

// Without a chooser an export asks in the window's path field, proposing the title in the working
// folder, and runs again with the path confirmed there: an existing file is replaced only once the
// question is answered with a second Enter, and a write that fails keeps the field open with the
// writer's message for another path.
TEST(PathField, AnExportWithoutAChooserWritesThroughTheField) {
  Docs docs(1);
  Services services = writing_to_disk();
  DesignApp app(docs.session, services);
  Window w(app);
  w.frames(2);
  const fs::path file = docs.dir / "out.idml";
  const auto ask = [&] {
    ASSERT_EQ(app.run("app.exportIdml", json::Object()), json::Value());
    ASSERT_TRUE(app.file_picking.path_picker && app.file_picking.path_picker_action);
    EXPECT_EQ(app.file_picking.path_picker_action->command, "app.exportIdml");
    EXPECT_TRUE(app.file_picking.path_picker_action->save);
  };
  ask();
  EXPECT_EQ(app.file_picking.path_picker_text, (fs::current_path() / (docs.session.docs[0].title() + ".idml")).string());
  app.file_picking.path_picker_text = file.string();
  w.frame();
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.file_picking.path_picker) << app.file_picking.path_picker_error;
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(app.file_picking.path_picker_folder, docs.dir);

  // Again to the same file, which is now there: the first Enter asks.
  fs::resize_file(file, 3);
  ask();
  EXPECT_EQ(app.file_picking.path_picker_text, (docs.dir / (docs.session.docs[0].title() + ".idml")).string())
      << "the folder confirmed last";
  app.file_picking.path_picker_text = file.string();
  w.frame();
  w.h.key(Key::Enter);
  w.frame();
  ASSERT_TRUE(app.file_picking.path_picker);
  EXPECT_TRUE(app.file_picking.path_picker_replace);
  EXPECT_EQ(app.file_picking.path_picker_error, "\u201cout.idml\u201d already exists. Replace it?");
  EXPECT_EQ(fs::file_size(file), 3u);
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.file_picking.path_picker);
  EXPECT_GT(fs::file_size(file), 3u);

  // A folder that is not there: the writer's message, the field open with the path tried.
  ask();
  app.file_picking.path_picker_text = (docs.dir / "none" / "x.idml").string();
  w.frame();
  w.h.key(Key::Enter);
  w.frame();
  ASSERT_TRUE(app.file_picking.path_picker);
  EXPECT_EQ(app.file_picking.path_picker_error, "No such file or directory");
  EXPECT_EQ(app.file_picking.path_picker_text, (docs.dir / "none" / "x.idml").string());
  ASSERT_TRUE(app.file_picking.path_picker_action);
  w.h.key(Key::Escape);
  w.frame();
  EXPECT_FALSE(app.file_picking.path_picker || app.file_picking.path_picker_action);
}

// Whenever the field takes the keyboard (asking afresh, or again after a path that failed) its text is
// selected and what the person types replaces it. The field is the same widget from one asking to the
// next, and the toolkit gave a field it had seen before its old caret back with nothing selected, so
// a path typed at the second asking went into the middle of the one proposed.
TEST(PathField, TypingReplacesTheProposedPathEveryTimeTheFieldAsks) {
  Docs docs(1);
  Services services = writing_to_disk();
  DesignApp app(docs.session, services);
  Window w(app);
  w.frames(2);
  const auto typed_over = [&](const std::string& path, std::string_view when) {
    w.frames(3);  // the field takes the keyboard a frame after it is asked to
    w.h.type(path);
    w.frame();
    ASSERT_TRUE(app.file_picking.path_picker) << when;
    EXPECT_EQ(app.file_picking.path_picker_text, path) << when;
  };
  ASSERT_EQ(app.run("app.exportIdml", json::Object()), json::Value());
  typed_over((docs.dir / "none" / "x.idml").string(), "the first asking");
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_EQ(app.file_picking.path_picker_error, "No such file or directory");
  typed_over((docs.dir / "first.idml").string(), "after a path that failed");
  w.h.key(Key::Escape);
  w.frame();
  ASSERT_FALSE(app.file_picking.path_picker);

  ASSERT_EQ(app.run("app.exportIdml", json::Object()), json::Value());
  const fs::path file = docs.dir / "second.idml";
  typed_over(file.string(), "the next asking");
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.file_picking.path_picker) << app.file_picking.path_picker_error;
  EXPECT_TRUE(fs::exists(file));
}

// A refusal in the status line goes once the command refused succeeds: Save As into a folder that is
// not there, then into one that is, leaves the line empty rather than showing the refusal over the
// saved document. Another command's success, or another command's message standing since, is left.
TEST(StatusLine, ACommandThatSucceedsTakesAwayItsOwnRefusal) {
  Docs docs(1);
  Services services = docs.services();
  DesignApp app(docs.session, services);
  const auto save_as = [&](const fs::path& path) {
    return app.run("file.saveAs", obj({{"path", json::Value(path.string())}}));
  };
  ASSERT_FALSE(save_as(docs.dir / "none" / "a.quorvel"));
  const std::string refused = app.ui_state.status;
  ASSERT_NE(refused, "");
  ASSERT_TRUE(app.run("selection.set", obj({{"ids", json::Array{}}})));
  EXPECT_EQ(app.ui_state.status, refused) << "another command's success";
  ASSERT_TRUE(save_as(docs.dir / "a.quorvel"));
  EXPECT_EQ(app.ui_state.status, "") << "the saved document's status line";
  EXPECT_TRUE(fs::exists(docs.dir / "a.quorvel"));

  // The refusal no longer stands: a message put there since stays over the next save.
  ASSERT_FALSE(save_as(docs.dir / "none" / "b.quorvel"));
  app.ui_state.status = "a.quorvel: a font is missing";
  ASSERT_TRUE(save_as(docs.dir / "b.quorvel"));
  EXPECT_EQ(app.ui_state.status, "a.quorvel: a font is missing");
}

// The path field proposes next the folder of the last path whose action succeeded: an export or a
// package into a folder that cannot be written, and a document that is no document, run on a worker
// and fail there, after the field has closed, and a file read to be placed can fail on what it holds
// on the next frame; their folders are not proposed, and a write or a place that succeeds makes its
// folder the one proposed.
TEST(PathField, AFolderIsRememberedOnlyOnceItsActionEndedWell) {
  Docs docs(1);
  Services services = writing_to_disk();
  // A file to place is read in the field and lands on a later frame.
  services.read = [](const fs::path& path) -> std::expected<std::vector<std::uint8_t>, std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string("No such file or directory"));
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  services.picked_files = std::make_shared<PickedFiles>();
  DesignApp app(docs.session, services);
  app.services.request_pick = [&](const ImportRequest& r) { ask_in_window(app, r, ""); };
  app.exports.background = true;
  Window w(app);
  w.frames(2);
  fs::create_directories(docs.dir / "written");
  fs::create_directories(docs.dir / "notes");
  fs::create_directories(docs.dir / "pictures");
  std::ofstream(docs.dir / "afile") << "not a folder";
  std::ofstream(docs.dir / "notes" / "letter.quorvel") << "not a document";
  std::ofstream(docs.dir / "pictures" / "broken.png") << "not a picture";
  std::ofstream(docs.dir / "pictures" / "words.txt") << "A few words.";
  struct Case {
    const char* what;
    const char* command;
    fs::path path;
    fs::path remembered;  // the folder proposed after it
  };
  const fs::path none = app.file_picking.path_picker_folder;
  const Case cases[] = {
      {"an export into a folder not there", "app.exportIdml", docs.dir / "missing" / "x.idml", none},
      {"a package inside a file", "app.packageDialog", docs.dir / "afile" / "package", none},
      {"a file that is no document", "app.openDialog", docs.dir / "notes" / "letter.quorvel", none},
      {"an export written", "app.exportIdml", docs.dir / "written" / "x.idml", docs.dir / "written"},
      {"then another that fails", "app.exportIdml", docs.dir / "missing" / "y.idml", docs.dir / "written"},
      {"a picture placed that is none", "app.placeDialog", docs.dir / "pictures" / "broken.png", docs.dir / "written"},
      {"a text placed", "app.placeDialog", docs.dir / "pictures" / "words.txt", docs.dir / "pictures"},
  };
  for (const Case& c : cases) {
    app.ui_state.dialog.reset();
    (void)app.run(c.command, json::Object());
    ASSERT_TRUE(app.file_picking.path_picker) << c.what;
    app.file_picking.path_picker_text = c.path.string();
    w.frame();
    w.h.key(Key::Enter);
    w.frame();
    EXPECT_FALSE(app.file_picking.path_picker) << c.what << ": " << app.file_picking.path_picker_error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.exports.running() && std::chrono::steady_clock::now() < until) {
      w.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app.exports.running()) << c.what;
    w.frame();  // a file read in the field lands
    EXPECT_EQ(app.file_picking.path_picker_folder, c.remembered) << c.what;
  }
  EXPECT_TRUE(fs::exists(docs.dir / "written" / "x.idml"));
}

// Without a save dialog, "Save" of a document that has no file asks for a path in the in-app picker,
// with the question of a quit waiting behind it: a path that cannot be written shows its error in the
// picker and in the question and keeps both; a good one saves and the quit goes on; Escape in the
// picker ends the quit as a cancelled save dialog does.
TEST(Quit, ANeverSavedDocumentIsSavedThroughThePathPicker) {
  Docs docs(2);
  DesignApp app(docs.session, {});
  Window w(app);
  w.frames(2);
  // "Save" from a menu: the picker proposes the title in the working folder.
  ASSERT_TRUE(app.run("app.save", json::Object()).has_value());
  ASSERT_TRUE(app.file_picking.path_picker.has_value());
  EXPECT_EQ(app.file_picking.path_picker->kind, "save");
  EXPECT_TRUE(app.file_picking.path_picker_text.ends_with(docs.session.docs[1].title() + ".quorvel"))
      << app.file_picking.path_picker_text;
  app.file_picking.path_picker_text = (docs.dir / "menu.quorvel").string();
  w.frame();  // the picker shows
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.file_picking.path_picker.has_value());
  EXPECT_FALSE(docs.session.docs[1].dirty());
  EXPECT_TRUE(fs::exists(docs.dir / "menu.quorvel"));
  docs.session.set_active(1);
  docs.edit();

  w.close_button();
  w.frames(2);
  ASSERT_EQ(dialog_id(app), "closeDocument");
  const std::uint64_t first = docs.session.docs[0].uid;
  w.h.key(Key::Enter);  // Save
  w.frame();
  ASSERT_TRUE(app.file_picking.path_picker.has_value());
  EXPECT_EQ(dialog_id(app), "closeDocument");
  app.file_picking.path_picker_text = (docs.dir / "no such folder" / "x.quorvel").string();
  w.h.key(Key::Enter);
  w.frames(2);
  ASSERT_TRUE(app.file_picking.path_picker.has_value());
  EXPECT_FALSE(app.file_picking.path_picker_error.empty());
  ASSERT_EQ(dialog_id(app), "closeDocument");
  const json::Value* error = app.ui_state.dialog->field("status");
  ASSERT_TRUE(error != nullptr && error->as_string() && !error->as_string()->empty());
  EXPECT_TRUE(app.quit_flow.quit.has_value());
  EXPECT_TRUE(docs.session.docs[0].dirty());
  // Typed as a person types it: the field holds the path tried last.
  Modifiers ctrl;
  ctrl.ctrl = true;
  w.h.key(Key::A, ctrl).type((docs.dir / "quit.quorvel").string());
  w.frame();
  w.h.key(Key::Enter);
  w.frames(3);
  EXPECT_FALSE(app.file_picking.path_picker.has_value()) << app.file_picking.path_picker_error;
  EXPECT_FALSE(docs.session.docs[0].dirty());
  EXPECT_TRUE(fs::exists(docs.dir / "quit.quorvel"));
  // The next question: the second document, saved before to its own file.
  ASSERT_EQ(dialog_id(app), "closeDocument");
  EXPECT_NE(*app.ui_state.dialog->field("uid")->as_u64(), first);
  answer(app, "discard");
  w.frames(4);
  EXPECT_TRUE(w.closed);

  // Escape in the picker: no quit, no question, nothing saved.
  Docs more(1);
  DesignApp other(more.session, {});
  Window v(other);
  v.frames(2);
  v.close_button();
  v.frames(2);
  v.h.key(Key::Enter);
  v.frame();
  ASSERT_TRUE(other.file_picking.path_picker.has_value());
  v.h.key(Key::Escape);
  v.frames(2);
  EXPECT_FALSE(other.file_picking.path_picker.has_value());
  EXPECT_FALSE(other.ui_state.dialog.has_value());
  EXPECT_FALSE(other.quit_flow.quit.has_value());
  EXPECT_FALSE(v.closed);
  EXPECT_TRUE(more.session.docs[0].dirty());
}

// Close requests keep coming while the question is open: each is refused, the window brought back.
TEST(Quit, RepeatedCloseRequestsWhileAskingAreRefused) {
  Docs docs(2);
  DesignApp app(docs.session, docs.services());
  Window w(app);
  w.frames(2);
  for (int i = 0; i < 50; ++i) {
    w.close_button();
    w.frame();
    ASSERT_FALSE(w.closed);
  }
  EXPECT_EQ(dialog_id(app), "closeDocument");
  std::size_t focus = 0;
  for (const ViewportCommand& c : w.h.viewport_commands) focus += std::holds_alternative<viewport_cmd::Focus>(c);
  EXPECT_EQ(focus, 50u);
}

// No keyboard shortcut is handled before the interface fonts are in (the first frame installs them):
// Ctrl+N pressed then asks nothing; pressed once the interface is ready, it asks for the new document.
TEST(Frame, NoShortcutIsHandledBeforeTheInterfaceIsReady) {
  Docs docs(0);
  DesignApp app(docs.session, {});
  Window w(app);
  const Modifiers command{.ctrl = true, .command = true};
  w.h.key(Key::N, command);
  w.frame();
  ASSERT_FALSE(app.startup.ui_ready);
  EXPECT_EQ(dialog_id(app), "") << "a shortcut ran in the first frame";
  w.frame();
  ASSERT_TRUE(app.startup.ui_ready);
  w.h.key(Key::N, command);
  w.frame();
  EXPECT_EQ(dialog_id(app), "newDocument");
}

// The frame's own steps: interface scale, fonts and readiness, recovery autosave on its timer.
TEST(Frame, ScaleFontsAndAutosave) {
  Docs docs(1);
  docs.session.recovery_dir = docs.dir / "run";
  fs::create_directories(*docs.session.recovery_dir);
  DesignApp app(docs.session, {});
  std::vector<std::string> installed;
  app.hooks.install_fonts = [&](Context&, std::string_view lang) { installed.emplace_back(lang); };
  Window w(app);
  for (auto [scale, zoom] : {std::pair{4.0f, 3.0f}, {0.25f, 0.5f}, {1.25f, 1.25f}}) {
    app.ui_state.ui_scale = scale;
    w.frame();
    EXPECT_FLOAT_EQ(w.h.ctx().zoom_factor(), zoom);
  }
  EXPECT_TRUE(app.startup.ui_ready);
  app.ui_state.language = "ja";
  w.frame();
  EXPECT_EQ(installed, (std::vector<std::string>{"", "ja"}));

  // recoveryMinutes 0 saves every 5 s at most; the frames above were at 1/60 s.
  docs.session.prefs.recovery_minutes = 0;
  EXPECT_TRUE(docs.session.docs[0].recovery_saves.empty());
  w.h.frame(w.host, 5.1);
  EXPECT_FALSE(docs.session.docs[0].recovery_saves.empty());
  app.ui_state.status.clear();
  // A failing save says so in the status line.
  fs::remove_all(*docs.session.recovery_dir);
  std::FILE* f = std::fopen(docs.session.recovery_dir->c_str(), "w");  // a file where the folder was
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  docs.edit();
  w.h.frame(w.host, 5.1);
  EXPECT_TRUE(app.ui_state.status.starts_with("Couldn't write recovery data: ")) << app.ui_state.status;
}

// A language chosen while a frame runs (a menu's entry, app.language over the control channel) takes
// effect as the next frame begins, its fonts given before the pass locks the atlas: that frame bakes
// them and draws the new language's texts with them, and no frame draws them with the last
// language's atlas.
TEST(Frame, AChosenLanguageComesWithItsFontsAsAFrameBegins) {
  Docs docs(0);
  DesignApp app(docs.session, {});
  struct Installed {
    std::string language;
    bool atlas_locked = false;
    bool operator==(const Installed&) const = default;
  };
  std::vector<Installed> installed;
  app.hooks.install_fonts = [&](Context& ctx, std::string_view lang) {
    installed.push_back({std::string(lang), ctx.fonts().impl().atlas.Locked});
  };
  Window w(app);
  w.frame();
  w.frame();
  ASSERT_TRUE(app.startup.ui_ready);
  for (const char* lang : {"ja", "zh", "ar", ""}) {
    installed.clear();
    ASSERT_TRUE(app.run("app.language", obj({{"lang", json::Value(std::string(lang))}})).has_value()) << lang;
    w.frame();
    EXPECT_EQ(app.ui_state.language, lang);
    EXPECT_EQ(installed, (std::vector<Installed>{{lang, false}})) << lang;
    w.frame();
    EXPECT_EQ(installed.size(), 1u) << lang;
  }
}

// A chosen language whose fonts are not ready (their atlas read aside) waits, chosen: the frames
// meanwhile draw the last language with its fonts, none installed, and come again soon to ask; the
// first frame after they are ready takes the language and installs its fonts before its pass. A
// choice made while one waits takes its place, and choosing the language shown again ends the wait.
TEST(Frame, AChosenLanguageWaitsForItsFonts) {
  Docs docs(0);
  DesignApp app(docs.session, {});
  std::vector<std::string> installed;
  bool locked_at_install = false;
  app.hooks.install_fonts = [&](Context& ctx, std::string_view lang) {
    locked_at_install = ctx.fonts().impl().atlas.Locked;
    installed.emplace_back(lang);
  };
  std::set<std::string> ready;
  app.hooks.fonts_ready = [&](Context&, std::string_view lang) { return ready.contains(std::string(lang)); };
  Window w(app);
  w.frame();
  w.frame();
  ASSERT_TRUE(app.startup.ui_ready);
  installed.clear();
  const auto choose = [&](const char* lang) {
    ASSERT_TRUE(app.run("app.language", obj({{"lang", json::Value(std::string(lang))}})).has_value()) << lang;
  };
  const auto waits_in = [&](const char* shown, const char* title, const char* step) {
    for (int i = 0; i < 3; ++i) {
      w.frame();
      EXPECT_EQ(app.ui_state.language, shown) << step << i;
      EXPECT_TRUE(w.h.find(WidgetRole::MenuItem, title).has_value()) << step << i;
      EXPECT_TRUE(installed.empty()) << step << i;
      const std::optional<double> again = w.h.last_output().repaint_after;
      EXPECT_TRUE(again && *again <= 1.0 / 60.0) << step << i;
    }
  };
  choose("ja");
  waits_in("", "Edit", "ja chosen ");
  choose("zh");
  waits_in("", "Edit", "zh chosen instead ");
  ready.insert("zh");
  w.frame();
  EXPECT_EQ(app.ui_state.language, "zh");
  EXPECT_EQ(installed, std::vector<std::string>{"zh"});
  EXPECT_FALSE(locked_at_install);
  w.frame();
  EXPECT_TRUE(w.h.find(WidgetRole::MenuItem, "编辑").has_value());
  EXPECT_FALSE(w.h.find(WidgetRole::MenuItem, "Edit").has_value());
  installed.clear();
  choose("ja");
  waits_in("zh", "编辑", "ja chosen in zh ");
  choose("zh");
  w.frame();
  EXPECT_EQ(app.ui_state.language, "zh");
  EXPECT_TRUE(installed.empty());
  EXPECT_FALSE(app.startup.language_chosen.has_value());
}

// The colour settings ui.json held are installed once, on the first frame; none leave colour
// management's own, and ones naming a profile this run lacks change nothing.
TEST(Frame, TheSavedColourSettingsTakeEffectOnTheFirstFrame) {
  const cms::ColorSettings before = cms::active_settings();
  for (const std::optional<cms::ColorSettings>& saved :
       {std::optional<cms::ColorSettings>(),
        std::optional(cms::ColorSettings{std::string(cms::kAdobeRgbName), std::string(cms::kDeviceCmykName),
                                         cms::Intent::Perceptual, false}),
        std::optional(cms::ColorSettings{"No Such Profile", std::string(cms::kDeviceCmykName),
                                         cms::Intent::Perceptual, false})}) {
    ASSERT_TRUE(cms::set_active(before).has_value());
    Docs docs(0);
    DesignApp app(docs.session, {});
    app.ui_state.color_settings = saved;
    Window w(app);
    w.frame();
    const bool takes = saved && saved->rgb != "No Such Profile";
    EXPECT_EQ(cms::active_settings(), takes ? *saved : before);
    // Later frames leave whatever the user chose since alone.
    ASSERT_TRUE(cms::set_active(before).has_value());
    w.frame();
    EXPECT_EQ(cms::active_settings(), before);
  }
  ASSERT_TRUE(cms::set_active(before).has_value());
}

// The autosave timer: never shorter than 5 s, and restarted whenever it falls due, saved or not, so
// the first change after a quiet stretch waits a whole interval rather than saving at once.
TEST(Frame, AutosaveIntervalHasAFloorAndRestartsWithNothingToSave) {
  struct Step {
    double at;  // seconds since the window opened
    bool edit_before;
    bool saved;  // an entry written by this frame's end
  };
  struct Case {
    const char* name;
    bool dirty;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"recoveryMinutes 0 is 5 s", true, {{1.0, false, false}, {4.9, false, false}, {5.1, false, true}}},
      {"quiet past the interval, then an edit",
       false,
       {{6.0, false, false}, {7.0, true, false}, {10.9, false, false}, {11.1, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(1, c.dirty);
    docs.session.recovery_dir = docs.dir / "run";
    fs::create_directories(*docs.session.recovery_dir);
    docs.session.prefs.recovery_minutes = 0;
    DesignApp app(docs.session, {});
    Window w(app);
    for (const Step& s : c.steps) {
      if (s.edit_before) docs.edit();
      w.h.frame(w.host, s.at - w.h.time());
      EXPECT_EQ(!docs.session.docs[0].recovery_saves.empty(), s.saved) << "at " << s.at << " s";
    }
  }
}

// An idle window draws no frames of its own: while a document is unsaved, each frame asks for the one
// in which its next recovery save falls due, so a window left alone still saves once per interval;
// with nothing unsaved it asks for none.
TEST(Frame, AnUnsavedDocumentAsksForTheFrameOfItsNextSave) {
  for (const bool dirty : {true, false}) {
    SCOPED_TRACE(dirty ? "unsaved" : "saved");
    Docs docs(1, dirty);
    docs.session.recovery_dir = docs.dir / "run";
    fs::create_directories(*docs.session.recovery_dir);
    docs.session.prefs.recovery_minutes = 0;  // every 5 s
    DesignApp app(docs.session, {});
    Window w(app);
    w.frames(3);
    const FullOutput& out = w.h.frame(w.host, 1.0);
    if (!dirty) {
      EXPECT_FALSE(out.repaint_after.has_value());
      continue;
    }
    ASSERT_TRUE(out.repaint_after.has_value());
    const double wait = *out.repaint_after;
    EXPECT_NEAR(w.h.time() + wait, 5.0, 0.1);
    EXPECT_TRUE(docs.session.docs[0].recovery_saves.empty());
    // The frame asked for, and nothing else, writes the entry and asks for the next one an interval on.
    const FullOutput& due = w.h.frame(w.host, wait);
    EXPECT_FALSE(docs.session.docs[0].recovery_saves.empty());
    ASSERT_TRUE(due.repaint_after.has_value());
    EXPECT_NEAR(*due.repaint_after, 5.0, 0.1);
  }
}

// What the window draws and in which order, through recording stand-ins.
TEST(Drawing, OrderOfThePartsUnderEachMode) {
  struct Case {
    const char* name;
    ScreenMode mode = ScreenMode::normal;
    std::uint8_t hidden = 0;
    bool control_bar = true, split = false, second = false, document = true;
    const char* want[16];  // the parts in the order drawn, up to the first null
  };
  const Case cases[] = {
      {"normal", ScreenMode::normal, 0, true, false, false, true,
       {"root start", "app_bar", "after app bar", "control_bar", "status_bar", "after status", "tool_bar", "dock",
        "doc_tabs", "canvas 0", "flyout", "floating", "story", "about", "palette"}},
      {"presentation", ScreenMode::presentation, 0, true, true, true, true,
       {"cancel drags", "root start", "canvas 0", "flyout", "floating", "story", "about", "palette"}},
      {"hidden panels", ScreenMode::normal, 1, true, false, false, true,
       {"cancel drags", "root start", "app_bar", "after app bar", "status_bar", "after status", "doc_tabs",
        "canvas 0", "flyout", "floating", "story", "about", "palette"}},
      {"hidden panels except the tools", ScreenMode::normal, 2, true, false, false, true,
       {"cancel drags", "root start", "app_bar", "after app bar", "status_bar", "after status", "tool_bar", "doc_tabs",
        "canvas 0", "flyout", "floating", "story", "about", "palette"}},
      {"no document", ScreenMode::normal, 0, true, true, true, false,
       {"root start", "app_bar", "after app bar", "status_bar", "after status", "tool_bar", "dock", "start_screen",
        "flyout", "floating", "story", "about", "palette"}},
      {"split", ScreenMode::normal, 0, false, true, false, true,
       {"root start", "app_bar", "after app bar", "status_bar", "after status", "tool_bar", "dock", "doc_tabs",
        "canvas 0", "canvas 1", "flyout", "floating", "story", "about", "palette"}},
      {"second window", ScreenMode::normal, 0, false, false, true, true,
       {"root start", "app_bar", "after app bar", "status_bar", "after status", "tool_bar", "dock", "doc_tabs",
        "canvas 0", "canvas 1", "flyout", "floating", "story", "about", "palette"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(c.document ? 1 : 0, false);
    DesignApp app(docs.session, {});
    std::vector<std::string> seen;
    auto strip = [&](std::string name, float h) {
      return [&seen, name, h](DesignApp&, Rect& free) {
        seen.push_back(name);
        free.min.y += h;
      };
    };
    app.widgets.app_bar = strip("app_bar", 36);
    app.widgets.control_bar = strip("control_bar", 30);
    app.widgets.status_bar = [&](DesignApp&, Rect& free) {
      seen.push_back("status_bar");
      free.max.y -= 24;
    };
    app.widgets.tool_bar = strip("tool_bar", 0);
    app.widgets.dock = strip("dock", 0);
    auto area = [&](std::string name) { return [&seen, name](DesignApp&, Rect) { seen.push_back(name); }; };
    app.widgets.doc_tabs = strip("doc_tabs", 28);
    app.widgets.start_screen = area("start_screen");
    app.widgets.canvas = [&](DesignApp& a, Rect) {
      seen.push_back("canvas " + std::to_string(a.panes.current_pane));
    };
    auto whole = [&](std::string name) { return [&seen, name](DesignApp&, Context&) { seen.push_back(name); }; };
    app.widgets.dock_flyout = whole("flyout");
    app.widgets.floating_panels = whole("floating");
    app.widgets.story_editor = whole("story");
    app.widgets.about = whole("about");
    app.widgets.palette = whole("palette");
    app.widgets.cancel_panel_drags = whole("cancel drags");
    app.hooks.getenv = [](const char* name) -> const char* {
      return std::string_view(name) == "QUORVEL_DEBUG_LAYOUT" ? "" : nullptr;
    };
    std::vector<std::string> lines;
    app.hooks.debug_out = [&](std::string_view line) {
      lines.emplace_back(line);
      seen.emplace_back(line.substr(0, line.find(" [")));
    };
    app.ui_state.screen_mode = c.mode;
    app.ui_state.hidden_panels = c.hidden;
    app.ui_state.control_bar = c.control_bar;
    app.panes.split_view = c.split;
    app.panes.second_window = c.second;
    Window w(app);
    w.frames(2);
    seen.clear();
    lines.clear();
    w.frame();
    EXPECT_EQ(seen, testing::strings_until_null(c.want));
    if (std::string_view(c.name) == "normal") {
      EXPECT_EQ(lines, (std::vector<std::string>{"root start [[0.0 0.0] - [1440.0 900.0]]",
                                                 "after app bar [[0.0 36.0] - [1440.0 900.0]]",
                                                 "after status [[0.0 66.0] - [1440.0 876.0]]"}));
    }
  }
}

TEST(Drawing, NothingBeforeTheInterfaceIsReadyAndLinksOpenOnce) {
  Docs docs(0);
  DesignApp app(docs.session, {});
  int bars = 0;
  app.widgets.app_bar = [&](DesignApp&, Rect&) { ++bars; };
  app.ui_state.pending_urls = {"https://a.example/", "https://b.example/"};
  Window w(app);
  w.frame();
  EXPECT_EQ(bars, 0);
  EXPECT_TRUE(w.h.opened_urls.empty());
  w.frame();
  EXPECT_EQ(bars, 1);
  w.frame();
  EXPECT_EQ(w.h.opened_urls, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  EXPECT_TRUE(app.ui_state.pending_urls.empty());
}

// A document shown for the first time is fitted before the bars that show its zoom are drawn, to the
// canvas of the frame before, or for the first document to the area the start screen leaves it; when
// the canvas turns out another size in that frame it fits the view to it again.
TEST(Drawing, ADocumentShownFirstIsFittedBeforeTheBarsShowItsZoom) {
  struct Case {
    const char* name;
    std::size_t docs_before;  // documents open before the new one (none: the start screen is shown)
    float status_height;      // the status bar's height in the frame the new document is first shown
  };
  for (const Case& c : {Case{"the canvas as in the frame before", 1, 24}, Case{"a canvas of another size", 1, 60},
                        Case{"the first document from the start screen", 0, 24}}) {
    SCOPED_TRACE(c.name);
    Docs docs(c.docs_before, false);
    DesignApp app(docs.session, {});
    float status_height = 24;
    std::optional<View> at_status;
    app.widgets.status_bar = [&](DesignApp& a, Rect& free) {
      at_status = a.view() ? std::optional(*a.view()) : std::nullopt;
      free.max.y -= status_height;
    };
    Window w(app);
    w.frames(3);
    if (c.docs_before > 0) {
      ASSERT_TRUE(app.view() && app.view()->fitted);
    }
    ASSERT_TRUE(docs.session.execute("file.new", obj({{"width", 300.0}, {"height", 900.0}})).has_value());
    status_height = c.status_height;
    w.frame();
    ASSERT_TRUE(at_status && app.view() && app.panes.canvas_rect);
    EXPECT_TRUE(at_status->fitted);
    const View shown = *app.view();
    // Fitted to the canvas this frame drew: fitting it again there changes nothing.
    canvas::fit(app, *app.panes.canvas_rect, "spread");
    EXPECT_EQ(*app.view(), shown);
    if (c.status_height == 24) {
      EXPECT_EQ(*at_status, shown);
    }
  }
}

// The second view starts as a copy of the main one (not fitted); a press picks the pane; the second
// window's close button leaves the main pane active.
TEST(Drawing, SecondViewsAndPanes) {
  Docs docs(1, false);
  DesignApp app(docs.session, {});
  std::vector<Rect> canvases;
  app.widgets.canvas = [&](DesignApp&, Rect r) { canvases.push_back(r); };
  Window w(app);
  w.frames(2);
  const std::uint64_t uid = docs.session.docs[0].uid;
  View* main = app.view_mut();
  main->zoom = 1.5;
  main->fitted = true;
  ASSERT_TRUE(app.run("window.split", json::Object()).has_value());
  canvases.clear();
  w.frame();
  ASSERT_EQ(canvases.size(), 2u);
  EXPECT_EQ(canvases[0].max.x + 2, canvases[1].min.x);
  const View& second = app.panes.views.at(second_pane_key(uid));
  EXPECT_EQ(second.zoom, 1.5);
  EXPECT_FALSE(second.fitted);
  // A press in the right pane makes it active; one on the divider changes nothing.
  // (A press and its release reach the window in frames of their own.)
  w.h.press({canvases[1].min.x + 10, 100}).release({canvases[1].min.x + 10, 100});
  w.frames(2);
  EXPECT_EQ(app.panes.active_pane, 1);
  EXPECT_EQ(app.panes.current_pane, 1);
  w.h.press({canvases[0].max.x + 1, 100}).release({canvases[0].max.x + 1, 100});
  w.frames(2);
  EXPECT_EQ(app.panes.active_pane, 1);
  w.h.press({canvases[0].min.x + 10, 100}).release({canvases[0].min.x + 10, 100});
  w.frames(2);
  EXPECT_EQ(app.panes.active_pane, 0);

  // The second window shows pane 1 beside the main pane; turning it off makes pane 0 current and active.
  ASSERT_TRUE(app.run("window.newWindow", json::Object()).has_value());
  EXPECT_FALSE(app.panes.split_view);
  canvases.clear();
  w.frame();
  EXPECT_EQ(canvases.size(), 2u);
  ASSERT_TRUE(app.run("window.newWindow", obj({{"on", false}})).has_value());
  canvases.clear();
  w.frame();
  EXPECT_EQ(canvases.size(), 1u);
  EXPECT_EQ(app.panes.current_pane, 0);
  EXPECT_EQ(app.panes.active_pane, 0);
}

// The dialogs kept here: Enter confirms, Escape cancels; a confirm that fails closes, the failure in
// the status line.
TEST(Dialogs, EnterConfirmsEscapeCancels) {
  testing::CommandRecorder commands({"file.place", "file.activate", "file.close"});
  Session& s = commands.session();
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  DesignApp app(s, {});
  Window w(app);
  w.frames(2);
  app.ui_state.dialog = Dialog::new_("alert", obj({{"title", "Can't Open the File"}, {"message", "gone"}}));
  w.h.key(Key::Escape);
  w.frame();
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  // The PDF page question for a picked path: page 0 places page 1, into the document it was asked for.
  app.ui_state.dialog = Dialog::new_(
      "pdfImport", obj({{"path", "/tmp/x.pdf"}, {"page", "0"}, {"pages", 3}, {"target", s.docs[0].uid}}));
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  ASSERT_EQ(commands.calls().size(), 2u);
  EXPECT_EQ(commands.calls()[0].name, "file.activate");
  EXPECT_EQ(commands.calls()[1].params, obj({{"path", "/tmp/x.pdf"}, {"pdfPage", 1}, {"pdfCrop", "crop"}}));
  // Its document closed meanwhile: nothing is placed and the question says why.
  app.ui_state.dialog = Dialog::new_("pdfImport", obj({{"path", "/tmp/x.pdf"}, {"pages", 3}, {"target", 999999}}));
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  EXPECT_EQ(app.ui_state.status, "Import cancelled: the originating document has closed");
  EXPECT_EQ(commands.calls().size(), 2u);
  // A stale close-document question closes.
  app.ui_state.dialog = Dialog::new_("closeDocument", obj({{"uid", s.docs[0].uid}, {"quitting", true}}));
  w.h.key(Key::Enter);
  w.frame();
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  EXPECT_EQ(s.docs.size(), 1u);
}

}  // namespace app_test
}  // namespace qv::ui
