// Command routing, the clipboard exchange, views and panes, and bringing files in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "base/tests/read_stream.hpp"
#include "engine/session.hpp"
#include "test/source_dir.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/testing/harness.hpp"

namespace qv::ui {
namespace routing_test {

namespace fs = std::filesystem;

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

struct Host final : App {
  DesignApp& app;
  explicit Host(DesignApp& a) : app(a) {}
  void logic(Context& ctx) override { app.logic(ctx); }
  void ui(Context& ctx, Rect root) override { app.ui(ctx, root); }
};

// The paste parameters the engine receives for what the clipboard holds and what was last copied.
TEST(Routing, PasteTakesTheClipboardTextUnlessItIsTheLastObjectCopy) {
  struct Case {
    std::string name;
    std::string command = "edit.paste";
    std::string params;
    std::optional<std::string> clipboard;
    std::optional<std::string> copied;
    bool text_selection = false;
    bool centre = true;
    std::string want;
  };
  const Case cases[] = {
      {"own copy, line ends changed", "edit.paste", "{}", "a\r\nb", "a\nb", false, true, "{}"},
      {"plain text lands at the view centre", "edit.paste", "{}", "x", std::nullopt, false, true,
       R"({"at":[10.0,null],"spread":{"index":0,"kind":"doc"},"text":"x"})"},
      {"given text is kept, empty text has no place", "edit.paste", R"({"text":""})", "y", std::nullopt, false, true,
       R"({"text":""})"},
      {"a given place is kept", "edit.paste", R"({"text":"x","at":[0,0]})", std::nullopt, std::nullopt, false, true,
       R"({"at":[0,0],"spread":{"index":0,"kind":"doc"},"text":"x"})"},
      {"no canvas area yet", "edit.paste", "{}", "x", std::nullopt, false, false, R"({"text":"x"})"},
      {"into a text selection", "edit.paste", "{}", "x", std::nullopt, true, true, R"({"text":"x"})"},
      {"without formatting and no text selection", "edit.pasteWithoutFormatting", "{}", "x", std::nullopt, false,
       true, "{}"},
      {"without formatting into text", "edit.pasteWithoutFormatting", "{}", "x", std::nullopt, true, true,
       R"({"text":"x"})"},
      {"no clipboard", "edit.paste", "{}", std::nullopt, std::nullopt, false, true, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CommandRecorder commands({"edit.paste", "edit.pasteWithoutFormatting", "file.new"});
    Session& s = commands.session();
    s.add_document(DocState(Document{}, std::nullopt));
    s.set_active(0);
    if (c.text_selection) s.docs[0].selection.text = TextSel{};
    Services services;
    if (c.clipboard) services.clipboard_text = [&] { return c.clipboard; };
    DesignApp app(s, std::move(services));
    app.clipboard_state.copied_text = c.copied;
    if (c.centre) {
      app.widgets.view_centre = [](DesignApp&) {
        return std::optional<std::pair<json::Value, std::pair<double, double>>>(
            {js(R"({"kind":"doc","index":0})"), {10.0, std::nan("")}});
      };
    }
    ASSERT_TRUE(app.run(c.command, js(c.params)).has_value());
    ASSERT_EQ(commands.calls().size(), 1u);
    EXPECT_EQ(commands.calls()[0].params, js(c.want));
  }
}

// Copy and cut put text on the clipboard and set the marker a later paste compares with; nothing a
// control request runs touches the system clipboard.
TEST(Routing, CopyWritesTheClipboardAndSetsTheMarker) {
  Session s;
  ASSERT_TRUE(s.execute("file.new", json::Object()).has_value());
  auto a = s.execute("frame.create", js(R"({"rect":[0,0,100,50],"content":"text","text":"first\u2028line"})"));
  auto b = s.execute("frame.create", js(R"({"rect":[0,60,100,100],"content":"text","text":"second"})"));
  auto g = s.execute("frame.create", js(R"({"rect":[0,120,100,200],"content":"graphic"})"));
  ASSERT_TRUE(a && b && g);
  const json::Value id_a = *a->find("id"), id_b = *b->find("id"), id_g = *g->find("id");
  std::optional<std::string> system;
  Services services;
  services.clipboard_text = [&] { return system; };
  DesignApp app(s, std::move(services));
  testing::Harness h;
  Host host(app);
  h.frame(host);  // the context is known from the first frame

  auto copy = [&](const json::Value& ids) {
    json::Object sel;
    sel.insert_or_assign("ids", ids);
    ASSERT_TRUE(app.run("selection.set", std::move(sel)).has_value());
    h.clipboard.reset();
    // Inside a frame, as every command runs.
    h.frame([&](Context&, Rect) { EXPECT_TRUE(app.run("edit.copy", json::Object()).has_value()); });
  };
  copy(json::Array{id_a, id_b});
  EXPECT_EQ(h.clipboard, "first\nline\nsecond");
  EXPECT_EQ(app.clipboard_state.copied_text, "first\nline\nsecond");
  copy(json::Array{id_g});
  EXPECT_EQ(h.clipboard, "\xEF\xBF\xBC");

  // A copy run by a control request changes neither the clipboard nor the marker.
  app.control_link.in_control_request = true;
  copy(json::Array{id_a});
  EXPECT_FALSE(h.clipboard.has_value());
  EXPECT_EQ(app.clipboard_state.copied_text, "\xEF\xBF\xBC");
  app.control_link.in_control_request = false;

  // With the native menu bar the clipboard's own text becomes the marker and nothing is written.
  app.startup.native_menu_installed = true;
  system = "from the menu";
  copy(json::Array{id_a});
  EXPECT_FALSE(h.clipboard.has_value());
  EXPECT_EQ(app.clipboard_state.copied_text, "from the menu");
}

TEST(Routing, InterfaceCommandsEngineErrorsAndViews) {
  testing::CommandRecorder commands({"file.new", "tool.select"});
  commands.answer("tool.select", std::unexpected(EngineError::bad_params("tool.select", "unknown tool `x`")));
  Session& s = commands.session();
  DesignApp app(s, {});
  // The window commands are the interface's own: no engine call, no status.
  struct Case {
    const char* name;
    const char* params;
    const char* result;
    bool split, second;
  };
  const Case cases[] = {
      {"window.split", "{}", "true", true, false},
      {"window.newWindow", "{}", "true", false, true},
      {"window.split", "{}", "true", true, false},
      {"window.split", "{}", "false", false, false},
      {"window.newWindow", R"({"on":false})", "false", false, false},
      {"window.brightness", R"({"brightness":"Light"})", "null", false, false},
  };
  for (const Case& c : cases) {
    auto r = app.run(c.name, js(c.params));
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(*r, js(c.result)) << c.name;
    EXPECT_EQ(app.panes.split_view, c.split) << c.name;
    EXPECT_EQ(app.panes.second_window, c.second) << c.name;
  }
  EXPECT_TRUE(app.startup.theme_dirty);
  EXPECT_TRUE(commands.calls().empty());
  EXPECT_TRUE(app.ui_state.status.empty());
  EXPECT_EQ(app.ui_state.brightness, Brightness::Light);
  EXPECT_TRUE(app.run("window.brightness", js(R"({"brightness":"Neon"})")).has_value());  // the dark theme
  EXPECT_EQ(app.ui_state.brightness, Brightness::Dark);
  EXPECT_TRUE(app.ui_state.status.empty());

  // An engine error becomes the status message even when the caller drops it.
  app.select_tool("x");
  EXPECT_EQ(app.ui_state.status, "invalid parameters for `tool.select`: unknown tool `x`");
  auto unknown = app.run("no.such", json::Object());
  EXPECT_EQ(unknown.error(), "unknown command `no.such`");

  // Views: none without a document; after any engine command on a new document, a default one.
  EXPECT_EQ(app.view(), nullptr);
  EXPECT_EQ(canvas::tool_view(app.ui_state, app.view()).zoom, 1.0);
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  EXPECT_EQ(app.view(), nullptr);
  (void)app.run("file.new", json::Object());
  ASSERT_NE(app.view(), nullptr);
  EXPECT_EQ(*app.view(), View{});
  EXPECT_EQ(app.view()->to_json(), js(R"({"zoom":0.5,"origin":{"x":-100.0,"y":-100.0},"fitted":false,"rotation":0})"));
  app.view_mut()->zoom = 2;
  EXPECT_EQ(canvas::tool_view(app.ui_state, app.view()).zoom, 2.0);

  // Each pane keeps its own view and canvas state; switching back restores them.
  const std::uint64_t first = app.panes.canvas.serial;
  app.panes.canvas_rect = Rect{{1, 2}, {3, 4}};
  app.switch_pane(0);
  EXPECT_EQ(app.panes.canvas.serial, first);
  app.switch_pane(1);
  EXPECT_NE(app.panes.canvas.serial, first);
  EXPECT_FALSE(app.panes.canvas_rect.has_value());
  EXPECT_EQ(app.view(), nullptr);
  app.view_mut()->zoom = 3;
  app.switch_pane(0);
  EXPECT_EQ(app.panes.canvas.serial, first);
  EXPECT_EQ(app.panes.canvas_rect, (Rect{{1, 2}, {3, 4}}));
  EXPECT_EQ(app.view()->zoom, 2.0);
  EXPECT_EQ(app.panes.views.at(second_pane_key(s.docs[0].uid)).zoom, 3.0);
}

// Test files: a one-page and a three-page PDF cut and joined by qpdf from a Ghostscript file.
struct Pdfs {
  fs::path dir;
  Pdfs() {
    dir = fs::temp_directory_path() / ("qv_routing_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path gs = fs::path(QV_SOURCE_DIR) / "libs/render/tests/data/pdf/gs_boxes.pdf";
    const std::string one = (dir / "one.pdf").string(), three = (dir / "THREE.PDF").string();
    const std::string cut = "qpdf --empty --pages '" + gs.string() + "' 2 -- '" + one + "'";
    const std::string join = "qpdf --empty --pages '" + one + "' '" + one + "' '" + one + "' -- '" + three + "'";
    EXPECT_EQ(std::system(cut.c_str()), 0);
    EXPECT_EQ(std::system(join.c_str()), 0);
  }
  ~Pdfs() { fs::remove_all(dir); }
  std::vector<std::uint8_t> bytes(std::string_view name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return ::qv::test::read_stream_bytes(in);
  }
};

// Picked files land in their document: a document opens, a multi-page PDF asks for its page, other
// files are placed; while a dialog is open they are refused.
TEST(Files, PickedFilesAreOpenedPlacedOrAskedAbout) {
  Pdfs pdfs;
  testing::CommandRecorder commands({"file.open", "file.openBytes", "file.place", "file.activate", "swatch.load"});
  commands.answer("file.openBytes", json::Value(js(R"({"index":1,"warnings":["", 5, "font skipped"]})")));
  Session& s = commands.session();
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  const std::uint64_t uid = s.docs[0].uid;
  Services services;
  services.picked_files = std::make_shared<PickedFiles>();
  DesignApp app(s, services);
  testing::Harness h;
  Host host(app);
  h.frame(host);
  h.frame(host);
  auto deliver = [&](std::vector<PickedFile> files) {
    // From another thread, as pickers deliver.
    std::thread([&] {
      std::lock_guard lock(services.picked_files->mutex);
      for (auto& f : files) services.picked_files->files.push_back(std::move(f));
    }).join();
    h.frame(host);
  };
  deliver({{uid, "place", "THREE.PDF", pdfs.bytes("THREE.PDF")}, {uid, "place", "one.pdf", pdfs.bytes("one.pdf")}});
  ASSERT_TRUE(app.ui_state.dialog.has_value());
  ASSERT_EQ(app.ui_state.dialog->id, "pdfImport");
  EXPECT_EQ(*app.ui_state.dialog->field("pages"), json::Value(3));
  EXPECT_EQ(*app.ui_state.dialog->field("page"), json::Value("1"));
  EXPECT_TRUE(app.file_picking.pending_pdf_import.has_value());
  EXPECT_EQ(app.ui_state.status, "one.pdf: import cancelled while a dialog is open; choose the file again");
  // Its confirmation places the page asked for, in the document the pick started from.
  app.ui_state.dialog->set("page", "0");
  app.ui_state.dialog->set("crop", "trim");
  h.key(Key::Enter);
  h.frame(host);
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  ASSERT_GE(commands.calls().size(), 2u);
  const auto& place = commands.calls().back();
  EXPECT_EQ(place.name, "file.place");
  EXPECT_EQ(*place.params.find("pdfPage"), json::Value(1));
  EXPECT_EQ(*place.params.find("pdfCrop"), json::Value("trim"));
  EXPECT_EQ(*place.params.find("name"), json::Value("THREE.PDF"));
  EXPECT_EQ(app.confirm_pdf_import(1, "crop").error(), "PDF import cancelled: no pending file");

  std::size_t before = commands.calls().size();
  deliver({{uid, "place", "one.pdf", pdfs.bytes("one.pdf")},
           {uid, "open", "notes.txt", {'x'}},
           {uid, "drop", "Colours.ASE", {7}},
           {std::nullopt, "open", "Book.Quorvel", {1, 2}}});
  std::vector<std::string> names;
  for (std::size_t i = before; i < commands.calls().size(); ++i) names.push_back(commands.calls()[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"file.activate", "file.place", "file.activate", "file.place",
                                             "file.activate", "swatch.load", "file.openBytes"}));
  EXPECT_EQ(*commands.calls().back().params.find("name"), json::Value("Book"));
  // The open's warnings: the texts that are not empty, as the status line and an alert.
  ASSERT_TRUE(app.ui_state.dialog.has_value());
  EXPECT_EQ(app.ui_state.dialog->id, "alert");
  EXPECT_EQ(*app.ui_state.dialog->field("title"), json::Value("Import Warnings"));

  // A pick whose document has closed lands nowhere.
  app.ui_state.dialog.reset();
  before = commands.calls().size();
  deliver({{uid + 1000, "place", "late.png", {1}}});
  EXPECT_EQ(commands.calls().size(), before);
  EXPECT_EQ(app.ui_state.status, "late.png: Import cancelled: the originating document has closed");
}

TEST(Files, ClosingTheTargetCancelsAWaitingPdfImport) {
  Pdfs pdfs;
  testing::CommandRecorder commands({"file.place", "file.activate"});
  Session& s = commands.session();
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  Services services;
  services.picked_files = std::make_shared<PickedFiles>();
  services.picked_files->files.push_back({s.docs[0].uid, "place", "three.pdf", pdfs.bytes("THREE.PDF")});
  DesignApp app(s, services);
  testing::Harness h;
  Host host(app);
  h.frame(host);
  h.frame(host);
  ASSERT_EQ(app.ui_state.dialog->id, "pdfImport");
  s.close_document(0);
  h.frame(host);
  EXPECT_FALSE(app.ui_state.dialog.has_value());
  EXPECT_FALSE(app.file_picking.pending_pdf_import.has_value());
  EXPECT_EQ(app.ui_state.status, "PDF import cancelled: the originating document has closed");
}

// Picking through the file dialog service, and dropping files on the window.
TEST(Files, PickedAndDroppedPaths) {
  Pdfs pdfs;
  testing::CommandRecorder commands({"file.open", "file.place", "file.activate"});
  commands.answer("file.place", std::unexpected(EngineError::doc("not a picture")));
  Session& s = commands.session();
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  std::optional<fs::path> chosen;
  Services services;
  services.pick_file = [&](std::string_view, std::string_view) { return chosen; };
  services.read = [](const fs::path& p) -> std::expected<std::vector<std::uint8_t>, std::string> {
    std::ifstream in(p, std::ios::binary);
    return ::qv::test::read_stream_bytes(in);
  };
  DesignApp app(s, services);
  EXPECT_EQ(*app.run("app.placeDialog", json::Object()), json::Value());  // cancelled
  EXPECT_TRUE(commands.calls().empty());
  chosen = pdfs.dir / "THREE.PDF";
  EXPECT_EQ(*app.run("app.placeDialog", json::Object()), json::Value());
  EXPECT_EQ(app.ui_state.dialog->id, "pdfImport");
  EXPECT_EQ(*app.ui_state.dialog->field("target"), json::Value(s.docs[0].uid));
  app.ui_state.dialog.reset();
  chosen = pdfs.dir / "one.pdf";
  auto placed = app.run("app.placeDialog", json::Object());
  EXPECT_EQ(placed.error(), "not a picture");
  EXPECT_EQ(*app.ui_state.dialog->field("title"), json::Value("Can't Place the File"));
  EXPECT_EQ(*app.ui_state.dialog->field("file"), json::Value("one.pdf"));

  // Dropped: documents open, everything else is placed; 1,000 names that are not UTF-8 keep their bytes.
  testing::Harness h;
  Host host(app);
  h.frame(host);
  const std::size_t before = commands.calls().size();
  h.drop("/tmp/A.IDML").drop("/tmp/photo.jpg").drop("");
  for (int i = 0; i < 1000; ++i) h.drop("/tmp/\xff\xfe" + std::to_string(i) + ".quorvel");
  h.frame(host);
  ASSERT_EQ(commands.calls().size(), before + 1002);
  EXPECT_EQ(commands.calls()[before].name, "file.open");
  EXPECT_EQ(commands.calls()[before + 1].name, "file.place");
  EXPECT_EQ(*commands.calls()[before + 2].params.find("path"), json::Value("/tmp/\xff\xfe" "0.quorvel"));
}

// A picker thread delivers while frames run: every file lands once, in order.
TEST(Files, PickedFilesFromAnotherThreadWhileFramesRun) {
  testing::CommandRecorder commands({"file.place", "file.activate"});
  Session& s = commands.session();
  s.add_document(DocState(Document{}, std::nullopt));
  s.set_active(0);
  Services services;
  services.picked_files = std::make_shared<PickedFiles>();
  DesignApp app(s, services);
  testing::Harness h;
  Host host(app);
  h.frame(host);
  std::atomic<bool> done{false};
  std::thread picker([&] {
    for (int i = 0; i < 300; ++i) {
      std::lock_guard lock(services.picked_files->mutex);
      services.picked_files->files.push_back({s.docs[0].uid, "place", std::to_string(i) + ".png", {1}});
    }
    done = true;
  });
  while (!done) h.frame(host);
  picker.join();
  h.frame(host);
  std::vector<std::string> placed;
  for (const auto& c : commands.calls()) {
    if (c.name == "file.place") placed.emplace_back(*c.params.find("name")->as_string());
  }
  ASSERT_EQ(placed.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(placed[i], std::to_string(i) + ".png");
}

// The window asking for a path itself, as it does without a file dialog: one document open, files
// read from disk, the file commands recorded, a first frame shown.
struct InAppPicker {
  testing::CommandRecorder commands;
  Session& s;
  DesignApp app;
  testing::Harness h;
  Host host;
  static Services reading() {
    Services services;
    services.picked_files = std::make_shared<PickedFiles>();
    services.read = [](const fs::path& p) -> std::expected<std::vector<std::uint8_t>, std::string> {
      std::ifstream in(p, std::ios::binary);
      if (!in) return std::unexpected(std::string("No such file or directory"));
      return ::qv::test::read_stream_bytes(in);
    };
    return services;
  }
  static Session& with_document(Session& session) {
    session.add_document(DocState(Document{}, std::nullopt));
    session.set_active(0);
    return session;
  }
  InAppPicker()
      : commands({"file.open", "file.openBytes", "file.place", "file.activate"}),
        s(with_document(commands.session())),
        app(s, reading()),
        host(app) {
    app.services.request_pick = [this](const ImportRequest& r) { app.file_picking.path_picker = r; };
    h.frame(host);
  }
};

// Without a file dialog the window asks for a path itself and delivers the file as a picked one.
TEST(Files, TheInAppPickerDeliversThroughPickedFiles) {
  Pdfs pdfs;
  InAppPicker picker;
  auto& [commands, s, app, h, host] = picker;
  EXPECT_EQ(*app.run("app.placeDialog", json::Object()), json::Value());
  ASSERT_TRUE(app.file_picking.path_picker.has_value());
  EXPECT_EQ(app.file_picking.path_picker->document, s.docs[0].uid);
  app.file_picking.path_picker_text = (pdfs.dir / "nothing.png").string();
  h.key(Key::Enter);
  h.frame(host);
  EXPECT_TRUE(app.file_picking.path_picker.has_value());
  EXPECT_NE(app.file_picking.path_picker_error.find("nothing.png: No such file or directory"),
            std::string::npos);
  // The field has the keyboard again, its text selected: the next path is typed over it.
  h.frame(host);
  h.type((pdfs.dir / "one.pdf").string());
  h.frame(host);
  h.key(Key::Enter);
  h.frame(host);
  h.frame(host);
  EXPECT_FALSE(app.file_picking.path_picker.has_value());
  ASSERT_FALSE(commands.calls().empty());
  EXPECT_EQ(commands.calls().back().name, "file.place");
  EXPECT_EQ(*commands.calls().back().params.find("name"), json::Value("one.pdf"));
  // Escape closes the picker without a file.
  (void)app.run("app.openDialog", json::Object());
  h.key(Key::Escape);
  h.frame(host);
  EXPECT_FALSE(app.file_picking.path_picker.has_value());
}

// A document chosen in the window's field to open is opened from its path, so that it keeps its file
// (Save writes there, Revert reads it); a path that is not there stays in the field with the reason,
// and any other file chosen to open is still placed from its bytes.
TEST(Files, TheInAppPickerOpensADocumentFromItsPath) {
  Pdfs pdfs;
  std::ofstream(pdfs.dir / "letter.quorvel") << "a document";
  struct Case {
    const char* name;
    const char* file;
    const char* command;  // the command run, or null for the field kept with an error
    const char* key;      // its parameter that names the file
    const char* value;    // that parameter's value (the file name; a path is taken from pdfs.dir)
    bool relative = false;  // typed relative to the working folder, pdfs.dir meanwhile
  };
  const Case cases[] = {
      {"a document opens from its path", "letter.quorvel", "file.open", "path", "letter.quorvel"},
      {"a document not there keeps the field", "none.quorvel", nullptr, nullptr, nullptr},
      {"a graphic chosen to open is placed", "one.pdf", "file.place", "name", nullptr},
      {"a document typed relative to the working folder opens from its whole path", "letter.quorvel", "file.open",
       "path", "letter.quorvel", true},
  };
  for (const Case& k : cases) {
    InAppPicker picker;
    auto& [commands, s, app, h, host] = picker;
    (void)app.run("app.openDialog", json::Object());
    ASSERT_TRUE(app.file_picking.path_picker.has_value()) << k.name;
    const std::filesystem::path working = std::filesystem::current_path();
    if (k.relative) std::filesystem::current_path(pdfs.dir);
    const std::string path = k.relative ? (std::filesystem::current_path() / k.file).string() : (pdfs.dir / k.file).string();
    app.file_picking.path_picker_text = k.relative ? std::string(k.file) : path;
    const std::size_t before = commands.calls().size();
    h.key(Key::Enter);
    h.frame(host);
    h.frame(host);
    std::filesystem::current_path(working);
    std::vector<testing::CommandRecorder::Call> files;
    for (std::size_t i = before; i < commands.calls().size(); ++i) {
      if (commands.calls()[i].name != "file.activate") files.push_back(commands.calls()[i]);
    }
    if (k.command == nullptr) {
      EXPECT_TRUE(files.empty()) << k.name << ": " << files.front().name;
      EXPECT_TRUE(app.file_picking.path_picker.has_value()) << k.name;
      EXPECT_NE(app.file_picking.path_picker_error.find("none.quorvel: No such file or directory"),
                std::string::npos)
          << k.name << ": " << app.file_picking.path_picker_error;
      continue;
    }
    EXPECT_FALSE(app.file_picking.path_picker.has_value())
        << k.name << ": " << app.file_picking.path_picker_error;
    ASSERT_EQ(files.size(), 1u) << k.name;
    EXPECT_EQ(files[0].name, k.command) << k.name;
    const json::Value* given = files[0].params.find(k.key);
    ASSERT_NE(given, nullptr) << k.name;
    EXPECT_EQ(*given, json::Value(k.value ? path : std::string(k.file))) << k.name;
  }
}

}  // namespace routing_test
}  // namespace qv::ui
