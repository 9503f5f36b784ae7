// The commands that make, open, close, recover, save and revert documents, run through
// Session::execute over the program's registry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/tests/std_regex.hpp"
#include "base/zip.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/commands.hpp"
#include "engine/recovery/store.hpp"
#include "file_fixture.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::js;

std::size_t file_pages_of(const Document& doc) { return qv::page_count(doc); }

// Needs a document with a first spread that has a page. The reference points into the document and
// must not outlive it.
const Page& file_first_page(const Document& doc) { return doc.spreads.front()->pages.front(); }

// A picture of the session's open documents: their pointers, paths and saved states, and the active
// index. Equal before and after a command that must change nothing.
struct FileSessionPicture {
  // The documents are compared as pointers: putting an equal copy in place of a document counts as
  // a change. The picture holds shared ownership, so an old document stays alive and its address
  // cannot be taken by a new one between the two pictures.
  std::vector<DocPtr> docs, saved;
  std::vector<std::optional<fs::path>> paths;
  std::optional<std::size_t> active;
  // The depth of each document's undo history, so that a command which leaves the document alone
  // but adds or drops a step is noticed too.
  std::vector<std::size_t> undo;

  explicit FileSessionPicture(const Session& s) : active(s.active) {
    for (const DocState& d : s.docs) {
      docs.push_back(d.document);
      saved.push_back(d.saved);
      paths.push_back(d.path);
      undo.push_back(d.history.undo.size());
    }
  }
  // Compares all the members, so a field added to the picture takes part without further work.
  friend bool operator==(const FileSessionPicture&, const FileSessionPicture&) = default;
};

class FileDocuments : public filetest::FileTest {
 protected:
  // The active document is looked up at each call, so this follows commands that open, close or
  // switch documents. One must be open, since the result is dereferenced unchecked.
  const DocState& active() const { return *session_.active_doc(); }
  // Commands put a new Document in the place of the old one, so a reference kept across a command
  // does not show the new contents. Call this again after each command.
  const Document& doc() const { return *session_.active_doc()->document; }
  // A change of the active document, through the registry's undoable frame command.
  void edit() { ASSERT_EQ(run("frame.create", R"({"rect": [10, 10, 50, 50]})").find("\"id\""), 1u); }
  // The answer is compact JSON whose first key is "bytes", so callers test for success by finding
  // "bytes" with its quotes at position 1, right after the brace. A failed save gives the error
  // message instead.
  std::string save_as(const fs::path& p) { return run("file.saveAs", "{\"path\": " + quoted(p) + "}"); }
};

// ---- New documents ----

TEST_F(FileDocuments, NewNumbersUntitledDocumentsAndChecksItsArguments) {
  // Parameters of null work like an empty object, and both give the default document.
  EXPECT_EQ(run("file.new", "null"), R"({"index":0})");
  EXPECT_EQ(doc().title, "Untitled-1");
  // US Letter in points: 8.5 × 72 = 612 and 11 × 72 = 792.
  EXPECT_EQ(file_first_page(doc()).width, 612);
  EXPECT_EQ(file_first_page(doc()).height, 792);
  EXPECT_EQ(file_pages_of(doc()), 1u);
  EXPECT_TRUE(doc().settings.facing_pages);
  EXPECT_FALSE(doc().settings.primary_text_frame);
  EXPECT_EQ(run("file.new", "{}"), R"({"index":1})");
  EXPECT_EQ(doc().title, "Untitled-2");

  // A preset name not found uses up no number; a page size refused uses one.
  const struct {
    // The largest side is 216 × 72 = 15552 points, so 15553 is the first whole number past it.
    // Preset names are not trimmed, which is why "Letter " is unknown. The refusal that gives a
    // title uses up a number just as the two without one do.
    std::string params, error;
  } refused[] = {
      {R"({"preset": "Letter "})", "invalid parameters for `file.new`: unknown preset `Letter `"},
      {R"({"preset": ""})", "invalid parameters for `file.new`: unknown preset ``"},
      {R"({"width": 0})", "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)"},
      {R"({"height": 15553})", "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)"},
      {R"({"width": -1e308, "title": "T"})", "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)"},
  };
  for (const auto& c : refused) {
    // The picture does not hold the counter for untitled documents, so the numbers used up by
    // refused sizes do not count as a change here.
    const FileSessionPicture before(session_);
    EXPECT_EQ(run("file.new", c.params), c.error) << c.params;
    EXPECT_EQ(FileSessionPicture(session_), before) << c.params;
  }
  // Both ends of the allowed range: 15552 is still accepted, and the height has only to be greater
  // than 0.
  EXPECT_EQ(run("file.new", R"({"width": 15552, "height": 1e-3})"), R"({"index":2})");
  EXPECT_EQ(doc().title, "Untitled-6");  // three size refusals took 3, 4 and 5
}

TEST_F(FileDocuments, NewAppliesPresetsAndClamps) {
  const double nan = std::nan("");
  // One set of arguments and the document it must give. What a case leaves out keeps its default:
  // one page, one column, margins of 36 points, facing pages and picas.
  struct Case {
    json::Value params;
    std::size_t pages;
    std::uint32_t columns;
    Margins margins;
    bool facing;
    Unit units;
    double width;
  };
  // Whole numbers are clamped: 20000 pages become 9999, 500 columns become 216, and 0 or less
  // becomes 1. 2.5 pages is not cut to 2 but counts as absent and gives 1. A margins object
  // applies only if all four sides are numbers; with one missing, or given as text, all four stay
  // at 36. Preset names match in any letter case.
  Case cases[] = {
      {js(R"({"preset": "letter"})"), 1, 1, {36, 36, 36, 36}, true, Unit::picas, 612},
      {js(R"({"preset": "A4", "pages": 0, "columns": 0})"), 1, 1, {36, 36, 36, 36}, true, Unit::millimeters, 210 * 72 / 25.4},
      {js(R"({"pages": 20000, "columns": 500})"), 9999, 216, {36, 36, 36, 36}, true, Unit::picas, 612},
      {js(R"({"pages": 2.5, "columns": -3})"), 1, 1, {36, 36, 36, 36}, true, Unit::picas, 612},
      {js(R"({"pages": -2, "margins": 18})"), 1, 1, {18, 18, 18, 18}, true, Unit::picas, 612},
      {js(R"({"margins": {"top": 1, "bottom": 2, "inside": 3}})"), 1, 1, {36, 36, 36, 36}, true, Unit::picas, 612},
      {js(R"({"margins": {"top": 1, "bottom": 2, "inside": 3, "outside": 4}})"), 1, 1, {1, 2, 3, 4}, true, Unit::picas, 612},
      {js(R"({"preset": "WEB 1920 × 1080", "margins": {"top": 1, "bottom": 2, "inside": "3", "outside": 4}})"), 1, 1,
       {36, 36, 36, 36}, false, Unit::pixels, 1920},
      {js(R"({"preset": "Web 1920 × 1080", "facingPages": true})"), 1, 1, {36, 36, 36, 36}, true, Unit::pixels, 1920},
      // A margin that is no number (a NaN given in code becomes null) leaves the margins alone.
      {test::js("{}"), 1, 1, {36, 36, 36, 36}, true, Unit::picas, 612},
  };
  // The last case: {"margins": {"top": NaN, ...}, "gutter": NaN} built in code.
  json::Value& last = cases[std::size(cases) - 1].params;
  // JSON text has no way to write NaN, so this case cannot go through js like the others.
  json::Object nan_margins;
  for (const char* k : {"top", "bottom", "inside", "outside"}) nan_margins.insert_or_assign(k, json::Value(nan));
  last.if_object()->insert_or_assign("margins", json::Value(std::move(nan_margins)));
  last.if_object()->insert_or_assign("gutter", json::Value(nan));
  for (const auto& c : cases) {
    const std::string params = json::to_compact(c.params).value();
    // The checks below read the active document. Were this to fail and the loop to go on, they
    // would judge the document made by the case before.
    ASSERT_TRUE(session_.execute("file.new", c.params)) << params;
    EXPECT_EQ(file_pages_of(doc()), c.pages) << params;
    EXPECT_EQ(file_first_page(doc()).columns.count, c.columns) << params;
    EXPECT_EQ(file_first_page(doc()).margins, c.margins) << params;
    // 12 points, one pica, in each case, the one with a NaN gutter included.
    EXPECT_EQ(file_first_page(doc()).columns.gutter, 12) << params;
    EXPECT_EQ(doc().settings.facing_pages, c.facing) << params;
    EXPECT_EQ(doc().settings.horizontal_units, c.units) << params;
    // The width of A4 is worked out from 210 mm as 210 × 72 / 25.4, about 595.28, so it is
    // compared with a tolerance for rounding.
    EXPECT_DOUBLE_EQ(file_first_page(doc()).width, c.width) << params;
    EXPECT_FALSE(doc().settings.primary_text_frame) << params;
    EXPECT_TRUE(doc().check()) << params;
    EXPECT_FALSE(active().path);
    EXPECT_FALSE(active().dirty());
  }
  // The preset written in lower case makes the document the listed name makes.
  ASSERT_TRUE(session_.execute("file.new", js(R"({"preset": "tabloid", "title": "T"})")));
  // Both documents are given the title "T". Without one they would be numbered as untitled
  // documents, and the bytes would differ for that reason alone.
  const auto lower = cmd::file::to_bytes(doc());
  ASSERT_TRUE(session_.execute("file.new", js(R"({"preset": "Tabloid", "title": "T"})")));
  auto listed = cmd::file::to_bytes(doc());
  ASSERT_TRUE(lower && listed);
  // Equal but for the creation time each carries.
  Document a = *cmd::file::from_bytes(*lower), b = *cmd::file::from_bytes(*listed);
  // The creation time is taken out of the models and both are written again, because the packed
  // bytes cannot be compared with a part left out. This relies on the writer giving equal bytes
  // for equal documents.
  a.created = b.created = 0;
  EXPECT_EQ(cmd::file::to_bytes(a).value(), cmd::file::to_bytes(b).value());
}

