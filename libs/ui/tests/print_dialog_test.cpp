// The Print dialog: the fields it opens with for each answer of "file.printers", what OK sends to
// "file.print" and says in the status bar, a refusal bringing it back as it was, and the body as drawn
// over the real engine with the spooler client's stand-in lp and lpstat first on PATH (and with no
// spooler at all).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "engine/command.hpp"
#include "engine/session.hpp"
#include "test/source_dir.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace print_dialog_test {

namespace fs = std::filesystem;
using testing::compact;
using testing::obj;

json::Value list(std::initializer_list<json::Value> items) { return json::Value(json::Array(items)); }

// The dialog over commands that record their calls.
struct Recorded {
  testing::CommandRecorder commands{{"file.printers", "file.print"}};
  DesignApp app{commands.session(), {}};
  Dialog& dialog() { return *app.ui_state.dialog; }
};

TEST(PrintDialog, OpensOnTheSpoolersDestinations) {
  const struct {
    const char* what;
    EngineResult<json::Value> listed;
    const char* printers;  // the field's compact JSON
    const char* printer;
  } cases[] = {
      {"B the default", obj({{"printers", list({"A", "B"})}, {"default", "B"}}), R"(["A","B"])", "B"},
      {"no default: the first", obj({{"printers", list({"A", "B"})}, {"default", json::Value()}}), R"(["A","B"])", "A"},
      {"no printers", obj({{"printers", list({})}, {"default", json::Value()}}), "[]", ""},
      {"a default the list lacks", obj({{"printers", list({"A"})}, {"default", "Z"}}), R"(["A"])", "Z"},
      {"names that are no texts", obj({{"printers", list({3, "B"})}, {"default", 5}}), R"([3,"B"])", ""},
      {"no list", obj({{"printers", "A"}, {"default", json::Value()}}), "null", ""},
      {"not an object", json::Value("A"), "null", ""},
      {"a failed listing", std::unexpected(EngineError::internal("file.printers", "gone")), "null", ""},
  };
  for (const auto& c : cases) {
    Recorded r;
    r.commands.answer("file.printers", c.listed);
    dialogs::open_print(r.app);
    ASSERT_TRUE(r.app.ui_state.dialog) << c.what;
    EXPECT_EQ(r.dialog().id, "print");
    EXPECT_EQ(compact(*r.dialog().field("printers")), c.printers) << c.what;
    EXPECT_EQ(compact(*r.dialog().field("printer")), compact(json::Value(c.printer))) << c.what;
    ASSERT_EQ(r.commands.calls().size(), 1u);
    EXPECT_EQ(r.commands.calls()[0].name, "file.printers");
    EXPECT_EQ(compact(r.commands.calls()[0].params), "{}");
    EXPECT_EQ(r.app.ui_state.status, "") << c.what;
  }
  // The whole record, and each opening starting again from it, whatever was open or typed before.
  Recorded r;
  r.commands.answer("file.printers", obj({{"printers", list({"A", "B"})}, {"default", "B"}}));
  dialogs::set_dialog(r.app, Dialog::new_("goToPage"));
  dialogs::open_print(r.app);
  const std::string opened = compact(r.dialog().to_json());
  EXPECT_EQ(opened,
            R"({"fields":{"bleed":false,"copies":1,"marks":false,"pages":"1","printer":"B","printers":["A","B"],)"
            R"("range":"all","spreads":false},"id":"print"})");
  r.dialog().set("copies", json::Value("4"));
  r.dialog().set("range", json::Value("range"));
  r.dialog().set("printer", json::Value("A"));
  dialogs::open_print(r.app);
  EXPECT_EQ(compact(r.dialog().to_json()), opened);
}

