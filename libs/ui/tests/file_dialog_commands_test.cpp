// The file, document and page commands, the commands that open seeded document dialogs, and closing
// a document from the keyboard, on a real session (or one that records its commands, where what the
// engine is sent matters) in the headless harness with fake pickers and a fake file writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "base/base64.hpp"
#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "engine/session.hpp"
#include "format/notes.hpp"
#include "ui/app.hpp"
#include "ui/menus/file_commands.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/state.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace file_dialog_commands_test {

namespace fs = std::filesystem;

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
std::string compact(const json::Value& v) { return *json::to_compact(v); }
std::string said(const std::expected<json::Value, std::string>& r) { return r ? compact(*r) : "error: " + r.error(); }

// The pickers and the writer as a test scripts them, with what the interface asked of them.
struct FakePlatform {
  std::optional<fs::path> pick;  // what the open picker answers (none: cancelled)
  std::optional<fs::path> save;  // what the save picker answers
  std::optional<std::string> write_error;
  std::vector<std::string> kinds, names;  // asked of the open and the save picker
  std::vector<std::string> languages;     // the open picker was asked to name its filters in
  std::map<fs::path, std::vector<std::uint8_t>> written;
  std::vector<ImportRequest> requests;

  Services services() {
    Services s;
    s.pick_file = [this](std::string_view kind, std::string_view language) {
      kinds.emplace_back(kind);
      languages.emplace_back(language);
      return pick;
    };
    s.save_file = [this](std::string_view name) {
      names.emplace_back(name);
      return save;
    };
    s.write = [this](const fs::path& p, std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
      if (write_error) return std::unexpected(*write_error);
      written[p] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
      return {};
    };
    s.request_pick = [this](const ImportRequest& r) { requests.push_back(r); };
    return s;
  }
};

// The whole interface over `session`, drawn until the canvas knows its rectangle.
struct Desk {
  FakePlatform platform;
  DesignApp app;
  testing::Harness h{{1440.0f, 900.0f}};
  testing::DesignHost host{app};
  fs::path dir = fs::temp_directory_path() / ("qv_file_commands_" + std::to_string(::getpid()));

  explicit Desk(Session& session) : app(session, {}) {
    app.services = platform.services();
    app.widgets.start_screen = {};
    fs::create_directories(dir);
    frames(3);
  }
  ~Desk() { fs::remove_all(dir); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.frame(host);
  }
  Session& session() { return app.session(); }
  std::string run(std::string_view name, std::string_view params = "{}") { return said(app.run(name, js(params))); }
  json::Value engine(std::string_view name, std::string_view params = "{}") {
    auto r = session().execute(name, js(params));
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message());
    return r ? std::move(*r) : json::Value();
  }
  void document(int pages = 1, std::string_view title = "") {
    engine("file.new", R"({"facingPages": false})");
    if (pages > 1) engine("layout.pages.insert", R"({"count": )" + std::to_string(pages - 1) + "}");
    if (!title.empty()) retitle(title);
    frames(3);
  }
  // The active document's own title, as if it came so from a file.
  void retitle(std::string_view title) {
    DocState& d = *session().active_doc();
    Document copy = *d.document;
    copy.title = std::string(title);
    d.document = std::make_shared<const Document>(std::move(copy));
  }
  std::uint64_t frame(std::string_view extra = "") {
    const json::Value made = engine("frame.create", std::string(R"({"rect": [36, 36, 200, 200])") +
                                                         (extra.empty() ? "" : ", ") + std::string(extra) + "}");
    return made.find("id")->as_u64().value_or(0);
  }
  void select(std::uint64_t id) {
    DocState& d = *session().active_doc();
    d.selection = {};
    d.selection.items = {ItemId{id}};
  }
  std::string dialog() const { return app.ui_state.dialog ? app.ui_state.dialog->id : ""; }
  std::string field(std::string_view key) const {
    const json::Value* v = app.ui_state.dialog ? app.ui_state.dialog->field(key) : nullptr;
    return v ? compact(*v) : "absent";
  }
};

// A session whose commands only record what they are sent, over documents made by a real one.
struct Recorded {
  testing::CommandRecorder commands;
  explicit Recorded(std::vector<std::string> names) : commands(std::move(names)) {}
  void add(const DocState& from) {
    DocState d(*from.document, from.path);
    d.selection = from.selection;
    d.show_parents = from.show_parents;
    commands.session().add_document(std::move(d));
    commands.session().set_active(commands.session().docs.size() - 1);
  }
  std::string sent() const {
    std::string out;
    for (const auto& c : commands.calls()) out += (out.empty() ? "" : " ") + c.name + compact(c.params);
    return out;
  }
};

// ---- Saving ----