TEST_F(FileDocuments, PresetsAndSample) {
  const json::Value presets = value("file.presets", "{}");
  // The positions looked at below, the first, the twelfth and the last, depend on the order of the
  // list as well as on its length.
  ASSERT_EQ(presets.if_array()->size(), 17u);
  EXPECT_EQ(json::to_compact((*presets.if_array())[0]).value(),
            R"({"height":792.0,"intent":"print","name":"Letter","units":"picas","width":612.0})");
  EXPECT_EQ(json::to_compact((*presets.if_array())[11]).value(),
            R"({"height":1080.0,"intent":"web","name":"Web 1920 × 1080","units":"pixels","width":1920.0})");
  EXPECT_EQ(json::to_compact((*presets.if_array())[16]).value(),
            R"({"height":1366.0,"intent":"mobile","name":"Tablet 1024 × 1366","units":"pixels","width":1024.0})");
  // The paper sizes as libpaper's paperconf gives them, in points to six significant digits.
  for (const char* name : {"A3", "A4", "A5", "A6", "B5", "Letter", "Legal", "Tabloid"}) {
    // Points into the presets array, which stays unchanged to the end of the test. It is still
    // null when no preset has the name.
    const json::Value* preset = nullptr;
    for (const json::Value& p : *presets.if_array()) {
      if (p.find("name")->as_string() == std::string_view(name)) preset = &p;
    }
    ASSERT_NE(preset, nullptr) << name;
    std::string lower(name);
    // std::tolower is defined only for the values of unsigned char and EOF, hence the cast before
    // the call.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::istringstream said(filetest::shell("paperconf -p " + lower + " -s"));
    double width = 0, height = 0;
    ASSERT_TRUE(said >> width >> height) << name << ": " << said.str();
    for (const auto& [ours, theirs] : {std::pair(*preset->find("width")->as_f64(), width),
                                       std::pair(*preset->find("height")->as_f64(), height)}) {
      // The tolerance is half a unit in the sixth significant digit. For a width of 612 the
      // logarithm rounds down to 2, so it is 0.5 × 10^(2−5) = 0.0005 points; for a side above 1000
      // it is 0.005.
      EXPECT_LE(std::fabs(ours - theirs), 0.5 * std::pow(10.0, std::floor(std::log10(ours)) - 5)) << name;
    }
  }
  EXPECT_EQ(run("file.newSample", "{}"), R"({"index":0})");
  EXPECT_FALSE(active().path);
  // The sample does not use up a number for untitled documents.
  EXPECT_EQ(session_.new_documents, 0u);
  EXPECT_TRUE(doc().check());
}

// ---- Opening ----

TEST_F(FileDocuments, OpensNativeDocumentsWithTheirFonts) {
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Brochure"})")));
  const fs::path file = dir_ / "job" / "brochure.quorvel";
  // This has to come before the save, since saving does not create missing folders, and it makes
  // the job folder along the way. The odd letter case tests that the fonts folder is found all the
  // same.
  fs::create_directories(file.parent_path() / "document FONTS");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", file.parent_path() / "document FONTS" / "a.ttf");
  // A file that has a font's extension but is no font must cost one warning and not the whole
  // open.
  filetest::put(file.parent_path() / "document FONTS" / "b.ttf", std::string("not a font"));
  ASSERT_EQ(save_as(file).find("\"bytes\""), 1u);

  const json::Value r = value("file.open", "{\"path\": " + quoted(file) + "}");
  // The file is already open at index 0. Opening it again adds a second document and does not go
  // back to the first.
  EXPECT_EQ(*r.find("index"), json::Value(1));
  // The number of faces loaded: a.ttf gives one, and b.ttf gives only the warning.
  EXPECT_EQ(*r.find("documentFonts"), json::Value(1));
  ASSERT_EQ(r.find("warnings")->if_array()->size(), 1u);
  EXPECT_TRUE((*r.find("warnings")->if_array())[0].as_string()->starts_with("Document Fonts: b.ttf: "));
  EXPECT_EQ(active().path, file);
  // The title of the open state is the file's name, while the title stored in the document stays
  // "Brochure".
  EXPECT_EQ(active().title(), "brochure.quorvel");
  EXPECT_EQ(doc().title, "Brochure");
  EXPECT_FALSE(active().dirty());
  // The open state holds the scope and the document holds its number, and the two must agree.
  ASSERT_TRUE(active().font_scope);
  EXPECT_EQ(doc().font_scope, active().font_scope->id());

  // An empty fonts folder: 0 faces, no warnings.
  fs::remove_all(file.parent_path() / "document FONTS");
  fs::create_directories(file.parent_path() / "Document Fonts");
  EXPECT_EQ(run("file.open", "{\"path\": " + quoted(file) + "}"), R"({"documentFonts":0,"index":2,"warnings":[]})");
  EXPECT_FALSE(active().font_scope);
}

