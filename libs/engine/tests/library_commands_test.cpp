// Object libraries: the library file, entry names, and the eight library commands run through
// Session::execute over the program's registry, with library files in a scratch folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/file/bytes.hpp"
#include "engine/library/commands.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using cmd::library::Library;
using cmd::library::LibraryItem;

// Drives object libraries at two levels: plain tests call the text, parsing and naming functions
// directly, while fixture tests send commands through the session and compare the reply, or the
// error text, as a string. The fixture opens a two-page document with known ids, so a selection
// can be stored as an entry and placed back. Tests then compare the state that a command touches:
// the open library, its file on disk, the document and its undo history. Commands within a test
// build on one another, so their order matters: a library must be opened before entries are added,
// and entry indexes follow from the earlier adds and removes.
class LibraryTest : public filetest::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // Two pages; rectangles 100 and 101, one on each, the second labelled.
    Document doc = test::pages_document(2);
    // Spreads and items are held through shared pointers, so the label is set on copies, which are
    // then shared again and put back in the slots.
    Spread second = *doc.spreads[1];
    Item labelled = *second.items.front();
    labelled.label = "logo";
    second.items.front() = share(std::move(labelled));
    doc.spreads[1] = share(std::move(second));
    // Ids taken from this counter start at 1000, clear of the rectangles 100 and 101.
    doc.next_id = 1000;
    session_.add_document(DocState(std::move(doc), std::nullopt));
  }
  // Replaces the selected item ids of the active document without checking that they exist; a
  // document must be open.
  void select(std::vector<ItemId> ids) { session_.active_doc()->selection.items = std::move(ids); }
  std::string lib_path() const { return (dir_ / "objects.qvlib").string(); }
  // Reads the file from disk on each call. An unreadable file gives "<missing>", so a comparison
  // fails with a visible text instead of reading an empty result.
  std::string lib_file() const { return test::read_file(lib_path()).value_or("<missing>"); }
  std::string with_path(const std::string& path) { return "{\"path\": " + quoted(path) + "}"; }
  // Looks the document up afresh on each call. An edit can give the session another document
  // object, so don't keep this reference across a command.
  const Document& doc() const { return *session_.active_doc()->document; }
};

// ---- The library file ----

TEST(LibraryFile, WrittenForm) {
  // An empty list stays on one line, and the text ends without a newline.
  EXPECT_EQ(cmd::library::file_text(Library{}), "{\n  \"items\": []\n}");
  // The second member is the library's path. It must not show up in either written form; empty
  // names, descriptions and snippets must.
  const Library lib{{{"a \"b\"", "", "QUJD"}, {"", "d", ""}}, "ignored"};
  EXPECT_EQ(cmd::library::file_text(lib),
            "{\n  \"items\": [\n    {\n      \"name\": \"a \\\"b\\\"\",\n      \"description\": \"\",\n      "
            "\"snippet\": \"QUJD\"\n    },\n    {\n      \"name\": \"\",\n      \"description\": \"d\",\n      "
            "\"snippet\": \"\"\n    }\n  ]\n}");
  EXPECT_EQ(cmd::library::compact_text(lib),
            R"({"items":[{"name":"a \"b\"","description":"","snippet":"QUJD"},{"name":"","description":"d","snippet":""}]})");
  // The path is not part of the text, so the round trip compares the items alone and expects no
  // path.
  auto back = cmd::library::parse_file(*cmd::library::file_text(lib));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->items, lib.items);
  EXPECT_FALSE(back->path);
}