TEST(FileCommands, SaveAsksOnlyForANeverSavedDocument) {
  Session s;
  Desk d(s);
  // Without a document there is nothing to save: no picker asks where, for the save to refuse after.
  d.platform.save = std::nullopt;
  for (const char* command : {"app.save", "app.saveDialog", "app.saveCopyDialog", "app.packageDialog"}) {
    EXPECT_EQ(d.run(command), "error: no document open") << command;
  }
  EXPECT_TRUE(d.platform.names.empty());

  d.document(1, "Brochure");
  d.frame();
  // Never saved: the picker, cancelled (nothing changes), then answered (saved there).
  EXPECT_EQ(d.run("app.save"), "null");
  EXPECT_TRUE(s.active_doc()->dirty());
  d.platform.save = d.dir / "b.quorvel";
  const std::string through_save = d.run("app.save");
  EXPECT_TRUE(fs::exists(d.dir / "b.quorvel"));
  EXPECT_FALSE(s.active_doc()->dirty());
  EXPECT_EQ(s.active_doc()->path, d.dir / "b.quorvel");
  EXPECT_EQ(d.platform.names, (std::vector<std::string>{"Brochure.quorvel", "Brochure.quorvel"}));
  // What Save answered is what Save As answers for the same document and place.
  s.docs.front().path.reset();
  EXPECT_EQ(d.run("app.saveDialog"), through_save);
  // With a path: saved there, no picker.
  d.frame();
  fs::remove(d.dir / "b.quorvel");
  EXPECT_NE(d.run("app.save").substr(0, 6), "error:");
  EXPECT_TRUE(fs::exists(d.dir / "b.quorvel"));
  EXPECT_EQ(d.platform.names.size(), 3u);
  // Save a Copy: its own name, the copy written, the document keeps its file and its changes.
  d.frame();
  d.platform.save = d.dir / "copy.quorvel";
  EXPECT_NE(d.run("app.saveCopyDialog").substr(0, 6), "error:");
  EXPECT_EQ(d.platform.names.back(), "Brochure copy.quorvel");
  EXPECT_TRUE(fs::exists(d.dir / "copy.quorvel"));
  EXPECT_EQ(s.active_doc()->path, d.dir / "b.quorvel");
  EXPECT_TRUE(s.active_doc()->dirty());
  d.platform.save = std::nullopt;
  EXPECT_EQ(d.run("app.saveCopyDialog"), "null");
}

// Where the platform downloads in place of saving, Save and Save As hand the document over as a
// download and ask no picker; once it has a file, its name still comes from the title, not the file.
TEST(FileCommands, SaveDownloadsWhereThePlatformDownloads) {
  Session real;
  Desk source(real);
  source.document(1, "Flyer");
  real.active_doc()->path = "/kept/Saved.quorvel";
  Recorded r({"file.serialize", "file.saveAs"});
  r.add(real.docs.front());
  r.commands.answer("file.serialize", js(R"({"base64": "UEsDBA=="})"));
  Desk d(r.commands.session());
  std::vector<std::string> downloaded;
  d.app.services.download = [&](std::string_view name, std::span<const std::uint8_t> bytes) {
    downloaded.push_back(std::string(name) + " " + std::to_string(bytes.size()));
  };
  for (const char* id : {"app.saveDialog", "app.save"}) EXPECT_EQ(d.run(id), "null") << id;
  EXPECT_EQ(downloaded, (std::vector<std::string>{"Flyer.quorvel 4", "Flyer.quorvel 4"}));
  EXPECT_TRUE(d.platform.names.empty());
  EXPECT_EQ(r.sent(), R"(file.serialize{} file.saveAs{"path":"Flyer.quorvel"} file.serialize{} file.saveAs{"path":"Flyer.quorvel"})");
}

// A title comes from an opened file: as a suggested name it can never leave the picker's folder.
TEST(FileCommands, SuggestedNamesFromHostileTitles) {
  Session s;
  Desk d(s);
  d.document();
  std::string huge(1 << 20, 'x');
  huge[10] = '\0';
  huge[20] = '\xff';
  huge[30] = '/';
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"../a", "a.quorvel"}, {"/etc/x", "etcx.quorvel"}, {".hidden", "hidden.quorvel"}, {"a\u0007b", "ab.quorvel"},
      {"a\\..\\b", "a..b.quorvel"}, {"...", "Untitled.quorvel"}, {"", "Untitled.quorvel"},
  };
  for (const auto& c : cases) {
    d.retitle(c.title);
    EXPECT_EQ(menus::suggested_name(d.app.session(), "{}.quorvel"), c.name) << c.title;
  }
  d.retitle(huge);
  for (const char* pattern : {"{}.quorvel", "{} copy.quorvel", "{} Folder"}) {
    const std::string name = menus::suggested_name(d.app.session(), pattern);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    EXPECT_TRUE(utf8::valid(name));
  }
  d.platform.save = std::nullopt;
  for (const char* id : {"app.saveDialog", "app.saveCopyDialog", "app.packageDialog"}) EXPECT_EQ(d.run(id), "null") << id;
  for (const std::string& name : d.platform.names) EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(FileCommands, PackageTellsWhatWentWhere) {
  Session real;
  Desk source(real);
  source.document(1, "Book");
  // The engine refusing the chosen place (a file, not a folder): its error comes back as it is.
  source.platform.save = source.dir / "Book Folder";
  std::ofstream(source.dir / "Book Folder") << "not a folder";
  json::Object args;
  args.insert_or_assign("dir", json::Value((source.dir / "Book Folder").string()));
  const auto engine = real.execute("file.package", json::Value(std::move(args)));
  ASSERT_FALSE(engine.has_value());
  EXPECT_EQ(engine.error().message(), (source.dir / "Book Folder").string() + ": output path is not a directory");
  EXPECT_EQ(source.run("app.packageDialog"), "error: " + engine.error().message());
  EXPECT_EQ(source.platform.names, std::vector<std::string>{"Book Folder"});

  const struct {
    const char* answer;
    const char* status;
  } cases[] = {
      {R"({"files": ["a.quorvel", "Links/x.png", "Fonts/y.otf"], "dir": "/tmp/Book Folder"})",
       "Packaged 3 files into /tmp/Book Folder"},
      {R"({"files": 3, "dir": 7})", "Packaged 0 files into "},
      {"null", "Packaged 0 files into "},
  };
  for (const auto& c : cases) {
    Recorded r({"file.package"});
    r.add(real.docs.front());
    r.commands.answer("file.package", js(c.answer));
    Desk d(r.commands.session());
    d.platform.save = "/tmp/Book Folder";
    EXPECT_EQ(d.run("app.packageDialog"), compact(js(c.answer)));
    EXPECT_EQ(d.app.ui_state.status, c.status);
    EXPECT_EQ(r.sent(), R"(file.package{"dir":"/tmp/Book Folder"})");
  }
  // A failing package leaves the status line alone.
  Recorded r({"file.package"});
  r.add(real.docs.front());
  r.commands.answer("file.package", std::unexpected(EngineError::doc("disk full")));
  Desk d(r.commands.session());
  d.platform.save = "/tmp/P";
  d.app.ui_state.status = "before";
  EXPECT_EQ(d.run("app.packageDialog"), "error: disk full");
  EXPECT_EQ(d.app.ui_state.status, "disk full");  // DesignApp::run shows every engine error
}