TEST(PrintDialog, WhatOkSends) {
  const struct {
    const char* what;
    json::Value edits;
    const char* key;
    const char* sent;  // compact JSON
  } cases[] = {
      {"copies padded", obj({{"copies", " 3 "}}), "copies", "3"},
      {"copies 0", obj({{"copies", "0"}}), "copies", "1"},
      {"copies negative", obj({{"copies", "-2"}}), "copies", "1"},
      {"copies no number", obj({{"copies", "abc"}}), "copies", "1"},
      {"copies empty", obj({{"copies", ""}}), "copies", "1"},
      {"copies a fraction cut", obj({{"copies", "2.9"}}), "copies", "2"},
      {"copies a JSON number", obj({{"copies", 4.7}}), "copies", "4"},
      {"copies a JSON negative", obj({{"copies", -8}}), "copies", "1"},
      {"copies past 64 bits", obj({{"copies", "1e30"}}), "copies", "18446744073709551615"},
      {"copies a boolean", obj({{"copies", true}}), "copies", "1"},
      {"all pages, a range typed", obj({{"range", "all"}, {"pages", "2-4"}}), "pages", "null"},
      {"a range", obj({{"range", "range"}, {"pages", "2-4"}}), "pages", R"("2-4")"},
      {"a range held as a number", obj({{"range", "range"}, {"pages", 2}}), "pages", R"("2")"},
      {"not exactly all", obj({{"range", "All"}, {"pages", "5"}}), "pages", R"("5")"},
      {"the default destination", obj({{"printer", ""}}), "printer", "null"},
      {"a destination", obj({{"printer", "Office_Laser"}}), "printer", R"("Office_Laser")"},
      {"spreads", obj({{"spreads", true}}), "spreads", "true"},
      {"marks not a boolean", obj({{"marks", "true"}}), "marks", "false"},
      {"bleed", obj({{"bleed", true}}), "bleed", "true"},
  };
  for (const auto& c : cases) {
    Recorded r;
    r.commands.answer("file.printers", obj({{"printers", list({"A"})}, {"default", "A"}}));
    r.commands.answer("file.print", obj({{"pages", 3}, {"printer", json::Value()}}));
    dialogs::open_print(r.app);
    for (const json::Member& m : c.edits.if_object()->members()) r.dialog().set(m.key, m.value);
    ASSERT_TRUE(dialogs::confirm(r.app)) << c.what;
    EXPECT_FALSE(r.app.ui_state.dialog) << c.what;
    ASSERT_EQ(r.commands.calls().back().name, "file.print");
    const json::Value& sent = r.commands.calls().back().params;
    const json::Value* v = sent.find(c.key);
    EXPECT_EQ(v ? compact(*v) : "absent", c.sent) << c.what;
    EXPECT_EQ(sent.if_object()->size(), 6u) << c.what << ": " << compact(sent);
  }
  // Missing fields: one copy, and (no "all" chosen) the range text, empty.
  Recorded r;
  dialogs::set_dialog(r.app, Dialog::new_("print"));
  ASSERT_TRUE(dialogs::confirm(r.app));
  EXPECT_EQ(compact(r.commands.calls().back().params),
            R"({"bleed":false,"copies":1,"marks":false,"pages":"","printer":null,"spreads":false})");
}

TEST(PrintDialog, TheStatusBarSaysWhereThePagesWent) {
  const struct {
    json::Value answer;
    const char* status;
  } cases[] = {
      {obj({{"pages", 3}, {"printer", json::Value()}}), "Sent 3 page(s) to the default printer"},
      {obj({{"pages", 2}, {"printer", "Remote_Queue"}}), "Sent 2 page(s) to Remote_Queue"},
      {obj({{"pages", 1}, {"printer", 7}}), "Sent 1 page(s) to the default printer"},
  };
  for (const auto& c : cases) {
    Recorded r;
    r.commands.answer("file.print", c.answer);
    dialogs::open_print(r.app);
    ASSERT_TRUE(dialogs::confirm(r.app));
    EXPECT_EQ(r.app.ui_state.status, c.status);
  }
}

// What the printed PDF left out is told as an export's warnings are, the status still saying where
// the pages went.
TEST(PrintDialog, WarningsOfThePrintAreShown) {
  Recorded r;
  r.commands.answer("file.print", obj({{"pages", 2}, {"printer", json::Value()}, {"warnings", list({"a", "b"})}}));
  dialogs::open_print(r.app);
  ASSERT_TRUE(dialogs::confirm(r.app));
  EXPECT_EQ(r.app.ui_state.status, "Sent 2 page(s) to the default printer");
  ASSERT_TRUE(r.app.ui_state.dialog);
  EXPECT_EQ(r.dialog().id, "alert");
  EXPECT_EQ(r.dialog().s("title"), "Export Warnings");
  EXPECT_EQ(r.dialog().s("message"), "a\nb");
}