// A document file opened away from the session's thread (Session::detach, then finish_open here)
// opens as execute opens it: the same answer but for its index, the same document with its path,
// saved and active after the documents opened meanwhile. One that cannot be read fails with
// execute's message and opens nothing.
TEST_F(FileDocuments, ADetachedOpenOpensAsExecuteDoes) {
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Brochure"})")));
  // The text frame puts contents into the file, so the comparison of bytes below covers more than
  // an empty page.
  ASSERT_TRUE(session_.execute("frame.create", js(R"({"rect": [10, 10, 50, 50], "content": "text", "text": "Read"})")));
  const fs::path file = dir_ / "brochure.quorvel";
  ASSERT_EQ(save_as(file).find("\"bytes\""), 1u);
  const struct {
    const char* what;
    fs::path path;
  } cases[] = {{"a saved document", file}, {"a file that is gone", dir_ / "gone.quorvel"}};
  for (const auto& c : cases) {
    const json::Value params = js("{\"path\": " + quoted(c.path) + "}");
    // The ordinary open runs first and gives the answer to compare with, for success and failure
    // alike.
    const EngineResult<json::Value> want = session_.execute("file.open", params);
    // Written out now, while the document is active: it is closed in the next step, and doc()
    // would then give another one.
    const std::optional<std::vector<std::uint8_t>> want_bytes =
        want ? std::optional(cmd::file::to_bytes(doc()).value()) : std::nullopt;
    // Takes the session back to the documents it had before the comparison open, so that the
    // detached open starts from the same place.
    if (want) session_.close_document(*session_.active);
    EngineResult<DetachedCommand> detached = session_.detach("file.open", params);
    ASSERT_TRUE(detached) << c.what << ": " << detached.error().message();
    // A document is opened between detach and finish_open, so an index fixed too early would show.
    // In the first case execute opened the file at index 1; with this document in between, the
    // detached one has to end up at 2.
    ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Meanwhile"})"))) << c.what;
    const FileSessionPicture before(session_);
    EngineResult<json::Value> got;
    // Only run is called on the other thread. The join before got is read makes the worker's write
    // visible here and leaves the session's thread as the only one at work.
    std::thread worker([&] { got = detached->run(); });
    worker.join();
    ASSERT_EQ(got.has_value(), want.has_value()) << c.what;
    // The session changes here, on its own thread. Told that the run failed, finish_open opens
    // nothing and gives no index.
    const std::optional<std::size_t> opened = session_.finish_open(*detached, got.has_value());
    if (!want) {
      EXPECT_EQ(got.error().message(), want.error().message()) << c.what;
      EXPECT_FALSE(opened) << c.what;
      EXPECT_EQ(FileSessionPicture(session_), before) << c.what;
      continue;
    }
    json::Value answer = *got, wanted = *want;
    // The index is the one part of the answer that may differ, because the number of open
    // documents has changed since. It is checked by itself through what finish_open returns.
    answer.if_object()->erase("index");
    wanted.if_object()->erase("index");
    EXPECT_EQ(answer, wanted) << c.what;
    ASSERT_EQ(opened, std::optional<std::size_t>(before.docs.size())) << c.what;
    EXPECT_EQ(session_.active, opened) << c.what;
    EXPECT_EQ(active().path, c.path) << c.what;
    EXPECT_FALSE(active().dirty()) << c.what;
    EXPECT_EQ(cmd::file::to_bytes(doc()).value(), *want_bytes) << c.what;
  }
}

TEST_F(FileDocuments, OpenRefusesWhatIsNoDocument) {
  filetest::put(dir_ / "notes.txt", std::string("plain text, not a document"));
  // The extension is in capitals, which must not keep the package from going to the IDML open.
  filetest::put(dir_ / "package.IDML", filetest::idml_bytes());
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const FileSessionPicture before(session_);
  const struct {
    std::string params, error;
  } cases[] = {
      {"{}", "invalid parameters for `file.open`: missing `path`"},
      {R"({"path": ["a.quorvel"]})", "invalid parameters for `file.open`: missing `path`"},
      {"{\"path\": " + quoted(dir_ / "gone.quorvel") + "}", (dir_ / "gone.quorvel").string() + ": No such file or directory"},
      {"{\"path\": " + quoted(dir_) + "}", dir_.string() + ": not a regular file"},
      // Any other extension is read as a native document.
      {"{\"path\": " + quoted(dir_ / "notes.txt") + "}", "not a Vantrel Design document: "},
      // A package goes to the IDML open, which needs the IDML reader.
      {"{\"path\": " + quoted(dir_ / "package.IDML") + "}",
       "command `file.openIdml` is not available right now: not available yet"},
  };
  for (const auto& c : cases) {
    const std::string got = run("file.open", c.params);
    // The expected texts are compared as beginnings, because the native reader puts its own reason
    // after the colon.
    EXPECT_TRUE(got.starts_with(c.error)) << c.params << ": " << got;
    EXPECT_EQ(FileSessionPicture(session_), before) << c.params;
  }
  // With the reader, the package opens as a new document that has never been saved.
  install_idml();
  EXPECT_EQ(run("file.open", "{\"path\": " + quoted(dir_ / "package.IDML") + "}"),
            R"({"documentFonts":0,"index":1,"warnings":[]})");
  // The title is the file's name without its extension.
  EXPECT_EQ(doc().title, "package");
  // With no path, a later file.save asks for one instead of writing native bytes over the package.
  EXPECT_FALSE(active().path);
}

// Saving writes the native format under any name, ".idml" too; opening and reverting such a file read
// it as the native document it is rather than handing it to the IDML reader.
TEST_F(FileDocuments, NativeFileNamedIdmlOpensNatively) {
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Native"})")));
  // No IDML reader is installed in this test, so a file handed to the IDML open on account of its
  // name would fail with "not available yet".
  const fs::path file = dir_ / "odd.idml";
  ASSERT_EQ(save_as(file).find("\"bytes\""), 1u);
  // Revert is refused for a document without changes, so one is made first.
  edit();
  EXPECT_EQ(run("file.revert", "{}"), "{\"path\":" + quoted(file) + "}");
  EXPECT_EQ(doc().title, "Native");
  EXPECT_EQ(run("file.open", "{\"path\": " + quoted(file) + "}"), R"({"documentFonts":0,"index":1,"warnings":[]})");
  EXPECT_EQ(doc().title, "Native");
  EXPECT_EQ(active().path, file);
}

TEST_F(FileDocuments, OpenBytes) {
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Source"})")));
  // The string is copied at once, since the JSON value it is taken from is a temporary that ends
  // with this statement.
  const std::string b64(*value("file.serialize", "{}").find("base64")->as_string());
  // A given name becomes the title. Without one, as in the next open, the title stored in the
  // bytes is kept.
  EXPECT_EQ(run("file.openBytes", "{\"base64\": \"" + b64 + "\", \"name\": \"Copy\"}"), R"({"index":1})");
  EXPECT_EQ(doc().title, "Copy");
  EXPECT_FALSE(active().path);
  EXPECT_EQ(run("file.openBytes", "{\"base64\": \"" + b64 + "\"}"), R"({"index":2})");
  EXPECT_EQ(doc().title, "Source");

  const FileSessionPicture before(session_);
  // "////" is valid Base64 for three bytes of 0xff, so it gets as far as the reader. A missing or
  // wrongly typed `base64` ends in the same kind of error, and not in one for invalid parameters.
  for (const char* params : {"{}", R"({"base64": 5})", R"({"base64": "////"})"}) {
    const auto r = session_.execute("file.openBytes", js(params));
    ASSERT_FALSE(r) << params;
    EXPECT_EQ(r.error().kind, EngineError::Kind::Doc) << params;
    EXPECT_TRUE(r.error().message().starts_with("not a Vantrel Design document")) << r.error().message();
    EXPECT_EQ(FileSessionPicture(session_), before) << params;
  }
  // An IDML package goes to the IDML open whatever its name says.
  const std::string idml = cmd::file::base64_encode(filetest::idml_bytes());
  EXPECT_EQ(run("file.openBytes", "{\"base64\": \"" + idml + "\", \"name\": \"x.quorvel\"}"),
            "command `file.openIdml` is not available right now: not available yet");
  install_idml();
  EXPECT_EQ(run("file.openBytes", "{\"base64\": \"" + idml + "\", \"name\": \"x.quorvel\"}"),
            R"({"documentFonts":0,"index":3,"warnings":[]})");
  // Here the given name is the title as it stands, extension and all, unlike the open from a path.
  EXPECT_EQ(doc().title, "x.quorvel");
}

// ---- Close, activate, serialize ----