// ---- Placing ----

TEST(FileCommands, PlaceWithOptionsMapsWordAndRtfStyles) {
  Session real;
  Desk source(real);
  source.document();
  const struct {
    const char* path;
    const char* sent;
    const char* dialog;
  } cases[] = {
      {"/in/Letter.DOCX", R"(place.styles{"path":"/in/Letter.DOCX"})", "importOptions"},
      {"/in/notes.rtf", R"(place.styles{"path":"/in/notes.rtf"})", "importOptions"},
      {"/in/photo.png", R"(file.place{"path":"/in/photo.png"})", ""},
      {"/in/plain.txt", R"(file.place{"path":"/in/plain.txt"})", ""},
      {"/in/docx", R"(file.place{"path":"/in/docx"})", ""},
  };
  for (const auto& c : cases) {
    Recorded r({"place.styles", "file.place"});
    r.add(real.docs.front());
    r.commands.answer("place.styles", js(R"({"paragraph": ["Body", "Head"], "character": ["Em"], "conflicts": ["Body"]})"));
    Desk d(r.commands.session());
    d.platform.pick = c.path;
    EXPECT_EQ(d.run("app.placeWithOptions"), "null") << c.path;
    EXPECT_EQ(d.platform.kinds, std::vector<std::string>{"place"});
    EXPECT_EQ(r.sent(), c.sent);
    EXPECT_EQ(d.dialog(), c.dialog) << c.path;
    if (std::string_view(c.dialog) == "importOptions") {
      EXPECT_EQ(d.field("path"), compact(json::Value(c.path)));
      EXPECT_EQ(d.field("styles"), R"(["Body","Head"])");
      EXPECT_EQ(d.field("charStyles"), R"(["Em"])");
      EXPECT_EQ(d.field("conflicts"), R"(["Body"])");
      EXPECT_EQ(d.field("styleConflicts"), R"("useExisting")");
      EXPECT_EQ(d.field("removeStyles"), "false");
      EXPECT_EQ(d.field("map"), "{}");
    }
  }
  // Cancelled: nothing sent; a failing style read is the outcome and opens nothing.
  Recorded r({"place.styles", "file.place"});
  r.add(real.docs.front());
  r.commands.answer("place.styles", std::unexpected(EngineError::doc("not a Word file")));
  Desk d(r.commands.session());
  EXPECT_EQ(d.run("app.placeWithOptions"), "null");
  EXPECT_EQ(r.sent(), "");
  d.platform.pick = "/in/x.docx";
  EXPECT_EQ(d.run("app.placeWithOptions"), "error: not a Word file");
  EXPECT_EQ(d.dialog(), "");
}

TEST(FileCommands, PlaceAndLinkBesideTheSelectedTextFrame) {
  Session real;
  Desk source(real);
  source.document();
  const std::uint64_t text = source.frame(R"("content": "text", "text": "Hello")");
  const std::uint64_t graphic = source.frame();
  const std::uint64_t on_parent = source.frame(R"("content": "text", "spread": {"kind": "parent", "index": 0})");
  const StoryId story = real.active_doc()->document->item(ItemId{text})->content.text()->story;
  const StoryId parent_story = real.active_doc()->document->item(ItemId{on_parent})->content.text()->story;
  const struct {
    std::optional<std::uint64_t> selected;
    std::string outcome;
    std::string sent;
  } cases[] = {
      {std::nullopt, "error: select a text frame", ""},
      {graphic, "error: select a text frame", ""},
      {text, "null",
       "story.placeAndLink{\"rect\":[60.0,60.0,224.0,224.0],\"spread\":0,\"story\":" + std::to_string(story.value) + "}"},
      {on_parent, "null",
       "story.placeAndLink{\"rect\":[60.0,60.0,224.0,224.0],\"spread\":{\"index\":0,\"kind\":\"parent\"},\"story\":" +
           std::to_string(parent_story.value) + "}"},
  };
  for (const auto& c : cases) {
    if (c.selected) {
      source.select(*c.selected);
    } else {
      real.active_doc()->selection = {};
    }
    Recorded r({"story.placeAndLink"});
    r.add(real.docs.front());
    Desk d(r.commands.session());
    EXPECT_EQ(d.run("app.placeAndLink"), c.outcome);
    EXPECT_EQ(r.sent(), c.sent);
  }
  // On the real engine the copy is placed, linked to the selected frame's story.
  source.select(text);
  const DocState& after = *real.active_doc();
  const std::string answer = source.run("app.placeAndLink");
  ASSERT_FALSE(after.selection.items.empty());
  EXPECT_EQ(answer, R"({"id":)" + std::to_string(after.selection.items.front().value) + R"(,"story":)" +
                        std::to_string(after.selection.items.front().value + 1) + "}");
  ASSERT_EQ(after.selection.items.size(), 1u);
  const qv::Item* placed = after.document->item(after.selection.items.front());
  ASSERT_TRUE(placed && placed->content.text());
  const Story* copy = after.document->story(placed->content.text()->story);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->text), "Hello");
  EXPECT_EQ(copy->link->first, story);
}