TEST(PrintDialog, ARefusalBringsTheDialogBackAsItWas) {
  Recorded r;
  r.commands.answer("file.printers", obj({{"printers", list({"A", "B"})}, {"default", "A"}}));
  r.commands.answer("file.print", std::unexpected(cmd::bad("file.print", "the print job was refused")));
  dialogs::open_print(r.app);
  r.dialog().set("printer", json::Value("B"));
  r.dialog().set("copies", json::Value("2"));
  r.dialog().set("range", json::Value("range"));
  r.dialog().set("pages", json::Value("2-3"));
  const json::Object typed = r.dialog().fields;
  const auto result = dialogs::confirm(r.app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "invalid parameters for `file.print`: the print job was refused");
  ASSERT_TRUE(r.app.ui_state.dialog);
  EXPECT_EQ(r.dialog().id, "print");
  EXPECT_EQ(r.dialog().s("status"), result.error());
  json::Object kept = r.dialog().fields;
  kept.erase("status");
  EXPECT_EQ(compact(json::Value(kept)), compact(json::Value(typed)));
  EXPECT_EQ(r.app.ui_state.status, result.error());
  EXPECT_EQ(r.commands.calls().size(), 2u) << "the printers are not asked for again";
}

// The dialog drawn over the real engine, a three-page document open, with the stand-in spooler tools
// (or none) first on PATH.
class PrintDrawn : public ::testing::Test {
 protected:
  fs::path log = fs::temp_directory_path() / ("qv-print-dialog-" + std::to_string(::getpid()));
  std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
  Session session;
  DesignApp app{session, {}};
  testing::Harness h;
  testing::DesignHost host{app};