TEST_F(FileDocuments, CloseAndActivateByIndex) {
  for (const char* t : {"A", "B", "C"}) ASSERT_TRUE(session_.execute("file.new", js(std::string("{\"title\": \"") + t + "\"}")));
  // Puts the order and the active index into one text: "ABC:2" is three documents with C active,
  // and a dash takes the place of the index when none is open.
  const auto titles = [&] {
    std::string out;
    for (const DocState& d : session_.docs) out += d.document->title;
    return out + ":" + (session_.active ? std::to_string(*session_.active) : "-");
  };
  EXPECT_EQ(titles(), "ABC:2");
  // The find state belongs to one document. It is set here to show which activations clear it:
  // only one that really switches documents does.
  session_.find = FindContext::of(active());
  // The active index, or one past the end: nothing changes, the find state stays.
  EXPECT_EQ(run("file.activate", R"({"index": 2})"), "null");
  EXPECT_EQ(run("file.activate", R"({"index": 3})"), "null");
  EXPECT_TRUE(session_.find);
  EXPECT_EQ(titles(), "ABC:2");
  EXPECT_EQ(run("file.activate", R"({"index": "1"})"), "null");  // not an integer: 0
  // C was active at 2, and the text "1" counts as index 0, so A is active now and the find state
  // is gone.
  EXPECT_EQ(titles(), "ABC:0");
  EXPECT_FALSE(session_.find);
  // An index past the end closes nothing and is no error.
  EXPECT_EQ(run("file.close", R"({"index": 9})"), "null");
  EXPECT_EQ(titles(), "ABC:0");
  EXPECT_EQ(run("file.close", "{}"), "null");  // the active one, at 0: B moves there and is active
  EXPECT_EQ(titles(), "BC:0");
  EXPECT_EQ(run("file.activate", R"({"index": 1})"), "null");
  // The active document B is at 1 and moves down to 0 once...
  EXPECT_EQ(run("file.close", R"({"index": 0})"), "null");  // another than the active: C, now at 0
  EXPECT_EQ(titles(), "C:0");
  // Parameters that are no object hold no index, so the active document is closed.
  EXPECT_EQ(run("file.close", "[]"), "null");
  EXPECT_EQ(titles(), ":-");
  // With nothing open the registry refuses the command, whereas an index out of range is quietly
  // accepted while a document is open.
  EXPECT_EQ(run("file.close", "{}"), "command `file.close` is not available right now: no document open");
}

TEST_F(FileDocuments, SerializeLeavesOutAMergePreviewAndNeverGivesEmptyBytes) {
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Unmerged"})")));
  DocState& d = *session_.active_doc();
  // The preview is set up by hand: the real document goes to merge_kept, the filled copy takes its
  // place, and the flag says so. The three belong together, since serializing during a preview
  // takes the kept document.
  Document previewed = *d.document;
  previewed.title = "Record 1";
  d.merge_preview = true;
  d.merge_kept = d.document;
  d.document = std::make_shared<const Document>(std::move(previewed));
  const json::Value r = value("file.serialize", "{}");
  const auto bytes = cmd::file::base64_decode(*r.find("base64")->as_string());
  // `bytes` counts the decoded bytes, not the characters of the Base64 text.
  EXPECT_EQ(*r.find("bytes"), json::Value(bytes.size()));
  EXPECT_EQ(cmd::file::from_bytes(bytes)->title, "Unmerged");
  EXPECT_EQ(doc().title, "Record 1");  // the preview goes on

  // A snippet exported during the preview (not recorded, so the preview goes on) holds the template's
  // frame, not the record filled into it.
  edit();
  // frame.create leaves the new frame selected, and the selection is what snippet.export exports.
  const ItemId frame = d.selection.items.front();
  Document filled = *d.document;
  // The label changes in this copy only. The kept document still has the frame with an empty
  // label, which is what the exported snippet must show.
  filled.item_mut(frame)->label = "filled with record 1";
  d.merge_preview = true;
  d.merge_kept = d.document;
  d.document = std::make_shared<const Document>(std::move(filled));
  const json::Value snippet = value("snippet.export", "{}");
  const auto clip = cmd::file::from_bytes(cmd::file::base64_decode(*snippet.find("base64")->as_string()));
  ASSERT_TRUE(clip);
  // A snippet is a native document itself, read back with the same reader, and holds just the one
  // selected frame.
  ASSERT_EQ(clip->spreads.front()->items.size(), 1u);
  EXPECT_EQ(clip->spreads.front()->items.front()->label, "");
  EXPECT_TRUE(active().merge_preview);
  EXPECT_EQ(doc().item(frame)->label, "filled with record 1");

  // A document the writer refuses: its error, not an empty file.
  Session::end_merge_preview(d);
  // Made only after the preview has ended. During one, serialize takes the kept document and would
  // never come across this width.
  Document broken = *d.document;
  // NaN has no form in JSON, so the writer has to refuse the document.
  broken.settings.page_width = std::nan("");
  d.document = std::make_shared<const Document>(std::move(broken));
  const auto refused = session_.execute("file.serialize", js("{}"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, EngineError::Kind::Doc);
  EXPECT_FALSE(refused.error().text.empty());
}

// ---- Recovery ----

TEST_F(FileDocuments, RecoveryListSaveAndOpen) {
  // The folder is not created here. Listing it gives an empty list, and the save further down
  // makes it.
  const fs::path rec = dir_ / "rec";
  const std::string dir = "{\"dir\": " + quoted(rec) + "}";
  EXPECT_EQ(run("file.recovery.list", dir), "[]");
  // Two documents are open but only the edited one is written, hence "saved":1 below. A document
  // without changes needs no recovery data.
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Clean"})")));
  ASSERT_TRUE(session_.execute("file.new", js(R"({"title": "Changed"})")));
  edit();
  EXPECT_EQ(run("file.recovery.save", dir), R"({"saved":1})");
  const json::Value list = value("file.recovery.list", dir);
  ASSERT_EQ(list.if_array()->size(), 1u);
  const json::Value& entry = (*list.if_array())[0];
  EXPECT_EQ(*entry.find("uid"), json::Value(active().uid));
  EXPECT_EQ(*entry.find("title"), json::Value("Changed"));
  // The document has never been saved, so its entry has a path of null.
  EXPECT_EQ(*entry.find("path"), json::Value());

  // A second session with nothing but the folder in common stands for the next start of the
  // program. What it opens must be marked as changed, because the recovered contents are in no
  // file of the user's.
  Session later;
  later.prefs.smart_text_reflow = false;
  const auto opened = later.execute("file.recovery.open", js(dir));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(json::to_compact(*opened).value(), R"({"opened":[0]})");
  EXPECT_EQ(later.active_doc()->document->title, "Changed");
  EXPECT_TRUE(later.active_doc()->dirty());
}

// ---- Saving ----

TEST_F(FileDocuments, SaveNeedsAPathOnceAndWritesExactlyThere) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  EXPECT_EQ(run("file.save", "{}"), "invalid parameters for `file.save`: missing `path` (document has never been saved)");
  // file.saveAs shares the path handling of file.save, so its message names `file.save`.
  EXPECT_EQ(run("file.saveAs", "{}"), "invalid parameters for `file.save`: missing `path` (document has never been saved)");
  EXPECT_EQ(run("file.saveACopy", R"({"path": 1})"), "invalid parameters for `file.saveACopy`: missing `path`");
  // No extension is added, and the native format is written whatever the name.
  for (const char* name : {"plain", "picture.png"}) {
    const fs::path file = dir_ / name;
    const std::string got = save_as(file);
    const auto bytes = filetest::slurp(file);
    // `bytes` is the size of the file as it lies on the disk.
    EXPECT_EQ(got, "{\"bytes\":" + std::to_string(bytes.size()) + ",\"path\":" + quoted(file) + "}");
    EXPECT_TRUE(cmd::file::from_bytes(bytes)) << name;
    EXPECT_EQ(active().path, file);
    EXPECT_EQ(active().title(), name);
    EXPECT_FALSE(active().dirty());
  }
  // saveAs without a path saves to the document's own.
  edit();
  EXPECT_TRUE(active().dirty());
  // Saving marks the document as saved but must not count as an edit, so the revision is compared
  // afterwards.
  const std::uint64_t revision = active().revision;
  EXPECT_NE(run("file.saveAs", "{}").find(quoted(dir_ / "picture.png")), std::string::npos);
  EXPECT_FALSE(active().dirty());
  EXPECT_EQ(active().revision, revision);  // the data-merge paths did not change: the same document
}