TEST(FileCommands, GraphicCellAndLoadSwatchesAskTheirPicker) {
  Recorded r({"table.placeGraphic", "swatch.load"});
  Desk d(r.commands.session());
  // Without a document neither asks for a file: their commands could only refuse.
  EXPECT_EQ(d.run("app.graphicCell"), "error: no document open");
  EXPECT_EQ(d.run("app.loadSwatches"), "error: no document open");
  EXPECT_TRUE(d.platform.kinds.empty());
  EXPECT_FALSE(d.app.file_picking.path_picker.has_value());
  r.commands.session().add_document(DocState(Document{}, std::nullopt));
  r.commands.session().set_active(0);
  EXPECT_EQ(d.run("app.graphicCell"), "null");  // cancelled
  EXPECT_EQ(d.run("app.loadSwatches"), "null");
  EXPECT_EQ(d.platform.kinds, (std::vector<std::string>{"place", "swatches"}));
  d.platform.pick = "/in/a.ase";
  EXPECT_EQ(d.run("app.loadSwatches"), "null");
  d.platform.pick = "/in/cell.png";
  EXPECT_EQ(d.run("app.graphicCell"), "null");
  EXPECT_EQ(r.sent(), R"(swatch.load{"path":"/in/a.ase"} table.placeGraphic{"path":"/in/cell.png"})");
  // Without a picker: the window's path field asks for the graphic cell's file, and runs the command
  // again with it; swatches are asked for asynchronously.
  d.app.services.pick_file = {};
  EXPECT_EQ(d.run("app.graphicCell"), "null");
  ASSERT_TRUE(d.app.file_picking.path_picker && d.app.file_picking.path_picker_action);
  EXPECT_EQ(d.app.file_picking.path_picker->kind, "place");
  EXPECT_EQ(d.app.file_picking.path_picker_action->command, "app.graphicCell");
  EXPECT_EQ(d.run("app.graphicCell", R"({"path": "/in/field.png"})"), "null");
  EXPECT_EQ(r.sent(), R"(swatch.load{"path":"/in/a.ase"} table.placeGraphic{"path":"/in/cell.png"} )"
                      R"(table.placeGraphic{"path":"/in/field.png"})");
  d.app.file_picking.path_picker.reset();
  d.app.file_picking.path_picker_action.reset();
  EXPECT_EQ(d.run("app.loadSwatches"), "null");
  ASSERT_EQ(d.platform.requests.size(), 1u);
  EXPECT_EQ(d.platform.requests[0].kind, "swatches");
}

// Convert Cell to Graphic Cell… asks for a file only with the selection in a table: without it, its
// engine command refuses whatever the file, so the row refuses with that command's reason first.
// Given a path, as a control client gives it, the command decides.
TEST(FileCommands, GraphicCellAsksForAFileOnlyInATable) {
  Session real;
  Desk d(real);
  d.document();
  const std::uint64_t frame = d.frame(R"("content": "text", "text": "ab")");
  d.select(frame);
  EXPECT_EQ(d.run("app.graphicCell"), "error: place the insertion point in a table");
  EXPECT_TRUE(d.platform.kinds.empty());
  d.app.services.pick_file = {};
  EXPECT_EQ(d.run("app.graphicCell"), "error: place the insertion point in a table");
  EXPECT_FALSE(d.app.file_picking.path_picker.has_value());
  EXPECT_EQ(d.run("app.graphicCell", R"({"path": "/in/cell.png"})"),
            "error: command `table.placeGraphic` is not available right now: place the insertion point in a table");
  d.app.services = d.platform.services();
  d.engine("text.placeCaret", R"({"frame": )" + std::to_string(frame) + R"(, "point": [37, 37]})");
  d.engine("table.insert", R"({"rows": 2, "cols": 2})");
  EXPECT_EQ(d.run("app.graphicCell"), "null");  // cancelled
  EXPECT_EQ(d.platform.kinds, std::vector<std::string>{"place"});
}

// Every open picker of the File menu is asked in the interface language, which names its filters.
TEST(FileCommands, PickersAreAskedInTheInterfaceLanguage) {
  Recorded r({"table.placeGraphic", "swatch.load", "place.styles", "file.place", "file.open"});
  Desk d(r.commands.session());
  // Placing needs a document to place into.
  r.commands.session().add_document(DocState(Document{}, std::nullopt));
  r.commands.session().set_active(0);
  for (const char* language : {"", "uk"}) {
    d.app.ui_state.language = language;
    d.platform.kinds.clear();
    d.platform.languages.clear();
    for (const char* command : {"app.openDialog", "app.placeDialog", "app.placeWithOptions", "app.graphicCell",
                                "app.loadSwatches"}) {
      EXPECT_EQ(d.run(command), "null") << command;  // cancelled
    }
    EXPECT_EQ(d.platform.kinds, (std::vector<std::string>{"open", "place", "place", "place", "swatches"}));
    EXPECT_EQ(d.platform.languages, std::vector<std::string>(5, language));
  }
}

// ---- Swatch exchange ----