  void SetUp() override {
    fs::remove_all(log);
    fs::create_directories(log);
    ::setenv("FAKE_SPOOLER_LOG", log.c_str(), 1);
    ::unsetenv("FAKE_LP");
    ::unsetenv("FAKE_LPSTAT");
    spooler(true);
    ASSERT_TRUE(session.execute("file.new", obj({{"width", 300}, {"height", 200}, {"pages", 3}})));
  }
  void TearDown() override {
    ::setenv("PATH", path_before.c_str(), 1);
    fs::remove_all(log);
  }
  // The stand-in lp and lpstat first on PATH (the shell tools they use after them), or a PATH of one
  // empty folder, where neither the system's spooler tools nor any others are found.
  void spooler(bool present) {
    const std::string tools = std::string(QV_SOURCE_DIR) + "/libs/print/tests/spooler:/usr/bin:/bin";
    ::setenv("PATH", (present ? tools : (log / "empty").string()).c_str(), 1);
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  void open() {
    dialogs::open_print(app);
    h.settle(host);
  }
  void click(WidgetRole role, std::string_view label) {
    ASSERT_TRUE(h.click(host, role, label)) << label;
    h.settle(host);
  }
  // The labels, check boxes and radio buttons from the first row label on, in drawing order.
  std::vector<std::string> body() const {
    std::vector<std::string> out;
    bool in = false;
    for (const WidgetRecord& w : h.widgets()) {
      in = in || (w.role == WidgetRole::Label && w.label == "Printer:");
      if (in && (w.role == WidgetRole::Label || w.role == WidgetRole::Checkbox)) out.push_back(w.label);
    }
    return out;
  }
  std::string lp_args() const {
    std::ifstream in(log / "lp.args", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : args) c = c == '\0' ? ' ' : c;
    return args;
  }
};

TEST_F(PrintDrawn, TheSpoolersDestinationsChosenAndPrinted) {
  open();
  EXPECT_EQ(dialogs::title(app, dialog()), "Print");
  EXPECT_EQ(dialog().s("printer"), "Office_Laser");
  EXPECT_EQ(body(), (std::vector<std::string>{"Printer:", "Copies:", "Pages:", "All", "Range:", "Spreads",
                                              "Printer's Marks", "Include Bleed"}));
  const auto face = h.find(WidgetRole::Other, "Office_Laser");
  ASSERT_TRUE(face);
  EXPECT_FLOAT_EQ(face->rect.width(), 220);
  EXPECT_FALSE(h.find(WidgetRole::Label, "System default"));
  const auto copies = h.find(WidgetRole::TextField, "copies");
  const auto pages = h.find(WidgetRole::TextField, "pages");
  const auto all = h.find(WidgetRole::Checkbox, "All");
  const auto range = h.find(WidgetRole::Checkbox, "Range:");
  ASSERT_TRUE(copies && pages && all && range);
  EXPECT_FLOAT_EQ(copies->rect.width(), 50);
  EXPECT_FLOAT_EQ(pages->rect.width(), 120);
  EXPECT_TRUE(all->state.selected);
  EXPECT_FALSE(range->state.selected);
  // The range field on the line of its radio button, after it; the options below, one under another.
  EXPECT_GT(all->rect.min.y, copies->rect.min.y);
  EXPECT_GT(range->rect.min.y, all->rect.min.y);
  EXPECT_GT(pages->rect.min.x, range->rect.max.x);
  EXPECT_LT(pages->rect.min.y, range->rect.max.y);
  EXPECT_GT(pages->rect.max.y, range->rect.min.y);
  const auto spreads = h.find(WidgetRole::Checkbox, "Spreads");
  const auto bleed = h.find(WidgetRole::Checkbox, "Include Bleed");
  ASSERT_TRUE(spreads && bleed);
  EXPECT_GT(spreads->rect.min.y, pages->rect.max.y);
  EXPECT_GT(bleed->rect.min.y, spreads->rect.max.y);
  EXPECT_NEAR(spreads->rect.min.x, range->rect.min.x, 1);

  // The list: every destination in the spooler's order, the current one marked.
  click(WidgetRole::Other, "Office_Laser");
  std::vector<std::string> entries;
  for (const WidgetRecord& w : h.widgets()) {
    if (w.role == WidgetRole::MenuItem && (w.label.ends_with("_Laser") || w.label.ends_with("Inkjet") ||
                                           w.label.ends_with("_Queue"))) {
      entries.push_back(w.label + (w.state.selected ? " *" : ""));
    }
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"Office_Laser *", "Photo_\uFFFDInkjet", "Remote_Queue"}));
  click(WidgetRole::MenuItem, "Remote_Queue");
  EXPECT_EQ(dialog().s("printer"), "Remote_Queue");
  ASSERT_TRUE(h.find(WidgetRole::Other, "Remote_Queue"));

  click(WidgetRole::Checkbox, "Range:");
  EXPECT_EQ(dialog().s("range"), "range");
  EXPECT_TRUE(h.find(WidgetRole::Checkbox, "Range:")->state.selected);
  EXPECT_FALSE(h.find(WidgetRole::Checkbox, "All")->state.selected);
  click(WidgetRole::Checkbox, "Include Bleed");
  EXPECT_TRUE(dialog().b("bleed"));
  dialog().set("pages", json::Value("2-3"));
  dialog().set("copies", json::Value("2"));

  ASSERT_TRUE(dialogs::confirm(app));
  EXPECT_FALSE(app.ui_state.dialog);
  EXPECT_EQ(app.ui_state.status, "Sent 2 page(s) to Remote_Queue");
  EXPECT_TRUE(lp_args().starts_with("-d Remote_Queue -n 2 ")) << lp_args();

  // Opened again: all pages of the three to the spooler's default, as the status bar says.
  spooler(false);
  open();
  spooler(true);
  EXPECT_EQ(dialog().s("range"), "all");
  EXPECT_EQ(dialog().s("copies"), "1");
  ASSERT_TRUE(dialogs::confirm(app));
  EXPECT_EQ(app.ui_state.status, "Sent 3 page(s) to the default printer");
  EXPECT_TRUE(lp_args().starts_with("-n 1 ")) << lp_args();
}