TEST_F(FileDocuments, SaveACopyChangesNothingOfTheDocument) {
  session_.recovery_dir = dir_ / "rec";
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  // The document gets a file, then a change, then a recovery entry. A proper save would clear the
  // change and the entry, so either one going would show that the copy was taken for a save.
  ASSERT_EQ(save_as(dir_ / "own.quorvel").find("\"bytes\""), 1u);
  edit();
  ASSERT_EQ(run("file.recovery.save", "{}"), R"({"saved":1})");
  const FileSessionPicture before(session_);
  const std::string title = active().title();
  const json::Value r = value("file.saveACopy", "{\"path\": " + quoted(dir_ / "copy.quorvel") + "}");
  EXPECT_EQ(*r.find("path"), json::Value((dir_ / "copy.quorvel").string()));
  const auto copy = cmd::file::from_bytes(filetest::slurp(dir_ / "copy.quorvel"));
  ASSERT_TRUE(copy);
  // The copy is compared after being read and written again, so this checks that it holds the
  // present contents with the unsaved edit, and not those of own.quorvel.
  EXPECT_EQ(cmd::file::to_bytes(*copy).value(), cmd::file::to_bytes(doc()).value());
  EXPECT_EQ(FileSessionPicture(session_), before);
  EXPECT_EQ(active().title(), title);
  EXPECT_TRUE(active().dirty());
  EXPECT_EQ(recovery::list(dir_ / "rec").size(), 1u);
  // Saving proper removes the recovery entry.
  EXPECT_EQ(run("file.save", "{}").find("\"bytes\""), 1u);
  EXPECT_TRUE(recovery::list(dir_ / "rec").empty());
}

TEST_F(FileDocuments, FailedSavesChangeNothing) {
  session_.recovery_dir = dir_ / "rec";
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const fs::path own = dir_ / "own.quorvel";
  ASSERT_EQ(save_as(own).find("\"bytes\""), 1u);
  // Kept to show later that refused saves left the file untouched.
  const auto saved_bytes = filetest::slurp(own);
  edit();
  ASSERT_EQ(run("file.recovery.save", "{}"), R"({"saved":1})");

  // A folder that does not exist.
  FileSessionPicture before(session_);
  // A missing folder is an error: saving does not create it.
  const fs::path nowhere = dir_ / "missing" / "x.quorvel";
  EXPECT_EQ(save_as(nowhere), nowhere.string() + ": No such file or directory");
  EXPECT_EQ(run("file.saveACopy", "{\"path\": " + quoted(nowhere) + "}"), nowhere.string() + ": No such file or directory");
  EXPECT_EQ(FileSessionPicture(session_), before);

  // A model the writer refuses (a number that is not one): the file stays as it was, byte for byte,
  // the document unsaved, its recovery entry kept.
  ASSERT_TRUE(session_.edit([](Document& d, Selection&) -> std::expected<void, EngineError> {
    // Set through the session's edit, since a NaN cannot come in through a command's arguments,
    // where it turns into null.
    d.settings.page_width = std::nan("");
    return {};
  }));
  // Taken again, because the edit above put in a new document and added an undo step.
  before = FileSessionPicture(session_);
  for (const char* command : {"file.save", "file.saveAs", "file.saveACopy"}) {
    const auto r = session_.execute(command, js("{\"path\": " + quoted(own) + "}"));
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error().kind, EngineError::Kind::Doc) << command;
    // The path given is the document's own, so this would fail if the target were opened for
    // writing before the contents had been made.
    EXPECT_EQ(filetest::slurp(own), saved_bytes) << command;
    EXPECT_EQ(FileSessionPicture(session_), before) << command;
  }
  EXPECT_TRUE(active().dirty());
  EXPECT_EQ(recovery::list(dir_ / "rec").size(), 1u);
  // Temporary files are made beside the target under this prefix, and a failed save must not leave
  // one behind.
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_FALSE(e.path().filename().string().starts_with(".quorvel-save-"));
}

// The target keeps its permissions, and a target reached through a symbolic link is replaced where
// it lies, the link staying a link.
TEST_F(FileDocuments, SaveKeepsModeAndReplacesBehindALink) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const fs::path real = dir_ / "real" / "doc.quorvel";
  fs::create_directories(real.parent_path());
  // The target has to exist before the save, with a mode of its own that can be told from the 0644
  // a new file gets under the usual umask of 022.
  filetest::put(real, std::string("old contents"));
  ::chmod(real.c_str(), 0640);
  const fs::path link = dir_ / "link.quorvel";
  fs::create_symlink(real, link);
  ASSERT_EQ(save_as(link).find("\"bytes\""), 1u);
  // Renaming a new file onto the link's own path would put a regular file in the link's place, so
  // the save has to work out where the link leads first.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(cmd::file::from_bytes(filetest::slurp(real)));
  EXPECT_EQ(filetest::shell("stat -c %a '" + real.string() + "'"), "640\n");
  // The document keeps the path the user gave and not the one the link leads to.
  EXPECT_EQ(active().path, link);
}

#ifdef QV_FILE_SAVE_PROBE
// Under strace, a save of a document with a recovery entry: the temporary file is made beside the
// target, flushed, renamed over the target, the folder flushed, and only then the recovery entry goes.
TEST_F(FileDocuments, SaveOrderUnderStrace) {
  // Tracing needs a permission that some containers withhold, so the test is skipped there and
  // does not fail.
  if (filetest::shell("strace -o /dev/null true && echo ok") != "ok\n") GTEST_SKIP() << "strace cannot trace here";
  const fs::path target = dir_ / "traced.quorvel";
  const fs::path rec = dir_ / "rec";
  const fs::path log = dir_ / "strace.log";
  // The leak check is turned off because LeakSanitizer does not work under ptrace. -f follows the
  // probe's threads and child processes, and the trace is limited to the four calls whose order
  // matters.
  const std::string out = filetest::shell("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,fsync,rename,unlink -o '" +
                                    log.string() + "' '" + QV_FILE_SAVE_PROBE + "' '" + target.string() + "' '" +
                                    rec.string() + "'");
  ASSERT_EQ(out, "") << out;
  ASSERT_TRUE(cmd::file::from_bytes(filetest::slurp(target)));
  const std::string d = dir_.string();
  // The first group is the name of the temporary file and the second its descriptor. Both are
  // kept, to tie the later flush and rename to this very file.
  const qv::test::Regex open_temp("openat\\(AT_FDCWD, \"" + d + "/(\\.quorvel-save-[A-Za-z0-9]{6}\\.tmp)\", [^)]*O_CREAT[^)]*\\) = (\\d+)");
  // strace pads short calls with blanks before the equals sign, hence the " +".
  const qv::test::Regex fsync_call("fsync\\((\\d+)\\) += 0");
  const qv::test::Regex rename_call("rename\\(\"" + d + "/(\\.quorvel-save-[A-Za-z0-9]{6}\\.tmp)\", \"" + target.string() + "\"\\) = 0");
  const qv::test::Regex open_folder("openat\\(AT_FDCWD, \"" + d + "\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = (\\d+)");
  const qv::test::Regex unlink_entry("unlink\\(\"" + rec.string() + "/\\d+\\.quorvel\"\\) = 0");
  // The order of the names is the order the save must keep, and the check for an early removal
  // compares steps with <, so a new step has to go in at its proper place.
  enum Step { OPEN_TEMP, FSYNC_TEMP, RENAME, OPEN_FOLDER, FSYNC_FOLDER, UNLINK_ENTRY, DONE };
  Step step = OPEN_TEMP;
  std::string temp_name, temp_fd, folder_fd;
  std::istringstream lines(filetest::shell("cat '" + log.string() + "'"));
  // Each line moves the sequence on by one step at most, and calls that fit no step are passed
  // over. The loop ends at DONE or at the end of the log.
  for (std::string line; step != DONE && std::getline(lines, line);) {
    qv::test::Match m;
    if (step < RENAME) {
      EXPECT_FALSE(qv::test::regex_search(line, unlink_entry)) << "entry removed before the save: " << line;
    }
    switch (step) {
      case OPEN_TEMP:
        if (qv::test::regex_search(line, m, open_temp)) temp_name = m[1], temp_fd = m[2], step = FSYNC_TEMP;
        break;
      case FSYNC_TEMP:
        // The descriptor must be the temporary file's: a flush of some other file does not count.
        if (qv::test::regex_search(line, m, fsync_call) && m[1] == temp_fd) step = RENAME;
        EXPECT_FALSE(qv::test::regex_search(line, rename_call)) << "rename before the flush: " << line;
        break;
      case RENAME:
        if (qv::test::regex_search(line, m, rename_call) && m[1] == temp_name) step = OPEN_FOLDER;
        break;
      case OPEN_FOLDER:
        if (qv::test::regex_search(line, m, open_folder)) folder_fd = m[1], step = FSYNC_FOLDER;
        break;
      // A rename lasts through a power cut only once the folder that holds the name has been
      // flushed. Until then the recovery entry may be the only copy of the changes, so it has to
      // stay.
      case FSYNC_FOLDER:
        if (qv::test::regex_search(line, m, fsync_call) && m[1] == folder_fd) step = UNLINK_ENTRY;
        break;
      case UNLINK_ENTRY:
        if (qv::test::regex_search(line, unlink_entry)) step = DONE;
        break;
      case DONE:
        break;
    }
  }
  // A sequence that stops short ends at the step that was missed, and the whole log is printed
  // with it.
  EXPECT_EQ(step, DONE) << filetest::shell("cat '" + log.string() + "'");
}
#endif