TEST(FileCommands, SaveSwatchesWritesTheEnginesBytes) {
  {  // The real engine: the document's colour swatches as it writes them, at the path.
    Session real;
    Desk d(real);
    d.document();
    const auto engine = real.execute("swatch.save", json::Object());
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    const std::vector<std::uint8_t> file = base64::decode_lenient(*engine->find("base64")->as_string());
    EXPECT_EQ(d.run("app.saveSwatches", R"({"path": "/out/s.ase"})"),
              R"({"bytes":)" + std::to_string(file.size()) + R"(,"path":"/out/s.ase"})");
    EXPECT_EQ(d.platform.written.at("/out/s.ase"), file);
  }
  Recorded r({"swatch.save"});
  const std::string ase("ASEF\x00\x01\x00\x00 swatches", 18);
  const std::vector<std::uint8_t> bytes(ase.begin(), ase.end());
  json::Object answer;
  answer.insert_or_assign("base64", json::Value(base64::encode_wrapped(bytes, 8)));
  r.commands.answer("swatch.save", json::Value(std::move(answer)));
  Desk d(r.commands.session());
  // Without a document no save chooser is asked.
  EXPECT_EQ(d.run("app.saveSwatches"), "error: no document open");
  EXPECT_TRUE(d.platform.names.empty());
  r.commands.session().add_document(DocState(Document{}, std::nullopt));
  r.commands.session().set_active(0);
  // With a path: no picker, the engine's bytes (sent in wrapped lines) at the path.
  EXPECT_EQ(d.run("app.saveSwatches", R"({"path": "/out/s.ase"})"),
            R"({"bytes":)" + std::to_string(bytes.size()) + R"(,"path":"/out/s.ase"})");
  EXPECT_TRUE(d.platform.names.empty());
  EXPECT_EQ(d.platform.written.at("/out/s.ase"), bytes);
  EXPECT_EQ(r.sent(), "swatch.save{}");
  // A path of another type counts as absent: the picker, cancelled, and the engine not asked.
  EXPECT_EQ(d.run("app.saveSwatches", R"({"path": 5})"), "null");
  EXPECT_EQ(d.platform.names, std::vector<std::string>{"Swatches.ase"});
  EXPECT_EQ(r.commands.calls().size(), 1u);
  d.platform.save = "/out/picked.ase";
  EXPECT_EQ(d.run("app.saveSwatches"), R"({"bytes":)" + std::to_string(bytes.size()) + R"(,"path":"/out/picked.ase"})");
  // The writer's failure, and no writer.
  d.platform.write_error = "read-only file system";
  EXPECT_EQ(d.run("app.saveSwatches"), "error: read-only file system");
  d.app.services.write = {};
  EXPECT_EQ(d.run("app.saveSwatches"), "error: no writer");

  // The engine's answer without its bytes writes nothing; junk between the letters is passed over.
  const struct {
    const char* answer;
    std::string outcome;
    std::optional<std::string> file;
  } cases[] = {
      {"{}", "error: swatch.save gave no swatch data", std::nullopt},
      {R"({"base64": 12})", "error: swatch.save gave no swatch data", std::nullopt},
      {"null", "error: swatch.save gave no swatch data", std::nullopt},
      {R"({"base64": "QU\nJD!*=="})", R"({"bytes":3,"path":"/out/s.ase"})", "ABC"},
      {R"({"base64": ""})", R"({"bytes":0,"path":"/out/s.ase"})", ""},
  };
  for (const auto& c : cases) {
    Recorded bare({"swatch.save"});
    bare.commands.answer("swatch.save", js(c.answer));
    Desk e(bare.commands.session());
    e.platform.written["/out/s.ase"] = {'o', 'l', 'd'};
    EXPECT_EQ(e.run("app.saveSwatches", R"({"path": "/out/s.ase"})"), c.outcome) << c.answer;
    const std::vector<std::uint8_t>& now = e.platform.written.at("/out/s.ase");
    EXPECT_EQ(std::string(now.begin(), now.end()), c.file.value_or("old")) << c.answer;
  }
}

// ---- Documents and pages ----

TEST(FileCommands, NextAndPreviousDocument) {
  const struct {
    std::size_t docs;
    std::optional<std::size_t> active;
    std::string next, previous;  // the outcome of each from the same start
  } cases[] = {
      {0, std::nullopt, "null", "null"}, {1, 0, "0", "0"},      {2, 0, "1", "1"},        {2, 1, "0", "0"},
      {3, 2, "0", "1"},                  {3, 0, "1", "2"},      {3, std::nullopt, "1", "2"},
  };
  for (const auto& c : cases) {
    for (const bool next : {true, false}) {
      Session s;
      Desk d(s);
      for (std::size_t i = 0; i < c.docs; ++i) d.document();
      s.active = c.active;
      EXPECT_EQ(d.run(next ? "window.nextDocument" : "window.previousDocument"), next ? c.next : c.previous)
          << c.docs << " documents, next " << next;
      if (s.active) {
        EXPECT_TRUE(d.app.panes.views.contains(s.active_doc()->uid));
      }
    }
  }
}

TEST(FileCommands, PageCommandsActOnWhatIsInView) {
  Session real;
  Desk d(real);
  for (const char* id : {"app.deletePage", "app.duplicateSpread", "app.deleteAllGuides"}) {
    EXPECT_EQ(d.run(id), "error: no document open") << id;
  }
  d.document(5);
  EXPECT_EQ(d.run("view.goToPage", R"({"page": 3})"), "null");
  d.frames(2);

  const struct {
    const char* id;
    bool parents;
    const char* sent;
  } cases[] = {
      {"app.deletePage", false, R"(layout.pages.delete{"pages":[2]})"},
      {"app.duplicateSpread", false, R"(layout.pages.duplicateSpread{"spread":2})"},
      {"app.deleteAllGuides", false, R"(guide.deleteAll{"spread":2})"},
      {"app.deleteAllGuides", true, R"(guide.deleteAll{"spread":{"index":0,"kind":"parent"}})"},
  };
  for (const auto& c : cases) {
    Recorded r({"layout.pages.delete", "layout.pages.duplicateSpread", "guide.deleteAll"});
    r.add(real.docs.front());
    r.commands.session().active_doc()->show_parents = c.parents;
    Desk e(r.commands.session());
    EXPECT_EQ(e.run("view.goToPage", R"({"page": 3})"), "null");
    e.frames(2);
    EXPECT_EQ(e.run(c.id), "null") << c.id;
    EXPECT_EQ(r.sent(), c.sent);
  }
  // On the real engine: the page in view goes, then its spread is duplicated.
  const std::size_t spreads = real.active_doc()->document->spreads.size();
  EXPECT_NE(d.run("app.deletePage").substr(0, 6), "error:");
  EXPECT_EQ(real.active_doc()->document->spreads.size(), spreads - 1);
  d.frames(2);
  EXPECT_NE(d.run("app.duplicateSpread").substr(0, 6), "error:");
  EXPECT_EQ(real.active_doc()->document->spreads.size(), spreads);
}