// A library or an entry may be written as an object, or as an array of its fields in order. In the
// third case the outer array is the library, its only element is the item list, and that list
// holds one entry in each form, hence 2 items. Unknown keys are skipped, but missing or repeated
// known ones are errors.
TEST(LibraryFile, ReadingRules) {
  struct Case {
    const char* text;
    // Needs to be only a part of the message, so a case can leave out the position or other
    // detail.
    const char* error;  // empty: reads, with `items` entries
    std::size_t items = 0;
  };
  // Columns count from 1. In the duplicate `items` case the second key's opening quote is column
  // 15 and its closing quote column 21, the one reported.
  const Case cases[] = {
      {R"({"items": []})", "", 0},
      {R"({"items": [{"name": "a", "description": "", "snippet": "", "extra": 1}], "version": {"x": [1]}})", "", 1},
      {R"([[["a", "b", "c"], {"name": "", "description": "", "snippet": ""}]])", "", 2},
      {" {\"items\": []}\n\t", "", 0},
      {R"({"items": [{"name": "a", "snippet": ""}]})", "missing field `description` at items[0]"},
      {"{}", "missing field `items`"},
      {R"({"items": [], "items": []})", "duplicate field `items` at line 1 column 21"},
      {R"({"items": [{"name": "a", "name": "b", "description": "", "snippet": ""}]})", "duplicate field `name`"},
      {R"({"items": []} x)", "at line 1"},
      {R"({"items": [{"name": 1, "description": "", "snippet": ""}]})", "invalid type: integer `1`, expected a string"},
      {R"({"items": {}})", "invalid type: map, expected a sequence"},
      {R"([[["a", "b"]]])", "invalid length 2"},
      {R"("items")", "invalid type"},
      {"", "at line"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    const auto lib = cmd::library::parse_file(c.text);
    if (*c.error == '\0') {
      ASSERT_TRUE(lib) << c.text << ": " << lib.error();
      EXPECT_EQ(lib->items.size(), c.items) << c.text;
      continue;
    }
    ASSERT_FALSE(lib) << c.text;
    EXPECT_NE(lib.error().find(c.error), std::string::npos) << c.text << ": " << lib.error();
  }
}

// With several ids the name is just their count, without looking them up: 1, 2 and the absent 77
// give "3 objects". For a single item the label comes first, then the kind of content, then the
// shape. No selection, or one unknown id, gives an empty name.
TEST(LibraryNames, DefaultNameByCountLabelAndKind) {
  Document doc = test::pages_document(1, false);
  // ASSERT_TRUE needs a function returning void and leaves only this lambda, so the test itself
  // goes on after a failed insert.
  const auto add = [&](std::uint64_t id, Shape shape, Content content, std::string label = {}) {
    Item item(ItemId{id}, LayerId{1}, shape, shapes::rectangle({0, 0, 10, 10}));
    item.content = std::move(content);
    item.label = std::move(label);
    ASSERT_TRUE(doc.insert_item(SpreadRef{}, std::move(item)));
  };
  add(1, Shape::rectangle, Content{});
  add(2, Shape::oval, Content{});
  add(3, Shape::polygon, Content{});
  add(4, Shape::graphicLine, Content{});
  add(5, Shape::path, Content{});
  // A group shape without group content is named "path"; item 10, which has that content, is named
  // "group".
  add(6, Shape::group, Content{});
  add(7, Shape::rectangle, TextFrame{StoryId{90}, TextFrameOptions{}});
  add(8, Shape::rectangle, TextFrame{StoryId{91}, TextFrameOptions{}}, "Masthead");
  add(9, Shape::rectangle, Graphic{});
  add(10, Shape::group, Content::Group{});
  struct Case {
    std::vector<ItemId> selected;
    const char* name;
  };
  const Case cases[] = {
      {{ItemId{1}}, "rectangle"},  {{ItemId{2}}, "ellipse"},    {{ItemId{3}}, "polygon"},
      {{ItemId{4}}, "line"},       {{ItemId{5}}, "path"},       {{ItemId{6}}, "path"},
      {{ItemId{7}}, "text frame"}, {{ItemId{8}}, "Masthead"},   {{ItemId{9}}, "image"},
      {{ItemId{10}}, "group"},     {{}, ""},                    {{ItemId{77}}, ""},
      {{ItemId{1}, ItemId{2}, ItemId{77}}, "3 objects"},
  };
  for (const Case& c : cases) {
    Selection selection;
    selection.items = c.selected;
    EXPECT_EQ(cmd::library::default_name(doc, selection), c.name) << c.name;
  }
}

// ---- The commands ----

TEST_F(LibraryTest, RefusalsWithoutALibrary) {
  for (const char* name : {"library.list", "library.json", "library.remove", "library.close"}) {
    EXPECT_EQ(run(name, "{}"), std::string("command `") + name + "` is not available right now: no library open");
  }
  // With an object selected, `library.add` cannot be refused for an empty selection, so its answer
  // is about the library.
  select({ItemId{100}});
  EXPECT_EQ(run("library.add", "{}"), "invalid parameters for `library.add`: no library open");
  EXPECT_EQ(run("library.place", R"({"index": 0})"), "invalid parameters for `library.place`: no library open");
  // A path that is not a string and a null `json` both count as not given.
  EXPECT_EQ(run("library.open", R"({"path": 1, "json": null})"),
            "invalid parameters for `library.open`: `path` or `json` required");
  const std::string missing = (dir_ / "none.qvlib").string();
  EXPECT_EQ(run("library.open", with_path(missing)), missing + ": No such file or directory");
  EXPECT_FALSE(session_.library);
}

TEST_F(LibraryTest, AddPlaceRemoveAndReopen) {
  // An existing file becomes an empty library.
  filetest::put(lib_path(), std::string("old"));
  ASSERT_EQ(run("library.new", with_path(lib_path())), "null");
  EXPECT_EQ(lib_file(), "{\n  \"items\": []\n}");
  // The library is open by now, so the empty selection is the only reason left to refuse.
  EXPECT_EQ(run("library.add", "{}"), "command `library.add` is not available right now: nothing selected");

  select({ItemId{100}, ItemId{101}});
  // No name is given, so the entry takes the default for two selected items, "2 objects". The
  // reply is the position of the new entry, which goes at the end.
  EXPECT_EQ(run("library.add", R"({"description": "both"})"), R"({"index":0})");
  select({ItemId{100}});
  // Values of the wrong type are ignored rather than refused: the name falls back to "rectangle"
  // and the description to empty.
  EXPECT_EQ(run("library.add", R"({"name": 5, "description": 6})"), R"({"index":1})");
  select({ItemId{101}});
  EXPECT_EQ(run("library.add", "{}"), R"({"index":2})");
  // An empty name that is given is kept, whereas the same selection without a name became "logo"
  // just above.
  EXPECT_EQ(run("library.add", R"({"name": ""})"), R"({"index":3})");
  const std::string listed =
      R"([{"description":"both","index":0,"name":"2 objects"},{"description":"","index":1,"name":"rectangle"},)"
      R"({"description":"","index":2,"name":"logo"},{"description":"","index":3,"name":""}])";
  EXPECT_EQ(run("library.list", "{}"), listed);
  // Not part of any document's history.
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());

  // What is open is what the file holds; a reopened library places what was added.
  const Library held = *session_.library;
  EXPECT_EQ(run("library.close", "{}"), "null");
  EXPECT_FALSE(session_.library);
  EXPECT_EQ(run("library.open", with_path(lib_path())), R"({"items":4})");
  // `held` is a copy taken before closing, so it can still be compared once the session has
  // dropped its library.
  EXPECT_EQ(*session_.library, held);
  EXPECT_EQ(run("library.list", "{}"), listed);

  EXPECT_EQ(run("library.place", "{}"), "invalid parameters for `library.place`: `index` required");
  // A negative index is answered like a missing one. Index 4 below is a valid number, but one past
  // the last of the four entries, 0 to 3.
  EXPECT_EQ(run("library.place", R"({"index": -1})"), "invalid parameters for `library.place`: `index` required");
  EXPECT_EQ(run("library.place", R"({"index": 4})"), "invalid parameters for `library.place`: no item 4");
  const DocPtr before = session_.active_doc()->document;
  const Rect first = before->item(ItemId{100})->bounds(), second = before->item(ItemId{101})->bounds();
  const json::Value placed = value("library.place", R"({"index": 0})");
  const json::Array* ids = placed.find("ids")->if_array();
  ASSERT_TRUE(ids && ids->size() == 2);
  const ItemId a{*(*ids)[0].as_u64()}, b{*(*ids)[1].as_u64()};
  // Without `x` and `y` the copies land exactly where the originals were when they were added.
  EXPECT_EQ(doc().item(a)->bounds(), first);
  EXPECT_EQ(doc().item(b)->bounds(), second);
  EXPECT_EQ(session_.active_doc()->selection.items, (std::vector<ItemId>{a, b}));
  // At a given top-left corner, on a given spread.
  const json::Value moved = value("library.place", R"({"index": 2, "spread": 1, "x": 5, "y": 7})");
  const ItemId c{*(*moved.find("ids")->if_array())[0].as_u64()};
  EXPECT_EQ(doc().item(c)->bounds().x0, 5);
  EXPECT_EQ(doc().item(c)->bounds().y0, 7);
  EXPECT_EQ(doc().item(c)->label, "logo");
  // Spread 1 counts from zero, so it is the second spread, the one holding rectangle 101.
  EXPECT_EQ(doc().page_of_item(c), doc().page_of_item(ItemId{101}));
  // One undo step each.
  ASSERT_EQ(run("edit.undo", "{}"), R"({"undone":"Place Item"})");
  ASSERT_EQ(run("edit.undo", "{}"), R"({"undone":"Place Item"})");
  // Two places and two undos lead back to the document saved before the first place.
  EXPECT_EQ(session_.active_doc()->document, before);

  // Removing the first entry moves the others down.
  EXPECT_EQ(run("library.remove", R"({"index": 4})"), "invalid parameters for `library.remove`: no item 4");
  EXPECT_EQ(run("library.remove", R"({"index": 0})"), "null");
  EXPECT_EQ(run("library.list", "{}"),
            R"([{"description":"","index":0,"name":"rectangle"},{"description":"","index":1,"name":"logo"},)"
            R"({"description":"","index":2,"name":""}])");
  // The removal has reached the file too, not only the library in memory.
  EXPECT_EQ(cmd::library::parse_file(lib_file())->items, session_.library->items);
}