// ---- Revert ----

TEST_F(FileDocuments, RevertIsAvailableOnlyWithChangesToAFile) {
  // Gives the reason as text so that the states can be compared in a row. The error of can_revert
  // is itself the text the registry puts into its "not available right now" message.
  const auto reason = [&] {
    const auto r = cmd::file::can_revert(session_);
    return r ? std::string("available") : r.error();
  };
  EXPECT_EQ(reason(), "no document open");
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  EXPECT_EQ(reason(), "the document has never been saved");
  // A direct call passes the registry's check by and shows that the handler also refuses by
  // itself.
  EXPECT_EQ(cmd::file::file_revert(session_, js("{}")).error().message(),
            "invalid parameters for `file.revert`: the document has never been saved");
  edit();
  EXPECT_EQ(reason(), "the document has never been saved");
  const fs::path file = dir_ / "r.quorvel";
  ASSERT_EQ(save_as(file).find("\"bytes\""), 1u);
  EXPECT_EQ(reason(), "no changes since the last save");
  EXPECT_EQ(run("file.revert", "{}"), "command `file.revert` is not available right now: no changes since the last save");
  // Two edits, so that going back is seen to drop both: the first spread must have two items fewer
  // afterwards.
  edit();
  edit();
  EXPECT_EQ(reason(), "available");

  session_.recovery_dir = dir_ / "rec";
  ASSERT_EQ(run("file.recovery.save", "{}"), R"({"saved":1})");
  const std::uint64_t uid = active().uid, revision = active().revision;
  const std::size_t items = doc().spreads.front()->items.size();
  EXPECT_EQ(run("file.revert", "{}"), "{\"path\":" + quoted(file) + "}");
  EXPECT_EQ(active().uid, uid);
  // The document stays the same open one, with its uid, but its contents have changed, so the
  // revision goes up by one and does not return to an earlier number.
  EXPECT_EQ(active().revision, revision + 1);
  // Reverting cannot be undone: the history is emptied with the changes.
  EXPECT_TRUE(active().history.undo.empty());
  EXPECT_TRUE(active().selection.items.empty());
  EXPECT_FALSE(active().dirty());
  EXPECT_EQ(doc().spreads.front()->items.size(), items - 2);
  // With no unsaved changes left the recovery entry has no use, and it would offer the discarded
  // edits again.
  EXPECT_TRUE(recovery::list(dir_ / "rec").empty());
  EXPECT_EQ(reason(), "no changes since the last save");
}

TEST_F(FileDocuments, RevertOfADeletedFileChangesNothing) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const fs::path file = dir_ / "gone.quorvel";
  ASSERT_EQ(save_as(file).find("\"bytes\""), 1u);
  edit();
  // Removed after the edit, so the command still counts as available and fails only when it reads
  // the file.
  fs::remove(file);
  const FileSessionPicture before(session_);
  EXPECT_EQ(run("file.revert", "{}"), file.string() + ": No such file or directory");
  EXPECT_EQ(FileSessionPicture(session_), before);
  EXPECT_EQ(active().history.undo.size(), 1u);
}

TEST_F(FileDocuments, RevertOfAPackageReimportsIt) {
  auto fake = install_idml();
  filetest::put(dir_ / "brochure.idml", filetest::idml_bytes());
  ASSERT_EQ(run("file.open", "{\"path\": " + quoted(dir_ / "brochure.idml") + "}"),
            R"({"documentFonts":0,"index":0,"warnings":[]})");
  // A package opens unsaved; once saved under its own name it is a native file there.
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  DocState& d = *session_.active_doc();
  // Set by hand, since opening a package leaves the path empty. The revert then finds package
  // contents at the document's own path and has to import them.
  d.path = dir_ / "brochure.idml";
  edit();
  EXPECT_EQ(run("file.revert", "{}"), "{\"path\":" + quoted(dir_ / "brochure.idml") + "}");
  // The title comes from the imported document, not from the file's name as it does after
  // file.open.
  EXPECT_EQ(doc().title, "From IDML");
  // Without the reader the package cannot be imported again, and that is reported before the
  // revert starts.
  session_.idml.reset();
  edit();
  EXPECT_EQ(run("file.revert", "{}"), "command `file.revert` is not available right now: not available yet");
}


// ---- Random runs, bad arguments and hostile files ----