TEST(FileCommands, NoPageInViewMeansTheFirst) {
  Session real;
  DesignApp app(real, {});  // never drawn: the canvas has no area, so no page is in view
  ASSERT_TRUE(real.execute("file.new", js(R"({"pages": 3, "facingPages": false})")));
  Recorded r({"layout.pages.delete", "layout.pages.duplicateSpread"});
  r.add(real.docs.front());
  DesignApp recorded(r.commands.session(), {});
  EXPECT_EQ(said(recorded.run("app.deletePage", json::Object())), "null");
  EXPECT_EQ(said(recorded.run("app.duplicateSpread", json::Object())), "null");
  EXPECT_EQ(r.sent(), R"(layout.pages.delete{"pages":[0]} layout.pages.duplicateSpread{"spread":0})");
  EXPECT_EQ(menus::spread_of_page(app.session(), 99), 0u);
  EXPECT_EQ(menus::spread_of_page(app.session(), 2), 2u);
}


// ---- Seeded dialogs ----

TEST(DialogCommands, PreconditionsOpenNothing) {
  Session s;
  Desk d(s);
  const struct {
    const char* id;
    const char* params;
    std::string outcome;
    const char* dialog;
  } without_document[] = {
      {"app.qrCode", "{}", "error: no document open", ""},
      {"app.userDictionary", "{}", "error: no document open", ""},
      {"app.fittingOptions", "{}", "error: select a frame with a placed graphic", ""},
      {"app.insertTableDialog", R"({"rows": 4})", "error: place the insertion point in a text frame to create a table", ""},
      {"app.insertXrefDialog", "{}", "error: place the insertion point in text to insert a cross-reference", ""},
      {"app.footnoteOptionsDialog", "{}", "error: no document open", ""},
      {"app.rubyDialog", "{}", "error: no document open", ""},
      {"app.paragraphRulesDialog", "{}", "error: select text or a text frame", ""},
      {"app.findFontDialog", "{}", "error: no document open", ""},
      {"app.findChange", "{}", "error: no document open", ""},
      {"app.colorSettings", "{}", "null", "colorSettings"},
  };
  for (const auto& c : without_document) {
    d.app.ui_state.dialog.reset();
    EXPECT_EQ(d.run(c.id, c.params), c.outcome) << c.id;
    EXPECT_EQ(d.dialog(), c.dialog) << c.id;
  }
  EXPECT_EQ(d.field("word"), "absent");
  // The colour settings are the process's, so they answer without a document: the dialog opens on them.
  const auto settings = s.execute("color.settings", json::Object());
  ASSERT_TRUE(settings.has_value()) << settings.error().message();
  EXPECT_EQ(d.app.ui_state.dialog->fields, Dialog::new_("colorSettings", *settings).fields);
  // With a document the QR code and Find/Change open; the user dictionary opens on an empty word.
  d.document();
  for (const char* id : {"app.qrCode", "app.findChange"}) {
    d.app.ui_state.dialog.reset();
    EXPECT_EQ(d.run(id), "null") << id;
  }
  EXPECT_EQ(d.dialog(), "findChange");
  d.run("app.userDictionary");
  EXPECT_EQ(d.dialog(), "userDictionary");
  EXPECT_EQ(d.field("word"), R"("")");
  // The layers of a placed PDF: without one selected, nothing opens.
  d.app.ui_state.dialog.reset();
  EXPECT_EQ(d.run("app.layerOptions"), "error: select a placed PDF");
  EXPECT_EQ(d.dialog(), "");
  {
    // A frame showing a PDF (its bytes say so), selected.
    DocState& doc = *s.doc_mut().value();
    Document copy = *doc.document;
    Asset a;
    a.id = AssetId{77};
    a.name = "layers.pdf";
    const std::string_view head = "%PDF-1.5\n";
    a.bytes = share(std::vector<std::uint8_t>(head.begin(), head.end()));
    copy.assets.insert_or_assign(a.id, share(std::move(a)));
    qv::Item item(ItemId{900}, copy.layers.front().id, Shape::rectangle, shapes::rectangle({0, 0, 100, 100}));
    Graphic g;
    g.asset = AssetId{77};
    g.size = {100, 100};
    item.content = std::move(g);
    make_mut(copy.spreads[0]).items.push_back(share(std::move(item)));
    doc.document = std::make_shared<const Document>(std::move(copy));
    doc.selection.items = {ItemId{900}};
  }
  Recorded r({"object.pdfLayers"});
  r.add(*s.active_doc());
  r.commands.answer("object.pdfLayers", js(R"([{"name": "Notes", "visible": false}])"));
  Desk e(r.commands.session());
  EXPECT_EQ(e.run("app.layerOptions"), "null");
  EXPECT_EQ(e.field("layers"), R"([{"name":"Notes","visible":false}])");
}