TEST_F(LibraryTest, JsonTextTakesPrecedenceAndKeepsNoFile) {
  select({ItemId{100}});
  // Without a path the library lives in memory only.
  ASSERT_EQ(run("library.new", "{}"), "null");
  ASSERT_EQ(run("library.add", R"({"name": "box"})"), R"({"index":0})");
  const std::string text(*value("library.json", "{}").find("json")->as_string());
  EXPECT_TRUE(text.starts_with(R"({"items":[{"name":"box","description":"","snippet":")")) << text;
  // Holds because the name, the empty description and the Base64 snippet contain no blanks; a
  // default name such as "2 objects" would break this check.
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);

  // Building the object in code spares escaping the library text, which is itself full of quotes.
  json::Object both;
  both.insert_or_assign("json", json::Value(text));
  both.insert_or_assign("path", json::Value(lib_path()));
  const EngineResult<json::Value> opened = session_.execute("library.open", json::Value(std::move(both)));
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(json::to_compact(*opened).value(), R"({"items":1})");
  // The given path is dropped, not remembered, so the add that follows has no file to write.
  EXPECT_FALSE(session_.library->path);
  ASSERT_EQ(run("library.add", "{}"), R"({"index":1})");
  EXPECT_FALSE(fs::exists(lib_path()));
}