// Seeded random runs of the file commands between edits: after every step each open document passes
// its own check; an edit is one undo step that gives back the document from before it; the file
// commands make no undo step (revert empties the history); a failing command leaves the active
// document as it was.
TEST_F(FileDocuments, RandomRunsKeepDocumentsConsistent) {
  // Each seed has a session and a folder of its own, so a failure can be repeated from the seed
  // and step in its message alone.
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    Session s;
    s.prefs.smart_text_reflow = false;
    const fs::path base = dir_ / ("run" + std::to_string(seed));
    fs::create_directories(base);
    s.recovery_dir = base / "rec";
    // The last document serialized, so that file.openBytes has valid bytes to open later in the
    // run.
    std::string last_b64;
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Only three names, so that saves, copies, opens and reverts keep meeting each other's files.
    // Early in a run many of them do not exist yet, which tests the failures.
    const auto file = [&] { return quoted(base / ("f" + std::to_string(pick(3)) + ".quorvel")); };
    for (int step = 0; step < 60; ++step) {
      std::string name, params = "{}";
      // The numbers run from 0 to 11. frame.create has two of them, which makes edits twice as
      // likely as any other command, and the default branch is 11.
      switch (pick(12)) {
        case 0: {
          name = "file.new";
          const char* news[] = {"{}", R"({"preset": "a5", "pages": 3})", R"({"width": 0})", R"({"columns": 9, "margins": 1e300})",
                                R"({"preset": "Nope"})", R"({"gutter": -1e308, "bleed": 5, "facingPages": false})"};
          params = news[pick(std::size(news))];
          break;
        }
        case 1:
        case 2:
          name = "frame.create";
          // The first number is at most 299 and the third at least 300, so the third is always the
          // larger.
          params = "{\"rect\": [" + std::to_string(pick(300)) + ", 10, " + std::to_string(300 + pick(300)) + ", 400]}";
          break;
        case 3: name = "file.save", params = pick(2) ? "{}" : "{\"path\": " + file() + "}"; break;
        case 4: name = "file.saveACopy", params = "{\"path\": " + file() + "}"; break;
        case 5: name = "file.revert"; break;
        case 6: name = "file.serialize"; break;
        case 7: name = "file.openBytes", params = "{\"base64\": \"" + last_b64 + "\"}"; break;
        case 8: name = "file.open", params = "{\"path\": " + file() + "}"; break;
        case 9: name = "file.close", params = "{\"index\": " + std::to_string(pick(3)) + "}"; break;
        case 10: name = "file.activate", params = "{\"index\": " + std::to_string(pick(3)) + "}"; break;
        default: name = "file.recovery.save"; break;
      }
      // Pointer, uid and undo depth are copied out before the command runs, because it may close
      // or move the state that d points to. Afterwards d is only tested for null.
      const DocState* d = s.active_doc();
      const DocPtr before = d ? d->document : nullptr;
      const std::uint64_t uid = d ? d->uid : 0;
      const std::size_t undo = d ? d->history.undo.size() : 0;
      const auto r = s.execute(name, js(params));
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name + " " + params;
      if (r && name == "file.serialize") last_b64 = std::string(*r->find("base64")->as_string());
      for (const DocState& each : s.docs) ASSERT_TRUE(each.document->check()) << where;
      const DocState* now = s.active_doc();
      // If the command opened, closed or switched documents, another one may be active now, and
      // the values kept from before say nothing about it.
      if (!now || !d || now->uid != uid) continue;
      if (!r) {
        // The pointer is compared, so a failing command may not even put an equal copy in place.
        EXPECT_EQ(now->document, before) << where << ": " << r.error().message();
      } else if (name == "frame.create") {
        // One step more, unless the history is full: then the size stays at its limit.
        ASSERT_EQ(now->history.undo.size(), std::min<std::size_t>(undo + 1, now->history.limit)) << where;
        EXPECT_EQ(now->history.undo.back().document, before) << where;
      } else if (name == "file.revert") {
        EXPECT_TRUE(now->history.undo.empty()) << where;
      } else {
        EXPECT_EQ(now->history.undo.size(), undo) << where;
      }
    }
  }
}

// Builds the value from the inside out: 1 gives [], 2 gives [[]], and 128 gives 128 arrays one in
// another. Moving the inner value saves copying the whole nest at each level.
json::Value file_deep_array(std::size_t levels) {
  json::Value v(json::Array{});
  for (std::size_t i = 1; i < levels; ++i) {
    json::Array outer;
    outer.push_back(std::move(v));
    v = json::Value(std::move(outer));
  }
  return v;
}

// Arguments of the wrong type, missing, not numbers (a NaN given in code is null), huge or nested 128
// deep: the command's own message, and nothing changes.
TEST_F(FileDocuments, BadArgumentsChangeNothing) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  // The document is changed but has no file, so revert is refused for the missing file and not for
  // a lack of changes.
  edit();
  const double nan = std::nan("");
  // Builds the arguments in code, for values that JSON text cannot hold, such as NaN, or that
  // should reach the command without going through the text parser.
  const auto with = [](std::string key, json::Value v) {
    json::Object o;
    o.insert_or_assign(std::move(key), std::move(v));
    return json::Value(std::move(o));
  };
  // A path of the wrong type counts as absent. The preset name with a NUL at its end is compared
  // at its full length and so is not "Letter"; its message is put together from pieces, because a
  // plain literal would end at the NUL.
  const struct {
    std::string_view command;
    json::Value params;
    std::string error;
  } cases[] = {
      {"file.open", js("{}"), "invalid parameters for `file.open`: missing `path`"},
      {"file.open", with("path", file_deep_array(128)), "invalid parameters for `file.open`: missing `path`"},
      {"file.open", with("path", json::Value(nan)), "invalid parameters for `file.open`: missing `path`"},
      {"file.open", js(R"({"path": 1e308})"), "invalid parameters for `file.open`: missing `path`"},
      {"file.save", with("path", file_deep_array(128)), "invalid parameters for `file.save`: missing `path` (document has never been saved)"},
      {"file.saveAs", js(R"({"path": {"path": "x"}})"), "invalid parameters for `file.save`: missing `path` (document has never been saved)"},
      {"file.saveACopy", js(R"({"path": null})"), "invalid parameters for `file.saveACopy`: missing `path`"},
      {"file.saveACopy", js("[\"/tmp/x.quorvel\"]"), "invalid parameters for `file.saveACopy`: missing `path`"},
      {"file.new", js(R"({"width": 1e308})"), "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)"},
      {"file.new", js(R"({"height": -18446744073709551615})"), "invalid parameters for `file.new`: page size out of range (0 < size ≤ 216 in)"},
      {"file.new", js(R"({"preset": "Letter\u0000"})"), std::string("invalid parameters for `file.new`: unknown preset `Letter") + '\0' + "`"},
      {"file.recovery.open", with("dir", file_deep_array(128)), "invalid parameters for `file.recovery`: no recovery folder (give `dir`)"},
      {"file.recovery.save", js(R"({"dir": 12})"), "invalid parameters for `file.recovery`: no recovery folder (give `dir`)"},
      {"file.openIdml", with("base64", file_deep_array(128)), "invalid parameters for `file.openIdml`: missing `path` or `base64`"},
      {"place.styles", js(R"({"base64": 1, "path": false})"), "invalid parameters for `place`: missing `path` or `base64`"},
      {"file.revert", js("{}"), "command `file.revert` is not available right now: the document has never been saved"},
  };
  for (const auto& c : cases) {
    const FileSessionPicture before(session_);
    const auto r = session_.execute(c.command, c.params);
    ASSERT_FALSE(r) << c.command;
    EXPECT_EQ(r.error().message(), c.error) << c.command << " " << json::to_compact(c.params).value_or("?");
    EXPECT_EQ(FileSessionPicture(session_), before) << c.command;
  }
  // An index of the wrong type counts as absent: 0, the active document here.
  const FileSessionPicture before(session_);
  EXPECT_EQ(run("file.activate", R"({"index": -1})"), "null");
  EXPECT_EQ(FileSessionPicture(session_), before);
}