TEST(DialogCommands, SeedsFromTheSelection) {
  Session s;
  Desk d(s);
  d.document();
  const std::uint64_t text = d.frame(R"("content": "text", "text": "かな漢字")");
  const StoryId story = s.active_doc()->document->item(ItemId{text})->content.text()->story;
  const std::string sid = std::to_string(story.value);
  auto select_text = [&](std::uint64_t anchor, std::uint64_t focus) {
    d.engine("text.select", "{\"story\": " + sid + ", \"anchor\": " + std::to_string(anchor) +
                                ", \"focus\": " + std::to_string(focus) + "}");
  };
  select_text(6, 12);
  d.engine("type.ruby", R"({"text": "かんじ"})");

  // Insert Table: the caller's rows beside the dialog's own defaults.
  select_text(0, 0);
  EXPECT_EQ(d.run("app.insertTableDialog", R"({"rows": 4})"), "null");
  Dialog expected = Dialog::new_("insertTable", js(R"({"rows": 4})"));
  EXPECT_EQ(d.app.ui_state.dialog->fields, expected.fields);
  EXPECT_EQ(d.field("rows"), "4");
  EXPECT_EQ(d.run("app.insertXrefDialog"), "null");
  EXPECT_EQ(d.dialog(), "insertXref");

  // Ruby: the run under the selection's start, a range's first character, the last run past the end.
  const struct {
    std::uint64_t anchor, focus;
    const char* ruby;
  } rubies[] = {
      {0, 0, R"("")"}, {6, 6, R"("")"},  // at the boundary: the earlier run
      {9, 9, R"("かんじ")"}, {6, 9, R"("かんじ")"}, {9, 6, R"("かんじ")"}, {3, 6, R"("")"}, {12, 12, R"("かんじ")"},
  };
  for (const auto& c : rubies) {
    select_text(c.anchor, c.focus);
    EXPECT_EQ(d.run("app.rubyDialog"), "null");
    EXPECT_EQ(d.field("text"), c.ruby) << c.anchor << ".." << c.focus;
  }
  s.active_doc()->selection.text->anchor = s.active_doc()->selection.text->focus = 1000;  // past the last run
  EXPECT_EQ(d.run("app.rubyDialog"), "null");
  EXPECT_EQ(d.field("text"), R"("かんじ")");
  d.select(text);
  EXPECT_EQ(d.run("app.rubyDialog"), "null");
  EXPECT_EQ(d.field("text"), R"("")");

  // Paragraph rules: exactly "ruleBelow" asks for the rule below.
  select_text(0, 0);
  for (const auto& [rule, seeded] : {std::pair{"ruleBelow", "\"ruleBelow\""}, std::pair{"RuleBelow", "\"ruleAbove\""},
                                      std::pair{"", "\"ruleAbove\""}}) {
    EXPECT_EQ(d.run("app.paragraphRulesDialog", std::string(R"({"rule": ")") + rule + "\"}"), "null");
    EXPECT_EQ(d.field("rule"), seeded) << rule;
    EXPECT_NE(d.field("current"), "absent");
  }

  // Fitting options: a text frame is refused; a placed graphic seeds its fitting.
  EXPECT_EQ(d.run("app.fittingOptions"), "error: select a frame with a placed graphic");
  const std::uint64_t picture = d.frame();
  {
    DocState& doc = *s.active_doc();
    Document copy = *doc.document;
    Graphic g;
    g.size = {100, 50};
    g.auto_fit = Fitting::fitProportionally;
    g.fit_align = 2;
    g.crop = {1.5, 0, -2, 0.0004};
    copy.item_mut(ItemId{picture})->content = Content(g);
    doc.document = std::make_shared<const Document>(std::move(copy));
  }
  d.select(picture);
  EXPECT_EQ(d.run("app.fittingOptions"), "null");
  EXPECT_EQ(d.field("autoFit"), "true");
  EXPECT_EQ(d.field("fitting"), R"("fitProportionally")");
  EXPECT_EQ(d.field("align"), "2");
  EXPECT_EQ(d.field("cropTop"), R"("1.5 pt")");
  EXPECT_EQ(d.field("cropLeft"), R"("0 pt")");
  EXPECT_EQ(d.field("cropBottom"), R"("-2 pt")");
  EXPECT_EQ(d.field("cropRight"), R"("0 pt")");

  // Footnote options: the document's own, in their JSON form; Find/Change forgets the last search.
  EXPECT_EQ(d.run("app.footnoteOptionsDialog"), "null");
  const json::Value options = json::to_value(s.active_doc()->document->footnote_options);
  ASSERT_TRUE(options.if_object() && !options.if_object()->empty());
  EXPECT_EQ(d.app.ui_state.dialog->fields, Dialog::new_("footnoteOptions", options).fields);
  s.find = FindContext::of(*s.active_doc());
  EXPECT_EQ(d.run("app.findChange"), "null");
  EXPECT_FALSE(s.find.has_value());
  EXPECT_EQ(d.run("app.findFontDialog"), "null");
  EXPECT_EQ(d.dialog(), "findFont");
}