TEST_F(LibraryTest, DamagedFilesAreRefusedAndKeepTheOpenLibrary) {
  ASSERT_EQ(run("library.new", "{}"), "null");
  const Library held = *session_.library;
  struct Case {
    std::string bytes;
    const char* error;
  };
  // The byte FF cannot occur in UTF-8, so that case stops before any parsing. The last case is
  // plain ASCII, passes that check and fails as JSON.
  const Case cases[] = {
      {R"({"items": [{"name": "a", "snippet": ""}]})",
       "invalid parameters for `library.open`: not a library: missing field `description` at items[0]"},
      {"\xFF\xFE{}", "invalid parameters for `library.open`: not a library: the file is not UTF-8 text"},
      {R"({"items": [)", "invalid parameters for `library.open`: not a library: "},
      {std::string("PK\x03\x04", 4), "invalid parameters for `library.open`: not a library: "},
  };
  for (const Case& c : cases) {
    filetest::put(lib_path(), c.bytes);
    const std::string r = run("library.open", with_path(lib_path()));
    // Two cases give only the start of the message, since the parser's own detail follows it.
    EXPECT_TRUE(r.starts_with(c.error)) << c.bytes << ": " << r;
    EXPECT_EQ(*session_.library, held) << c.bytes;
  }
  // An entry whose snippet holds no object, or is no document at all, places nothing.
  Document empty = test::pages_document(1, false);
  // A snippet is a whole document's bytes in Base64; this one is a document without objects.
  const std::string snippet = base64::encode(*cmd::file::to_bytes(empty));
  // Base64 has no quotes or backslashes, so the snippet can be spliced into JSON nested inside
  // JSON. Opening accepts both entries, even "@@": snippets are not checked until they are placed.
  ASSERT_EQ(run("library.open", R"({"json": "{\"items\": [{\"name\": \"\", \"description\": \"\", \"snippet\": \")" +
                                    snippet + R"(\"}, {\"name\": \"\", \"description\": \"\", \"snippet\": \"@@\"}]}"})"),
            R"({"items":2})");
  const DocPtr before = session_.active_doc()->document;
  EXPECT_EQ(run("library.place", R"({"index": 0})"), "invalid parameters for `snippet.place`: the snippet is empty");
  EXPECT_NE(run("library.place", R"({"index": 1})"), "null");
  EXPECT_EQ(session_.active_doc()->document, before);
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());
}