// Damaged and hostile files through every road into the session: a cut archive, a ZIP bomb, JSON
// nested 128 levels deep and 100 MB of "[". Each is refused with a clear message; no document is
// added or changed, and a recovery entry that cannot be read stays where it is.
TEST_F(FileDocuments, HostileFilesAreRefusedOnEveryRoad) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const fs::path own = dir_ / "own.quorvel";
  ASSERT_EQ(save_as(own).find("\"bytes\""), 1u);
  const auto good = filetest::slurp(own);
  // Leaves an unsaved change, so that revert is available in each round below. A failed revert
  // keeps the change for the next round.
  edit();

  const fs::path bomb = dir_ / "bomb.quorvel";
  // 600 MB of blanks deflated to well under a megabyte: past what one archive may unpack to. Each
  // megabyte is the one block zlib deflates it to before a full flush (which leaves the next block
  // nothing to refer back to), so the blocks follow one another as a valid stream; zipfile keeps the
  // member's size and CRC. Deflating the 600 MB themselves took zlib 2.8 s.
  ASSERT_EQ(filetest::shell("python3 -c 'import zipfile,sys,zlib\n"
                            "MB = b\" \" * 1000000\n"
                            "class Blanks:\n"
                            "  def __init__(self):\n"
                            "    c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
                            "    self.block = c.compress(MB) + c.flush(zlib.Z_FULL_FLUSH)\n"
                            "    self.end = zlib.compressobj(6, zlib.DEFLATED, -15).flush()\n"
                            "  def compress(self, data):\n"
                            "    assert data == MB\n"
                            "    return self.block\n"
                            "  def flush(self):\n"
                            "    return self.end\n"
                            "z = zipfile.ZipFile(sys.argv[1], \"w\")\n"
                            "z.writestr(\"mimetype\", \"application/vnd.quorvel+zip\")\n"
                            "z.writestr(\"meta.json\", \"{\\\"format\\\":\\\"quorvel\\\",\\\"version\\\":2}\", zipfile.ZIP_DEFLATED)\n"
                            "i = zipfile.ZipInfo(\"document.json\")\n"
                            "i.compress_type = zipfile.ZIP_DEFLATED\n"
                            "zipfile._get_compressor = lambda *args: Blanks()\n"
                            "with z.open(i, \"w\") as m:\n"
                            "  for i in range(600): m.write(MB)\n"
                            "z.close()' '" + bomb.string() + "'"),
            "");
  // A legacy document whose first member nests 128 levels.
  std::string nested = "{\"spreads\":";
  // The loop adds 127 brackets and the object around them is the first level, which makes 128. The
  // same 127 are closed again, so the text is well formed and only its depth is unusual.
  for (int i = 1; i < 128; ++i) nested += "[";
  nested += std::string(127, ']') + "}";
  // The cut archive has lost its second half, and with it the central directory that a ZIP file
  // keeps at its end. The last entry is no archive at all but 100 million opening brackets.
  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
  } files[] = {
      {"cut.quorvel", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"bomb.quorvel", filetest::slurp(bomb)},
      {"nested.quorvel", std::vector<std::uint8_t>(nested.begin(), nested.end())},
      {"brackets.quorvel", std::vector<std::uint8_t>(100'000'000, '[')},
  };
  for (const auto& f : files) {
    const fs::path path = dir_ / f.name;
    filetest::put(path, f.bytes);
    const FileSessionPicture before(session_);

    const auto opened = session_.execute("file.open", js("{\"path\": " + quoted(path) + "}"));
    ASSERT_FALSE(opened) << f.name;
    EXPECT_EQ(opened.error().kind, EngineError::Kind::Doc) << f.name;
    EXPECT_FALSE(opened.error().text.empty()) << f.name;

    json::Object args;
    args.insert_or_assign("base64", json::Value(cmd::file::base64_encode(f.bytes)));
    const auto from_bytes = session_.execute("file.openBytes", json::Value(std::move(args)));
    ASSERT_FALSE(from_bytes) << f.name;
    // Both roads must give the same message, so it may not depend on where the bytes came from.
    EXPECT_EQ(from_bytes.error().message(), opened.error().message()) << f.name;

    // Revert reads the document's own file, which has become this one.
    filetest::put(own, f.bytes);
    const auto reverted = session_.execute("file.revert", js("{}"));
    ASSERT_FALSE(reverted) << f.name;
    EXPECT_EQ(reverted.error().message(), opened.error().message()) << f.name;
    EXPECT_EQ(FileSessionPicture(session_), before) << f.name;

    // Each file gets a recovery folder of its own, since an entry that cannot be read stays and
    // would turn up again in the next round.
    const fs::path rec = dir_ / ("rec-" + f.name);
    fs::create_directories(rec);
    // A recovery entry is a pair of files with the same number: the document, and a small JSON
    // file with its path, time and title.
    filetest::put(rec / "5.quorvel", f.bytes);
    filetest::put(rec / "5.json", std::string(R"({"path":null,"saved":1,"title":"T"})"));
    // The command itself succeeds with nothing opened: one unreadable entry is passed over and
    // does not make the recovery fail.
    EXPECT_EQ(run("file.recovery.open", "{\"dir\": " + quoted(rec) + "}"), R"({"opened":[]})") << f.name;
    EXPECT_TRUE(fs::exists(rec / "5.quorvel")) << f.name;
    EXPECT_EQ(FileSessionPicture(session_), before) << f.name;
  }
}

// A picture whose member cannot be read (its stored bytes changed, so the CRC fails): every road that
// opens a file says so in its warnings, and saving writes the member back as it lay instead of
// dropping the picture's bytes.
TEST_F(FileDocuments, AnUnreadableAssetIsNamedInTheWarningsAndKeptWhenSaved) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  constexpr std::string_view kPng =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  const json::Value placed = value("file.place", "{\"name\": \"dot.png\", \"base64\": \"" + std::string(kPng) + "\"}");
  const json::Value* asset = placed.find("asset");
  ASSERT_TRUE(asset && asset->as_u64()) << json::to_compact(placed).value();
  // The asset's number names its member in the archive and also appears in the warning.
  const std::string id = std::to_string(*asset->as_u64());
  const fs::path own = dir_ / "own.quorvel";
  save_as(own);
  std::vector<std::uint8_t> bytes = filetest::slurp(own);
  // The first mention of the member's name is its local header's: its stored data follows the name.
  const std::string member = "assets/" + id + ".png";
  const auto at = std::search(bytes.begin(), bytes.end(), member.begin(), member.end());
  ASSERT_NE(at, bytes.end());
  // Flipping all the bits of the first stored byte is sure to change it, and the file keeps its
  // length, so the archive's offsets still hold and only this member is affected.
  at[static_cast<std::ptrdiff_t>(member.size())] ^= 0xff;
  const std::vector<std::uint8_t> damaged = bytes;
  filetest::put(own, damaged);
  const std::string warning = "\"warnings\":[\"asset " + id + " (dot.png) could not be read\"]";

  edit();  // revert needs a change to go back from
  EXPECT_NE(run("file.revert", "{}").find(warning), std::string::npos) << run("file.revert", "{}");
  EXPECT_NE(run("file.open", "{\"path\": " + quoted(own) + "}").find(warning), std::string::npos);
  json::Object args;
  args.insert_or_assign("base64", json::Value(cmd::file::base64_encode(damaged)));
  const auto from_bytes = session_.execute("file.openBytes", json::Value(std::move(args)));
  ASSERT_TRUE(from_bytes) << from_bytes.error().message();
  EXPECT_NE(json::to_compact(*from_bytes).value().find(warning), std::string::npos);
  const fs::path rec = dir_ / "rec";
  fs::create_directories(rec);
  // The entry is written by hand with the same damaged bytes, so recovery is tested on exactly
  // what the other roads get.
  filetest::put(rec / "5.quorvel", damaged);
  filetest::put(rec / "5.json", std::string(R"({"path":null,"saved":1,"title":"T"})"));
  EXPECT_NE(run("file.recovery.open", "{\"dir\": " + quoted(rec) + "}").find(warning), std::string::npos);

  // Saved again: the member's bytes are there as they were, still failing their CRC.
  const fs::path again = dir_ / "again.quorvel";
  // Whichever document is active now, its contents came from the damaged bytes, so the archive
  // saved here has to carry the unreadable member along.
  save_as(again);
  const std::vector<std::uint8_t> saved = filetest::slurp(again);
  auto before = zip::Archive::open(damaged);
  auto after = zip::Archive::open(saved);
  ASSERT_TRUE(before && after);
  // Both reads have to fail, and in the same way. A member written with a fresh CRC would read
  // without an error and hide the damage.
  EXPECT_EQ(after->read(member).error(), before->read(member).error());
  // Fetches the member's stored bytes without unpacking them, which works even though reading the
  // member fails. A failed fetch gives an empty vector.
  const auto raw = [&](const zip::Archive& a) {
    const auto i = static_cast<std::size_t>(std::find(a.names().begin(), a.names().end(), member) - a.names().begin());
    auto r = a.raw(i);
    return r ? r->data : std::vector<std::uint8_t>();
  };
  EXPECT_EQ(raw(*after), raw(*before));
  // Two failed fetches would compare equal as empty vectors, so this makes sure that there were
  // bytes to compare.
  EXPECT_FALSE(raw(*after).empty());
}

}  // namespace
}  // namespace qv