TEST_F(PrintDrawn, WithoutASpoolerTheSystemDefaultAndTheErrorInTheDialog) {
  spooler(false);
  open();
  EXPECT_EQ(compact(*dialog().field("printers")), "[]");
  EXPECT_EQ(dialog().s("printer"), "");
  const auto label = h.find(WidgetRole::Label, "Printer:");
  const auto plain = h.find(WidgetRole::Label, "System default");
  ASSERT_TRUE(label && plain);
  EXPECT_GT(plain->rect.min.x, label->rect.max.x);
  // No drop-down on its row.
  for (const WidgetRecord& w : h.widgets()) {
    const bool on_row = w.rect.min.y < plain->rect.max.y && w.rect.max.y > plain->rect.min.y;
    if (on_row && w.rect.min.x > label->rect.max.x && w.rect.min.x < label->rect.max.x + 300) {
      EXPECT_EQ(w.role, WidgetRole::Label) << w.label;
    }
  }
  // OK without lp: the dialog stays, the error below its options and in the status bar.
  ASSERT_TRUE(h.click(host, WidgetRole::Button, "  OK  "));
  h.settle(host);
  ASSERT_TRUE(app.ui_state.dialog);
  const std::string error = dialog().s("status");
  EXPECT_TRUE(error.starts_with("invalid parameters for `file.print`: the print spooler is not available: ")) << error;
  EXPECT_EQ(app.ui_state.status, error);
  // Shown without the command's name, which the state keeps for scripts.
  const auto status = h.find(WidgetRole::Label, chrome::shown_message("", error));
  const auto bleed = h.find(WidgetRole::Checkbox, "Include Bleed");
  ASSERT_TRUE(status && bleed);
  EXPECT_GT(status->rect.min.y, bleed->rect.max.y);
  // A spooler that refuses: its own words.
  spooler(true);
  {
    std::ofstream(log / "lp.mode") << "refuse";
  }
  h.frame(host, 0.5);  // a second click on OK, not a double click
  ASSERT_TRUE(h.click(host, WidgetRole::Button, "  OK  "));
  h.settle(host);
  ASSERT_TRUE(app.ui_state.dialog);
  EXPECT_EQ(dialog().s("status"), "invalid parameters for `file.print`: lp: The printer or class does not exist.");
  ASSERT_TRUE(h.click(host, WidgetRole::Button, "Cancel"));
  h.settle(host);
  EXPECT_FALSE(app.ui_state.dialog);
}


// In the shell the print runs on a worker: OK closes the dialog at once and the frame keeps drawing;
// the status line says where the pages went once the job is done, and a refusal brings the dialog back
// as it was sent, with the spooler's words.
TEST_F(PrintDrawn, ThePrintRunsAwayFromTheFrame) {
  app.exports.background = true;
  open();
  dialog().set("range", json::Value("range"));
  dialog().set("pages", json::Value("2-3"));
  const auto done = [&] {
    for (int i = 0; i < 2000 && app.exports.running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      h.frame(host, 0.016);
    }
    h.settle(host);
  };
  const auto started = dialogs::confirm(app);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(compact(*started), R"({"running":true})");
  EXPECT_FALSE(app.ui_state.dialog);
  done();
  EXPECT_FALSE(app.exports.running());
  EXPECT_EQ(app.ui_state.status, "Sent 2 page(s) to Office_Laser");
  EXPECT_TRUE(lp_args().starts_with("-d Office_Laser -n 1 ")) << lp_args();
  EXPECT_EQ(session.command_log.last()->name, "file.print");

  {
    std::ofstream(log / "lp.mode") << "refuse";
  }
  open();
  dialog().set("copies", json::Value("3"));
  ASSERT_TRUE(dialogs::confirm(app));
  done();
  ASSERT_TRUE(app.ui_state.dialog);
  EXPECT_EQ(dialog().id, "print");
  EXPECT_EQ(dialog().s("copies"), "3") << "as it was sent";
  EXPECT_EQ(dialog().s("status"), "invalid parameters for `file.print`: lp: The printer or class does not exist.");
  EXPECT_EQ(app.ui_state.status, dialog().s("status"));
}

}  // namespace print_dialog_test
}  // namespace qv::ui