// Every row of these families with every JSON type in each parameter, and with parameters that are no
// object: each answers (a result or an error) and the session stays whole.
TEST(FileAndDialogCommands, AnyParametersAreAnswered) {
  Session s;
  Desk d(s);
  d.document(2);
  d.frame(R"("content": "text", "text": "x")");
  const char* values[] = {"null", "true", "0", "-1", "1.5", "1e308", "\"\"", "\"x\"", "[]", "{}", "[1, \"a\"]"};
  const char* keys[] = {"path", "rule", "rows", "story", "on"};
  const char* ids[] = {"app.newDocumentDialog", "app.placeWithOptions", "app.placeAndLink", "app.graphicCell",
                       "app.saveCopyDialog", "app.packageDialog", "app.loadSwatches", "app.saveSwatches",
                       "window.nextDocument", "window.previousDocument", "app.deletePage", "app.duplicateSpread",
                       "app.deleteAllGuides", "app.qrCode", "app.userDictionary", "app.fittingOptions",
                       "app.insertTableDialog", "app.insertXrefDialog", "app.footnoteOptionsDialog", "app.rubyDialog",
                       "app.paragraphRulesDialog", "app.findFontDialog", "app.findChange", "app.colorSettings",
                       "app.layerOptions", "app.storyEditor"};
  d.platform.pick = d.dir / "none.docx";
  d.platform.save = d.dir / "out";
  // Every answer is a result or a refusal that says what was wrong: never an empty message, and
  // never the command guard's report of a fault it caught (which would mean a crash in the field).
  const auto answered = [&](const char* id, const std::string& params) {
    const auto answer = d.app.run(id, js(params));
    if (answer) return;
    EXPECT_FALSE(answer.error().empty()) << id << " " << params;
    EXPECT_EQ(answer.error().find("internal error"), std::string::npos) << id << " " << params << ": " << answer.error();
  };
  // A relative "path" such as "x" is written where the process stands: in the test's own folder, not
  // the source tree the tests run in.
  struct Within {
    std::filesystem::path was = std::filesystem::current_path();
    explicit Within(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~Within() { std::filesystem::current_path(was); }
  } within(d.dir);
  for (const char* id : ids) {
    for (const char* v : values) {
      answered(id, v);
      for (const char* key : keys) answered(id, std::string("{\"") + key + "\": " + v + "}");
    }
    d.app.ui_state.dialog.reset();
    ASSERT_FALSE(s.docs.empty()) << id;
  }
}

// ---- Closing a document from the keyboard ----

struct OwnSession {
  Session session_;
};
struct Closing : OwnSession, Desk {
  Closing() : Desk(session_) {}
  void cmd_w() {
    Modifiers m;
    m.command = m.ctrl = true;
    h.key(Key::W, m);
    frames(2);
  }
  void click(std::string_view button) {
    h.settle(host);
    ASSERT_TRUE(h.click(host, WidgetRole::Button, button)) << button;
    frames(2);
  }
};

TEST(CloseDocument, CmdWAndEachAnswer) {
  {  // Opened and not edited: closed at once.
    Closing c;
    c.document();
    c.cmd_w();
    EXPECT_EQ(c.dialog(), "");
    EXPECT_TRUE(c.session_.docs.empty());
  }
  {  // Edited: the question with the title; Don't Save closes it with its changes.
    Closing c;
    c.document(1, "Poster");
    c.frame();
    c.cmd_w();
    ASSERT_EQ(c.dialog(), "closeDocument");
    EXPECT_EQ(c.field("title"), R"("Poster")");
    EXPECT_EQ(c.field("discard"), "false");
    c.click("Don't Save");
    EXPECT_EQ(c.dialog(), "");
    EXPECT_TRUE(c.session_.docs.empty());
  }
  {  // Save on a document never saved: the picker, cancelled, leaves it open with its changes, quietly.
    Closing c;
    c.document();
    c.frame();
    c.cmd_w();
    c.click("  Save  ");
    EXPECT_EQ(c.platform.names.size(), 1u);
    ASSERT_EQ(c.session_.docs.size(), 1u);
    EXPECT_TRUE(c.session_.docs[0].dirty());
    EXPECT_EQ(c.app.ui_state.status, "");
    EXPECT_EQ(c.dialog(), "");
  }
  {  // Save on a document with a file: saved there and closed.
    Closing c;
    c.document();
    c.platform.save = c.dir / "kept.quorvel";
    ASSERT_EQ(c.run("app.save").substr(0, 6) == "error:", false);
    fs::remove(c.dir / "kept.quorvel");
    c.frame();
    c.cmd_w();
    c.click("  Save  ");
    EXPECT_TRUE(fs::exists(c.dir / "kept.quorvel"));
    EXPECT_TRUE(c.session_.docs.empty());
    EXPECT_EQ(c.platform.names.size(), 1u);  // only the first save asked
  }
  {  // Saving fails (its folder is gone): the question stays with the error, the document stays open.
    Closing c;
    c.document();
    fs::create_directories(c.dir / "gone");
    c.platform.save = c.dir / "gone" / "x.quorvel";
    ASSERT_EQ(c.run("app.save").substr(0, 6) == "error:", false);
    fs::remove_all(c.dir / "gone");
    c.frame();
    c.cmd_w();
    c.click("  Save  ");
    ASSERT_EQ(c.dialog(), "closeDocument");
    EXPECT_NE(c.field("status"), "absent");
    EXPECT_NE(c.field("status"), R"("")");
    ASSERT_EQ(c.session_.docs.size(), 1u);
    EXPECT_TRUE(c.session_.docs[0].dirty());
  }
  {  // The question answered after another document became active: the asked one closes, by uid.
    Closing c;
    c.document();
    c.document();
    c.frame();
    const std::uint64_t first = c.session_.docs[0].uid;
    c.cmd_w();
    ASSERT_EQ(c.dialog(), "closeDocument");
    EXPECT_EQ(c.field("uid"), std::to_string(c.session_.docs[1].uid));
    c.engine("file.activate", R"({"index": 0})");
    c.click("Don't Save");
    ASSERT_EQ(c.session_.docs.size(), 1u);
    EXPECT_EQ(c.session_.docs[0].uid, first);
  }
  {  // Cancel: the dialog goes, the document stays with its changes.
    Closing c;
    c.document();
    c.frame();
    c.cmd_w();
    c.click("Cancel");
    EXPECT_EQ(c.dialog(), "");
    ASSERT_EQ(c.session_.docs.size(), 1u);
    EXPECT_TRUE(c.session_.docs[0].dirty());
  }
}

}  // namespace file_dialog_commands_test
}  // namespace qv::ui