TEST_F(LibraryTest, AFailedSaveKeepsTheOpenLibrary) {
  select({ItemId{100}});
  ASSERT_EQ(run("library.new", with_path(lib_path())), "null");
  ASSERT_EQ(run("library.add", "{}"), R"({"index":0})");
  ASSERT_EQ(run("library.add", "{}"), R"({"index":1})");
  const Library held = *session_.library;
  const std::string listed = run("library.list", "{}");
  // The library's file has become a folder: no save can replace it.
  fs::remove(lib_path());
  fs::create_directory(lib_path());
  const std::string refused = run("library.add", "{}");
  EXPECT_TRUE(refused.starts_with(lib_path() + ": ")) << refused;
  EXPECT_TRUE(run("library.remove", R"({"index": 0})").starts_with(lib_path() + ": "));
  // The listing is unchanged after both refusals: an add or remove whose save fails must leave the
  // entries in memory as they were.
  EXPECT_EQ(run("library.list", "{}"), listed);
  // The parent folder does not exist, so the new library cannot be written and must not replace
  // the open one.
  const std::string other = (dir_ / "folder" / "x.qvlib").string();
  EXPECT_TRUE(run("library.new", with_path(other)).starts_with(other + ": "));
  EXPECT_EQ(*session_.library, held);
}

TEST_F(LibraryTest, EveryChangeOfTheLibraryRaisesItsRevision) {
  select({ItemId{100}});
  // The steps share one session and run in order. Index 5 is refused while the library has a
  // single entry, index 0 then empties it, and the "{" text fails to parse, leaving the library
  // opened just before. Placing changes the document, not the library.
  const struct {
    const char* command;
    const char* params;
    bool changes;
  } steps[] = {
      {"library.new", "{}", true},
      {"library.add", "{}", true},
      {"library.list", "{}", false},
      {"library.json", "{}", false},
      {"library.place", R"({"index": 0})", false},
      {"library.remove", R"({"index": 5})", false},
      {"library.remove", R"({"index": 0})", true},
      {"library.open", R"({"json": "{\"items\": []}"})", true},
      {"library.open", R"({"json": "{"})", false},
      {"library.close", "{}", true},
  };
  for (const auto& s : steps) {
    // Read again before each step, so a step is judged only by its own effect.
    const std::uint64_t before = session_.library_revision;
    (void)run(s.command, s.params);
    EXPECT_EQ(session_.library_revision != before, s.changes) << s.command << " " << s.params;
  }
}

}  // namespace
}  // namespace qv
