// Data merge from source to merged document: reading delimited text and inline rows, the options,
// placing and removing placeholders, the record preview, the merge with text, hyperlink, image and
// QR fills, and the tile grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "doc/story/story.hpp"
#include "engine/datamerge/commands.hpp"
#include "engine/datamerge/fill.hpp"
#include "engine/datamerge/table.hpp"
#include "engine/file/commands.hpp"
#include "creation_fixture.hpp"
#include "file_fixture.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace dm = cmd::datamerge;
using test::js;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// "name:kind,… | cell,cell; … | warning; …" or the error message.
std::string shown(const std::expected<dm::parse::Table, std::string>& t) {
  // An error comes back as bare text, so one expected string in a case table covers both outcomes:
  // a parsed table or the message that refused it.
  if (!t) return t.error();
  std::string out;
  for (const DataField& f : t->fields) {
    // The address tells the first field from the rest, which works only while `f` is a reference
    // into the vector; with a copy each name would get a comma in front.
    if (&f != &t->fields.front()) out += ",";
    out += f.name + ":" + (f.kind == DataFieldKind::image ? "image" : f.kind == DataFieldKind::qr ? "qr" : "text");
  }
  out += " |";
  for (const auto& row : t->rows) {
    // The space belongs to the format, so a record whose first cell itself starts with a space
    // shows two after the bar.
    out += " ";
    // Cells are joined without quoting: `1,,;` is three cells of which two are empty, and a comma
    // inside a cell would look the same as a break between cells.
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + row[i];
    out += ";";
  }
  for (const std::string& w : t->warnings) out += " [" + w + "]";
  return out;
}

// The default name has no extension, which leaves the choice of delimiter to the header line. The
// span only views the characters of `text`, with their length, so they must outlive the call.
std::expected<dm::parse::Table, std::string> read(std::string_view text, std::string_view name = "data") {
  return dm::parse::table_from_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), name,
      std::nullopt);
}

TEST(DataSourceParse, DelimitedText) {
  std::string wide;
  // Each name ends in a comma, so the header has 251 cells, the last one empty. The message
  // expected below says 201, since counting stops one past the limit, and the limit is reported
  // rather than the empty name at the end.
  for (int i = 0; i < 250; ++i) wide += "f" + std::to_string(i) + ",";
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    const char* expected;
    Delimiter delimiter = Delimiter::comma;
  };
  // Cases that expect a comma leave the last member out. Prefixes are taken off before names are
  // compared, which is why "@photo,photo" clashes. The byte-order mark literal is closed before
  // the `a`, because `a` is a hex digit and would be drawn into the last escape.
  const Case cases[] = {
      {"plain", "a,b\n1,2\n3,4", "data", "a:text,b:text | 1,2; 3,4;"},
      {"comma wins over semicolon", "a;b,c\n1;2,3", "data", "a;b:text,c:text | 1;2,3;"},
      {"semicolon", "a;b\n1;2", "data", "a:text,b:text | 1,2;", Delimiter::semicolon},
      {"tab wins", "a\tb,c\n1\t2", "data", "a:text,b,c:text | 1,2;", Delimiter::tab},
      {"comma inside quotes", "\"x,y\";z\n1;2", "data", "x,y:text,z:text | 1,2;", Delimiter::semicolon},
      {"extension over header", "a;b\n1;2", "list.CSV", "a;b:text | 1;2;"},
      {"tsv extension", "a,b\tc\n1,2\t3", "list.TSV", "a,b:text,c:text | 1,2,3;", Delimiter::tab},
      {"line counting over CR LF, CR and LF", "\n a\r\n1,x\r2,y\n", "t.csv",
       "a:text | 1; 2; [Row 3 has cells past the header. Those cells were ignored.] [Row 4 has cells past the "
       "header. Those cells were ignored.]"},
      {"short record filled", "a,b,c\n1", "t.csv", "a:text,b:text,c:text | 1,,;"},
      {"blank records dropped", "a\n \n\t\n1\n,\n", "t.csv", "a:text | 1;"},
      {"trailing empty header cell", "a,b,\n1,2", "t.csv", "a field name is empty"},
      {"only blank lines", " \n\n\t", "t.csv", "the file has no header"},
      {"doubled byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n1", "t.csv", "a:text | 1;"},
      {"not UTF-8", "a\n\xFF", "d.csv", "d.csv is not UTF-8"},
      {"header kinds", "'@Photo ,# code,name\nx,y,z", "t.csv", "Photo:image,code:qr,name:text | x,y,z;"},
      {"prefix alone", "@,a", "t.csv", "a field name is empty"},
      {"clash after classification", "@photo,photo", "t.csv", "duplicate field name \"photo\""},
      {"quotes", "a,b\n\"x\"\"y\",p\"q\n", "t.csv", "a:text,b:text | x\"y,p\"q;"},
      {"space before a quote keeps it", "a\n \"x\"", "t.csv", "a:text |  \"x\";"},
      {"text after the closing quote", "a,b\n\"x\" y,z", "t.csv", "a:text,b:text | x y,z;"},
      {"unterminated quote", "a\n\"x,y\nz", "t.csv", "a:text | x,y\nz;"},
      {"too many header cells", wide, "t.csv", "the file has 201 columns; the limit is 200"},
  };
  for (const Case& c : cases) {
    const auto t = read(c.text, c.name);
    EXPECT_EQ(shown(t), c.expected) << c.what;
    // A refused text has no table, so its delimiter can't be read; `shown` has compared the error
    // already.
    if (t) {
      EXPECT_EQ(t->delimiter, c.delimiter) << c.what;
    }
  }
}

// The record limit counts records, not blank lines, and a line of a million delimiters stores one
// cell past the header.
TEST(DataSourceParse, Limits) {
  // Half of the 100,000 records are followed by a blank line, which makes 150,000 lines after the
  // header. A limit that counted lines would refuse this text.
  std::string text = "a\n";
  for (int i = 0; i < 100'000; ++i) text += i % 2 ? "1\n\n" : "2\n";
  const auto full = read(text, "t.csv");
  // The streamed `error()` is evaluated only when the assertion fails, which matters because it
  // may not be called on a result that holds a table.
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->rows.size(), 100'000u);
  // One record more, the 100,001st, turns the same text into an error; the rows are not cut to the
  // limit.
  EXPECT_EQ(shown(read(text + "3\n", "t.csv")), "the file has more than 100000 data rows");

  // The record has 1,000,002 cells under a header of two. Two are kept, and the rest give one
  // warning for the record, not one for each cell.
  const auto wide = read("a,b\n1," + std::string(1'000'000, ',') + "\n", "t.csv");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->rows, (std::vector<std::vector<std::string>>{{"1", ""}}));
  EXPECT_EQ(wide->warnings.size(), 1u);

  // A grid comes already split into cells, so the message gives its real width of 250, unlike the
  // 201 of the text reader.
  std::vector<std::vector<std::string>> grid(1, std::vector<std::string>(250, "x"));
  EXPECT_EQ(shown(dm::parse::table_from_grid(grid, Delimiter::comma)), "the file has 250 columns; the limit is 200");
  // A blank first row of a grid is taken as the header and refused for its empty name, where the
  // text reader skips blank lines until it finds a header.
  EXPECT_EQ(shown(dm::parse::table_from_grid({{" "}, {"a"}}, Delimiter::comma)), "a field name is empty");
}

TEST(DataSourceParse, InlineRows) {
  struct Case {
    const char* rows;
    const char* expected;
  };
  // Fields come from the first object and in name order, so `b` written first still comes second;
  // null is an empty cell. In the second case the key "pic" does not match "@pic", which leaves
  // row 2 without a value: it is dropped as blank, but its warning stays.
  const Case cases[] = {
      {R"([{"b": 1, "a": null}])", "a:text,b:text | ,1;"},
      {R"([{"@pic": "x.png"}, {"pic": "y.png"}])",
       "pic:image | x.png; [Row 2 has an extra field \"pic\". It was ignored.]"},
      {R"([{"a": true, "n": 2.5}, {"a": [1]}])", "a cell must be a string, number, bool, or null"},
      {R"([])", "no records"},
      {R"([3])", "each row must be an object"},
      {R"([{}])", "a field name is empty"},
  };
  for (const Case& c : cases) {
    const json::Value v = js(c.rows);
    // `a` and the span made from it point into `v`, so `v` has to be a named value that lives to
    // the end of the loop body.
    const json::Array& a = *v.if_array();
    EXPECT_EQ(shown(dm::parse::table_from_objects(std::span<const json::Value>(a.data(), a.size()))), c.expected)
        << c.rows;
  }
}

TEST(DataMergeOptions, ChecksEveryKeyAndChangesNothingOnFailure) {
  auto s = session_on();
  struct Case {
    const char* params;
    const char* expected;  // a fragment of the result, or the error
  };
  // The cases share one session, so accepted values stay set for the cases after them. A `center`
  // that is not a bool counts as false and is no error. 4294967296 is one more than 32 bits hold.
  // With "perPage" valid and "one" not, neither may be stored, which is what the pointer check
  // below shows.
  const Case cases[] = {
      {R"({"records": 5, "center": 1})", R"("center":false)"},
      {R"({"records": "All"})", "invalid parameters for `data.options`: unknown records value \"All\""},
      {R"({"one": 0})", R"("one":0)"},
      {R"({"one": -1})", "invalid parameters for `data.options`: one must be a record number"},
      {R"({"one": null})", "invalid parameters for `data.options`: one must be a record number"},
      {R"({"one": 4294967296})", "invalid parameters for `data.options`: one is too large"},
      {R"({"limit": "10"})", "invalid parameters for `data.options`: limit must be a number"},
      {R"({"insets": [10, 10, 10]})", "invalid parameters for `data.options`: insets need four numbers"},
      {R"({"insets": [10, 10, 10, "a"]})", "invalid parameters for `data.options`: insets need four numbers"},
      {R"({"rowSpacing": "1"})", "invalid parameters for `data.options`: rowSpacing must be a number"},
      {R"({"perPage": "multiple", "one": -1})", "invalid parameters for `data.options`: one must be a record number"},
      {R"({"fitting": "fit"})", "invalid parameters for `data.options`: unknown fitting \"fit\""},
      {R"({"insets": [1, 2, 3, 4], "limit": 3, "center": true})", R"("insets":[1.0,2.0,3.0,4.0],"limit":3)"},
      {R"({"limit": null})", R"("limit":null)"},
  };
  for (const Case& c : cases) {
    // Documents are replaced, not edited in place, so an equal pointer means that not even an
    // identical copy was put in.
    const DocPtr before = s->active_doc()->document;
    const std::string got = run(*s, "data.options", c.params);
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.params << " gave " << got;
    if (got.starts_with("invalid")) {
      EXPECT_EQ(s->active_doc()->document, before) << c.params;
    }
  }
}

std::string b64(std::string_view text) {
  return cmd::file::base64_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Base64 lets quotes and line breaks in the CSV go into the JSON without escaping. The name
// "list.csv" fixes the delimiter as a comma, whatever the header holds.
std::string select_csv(Session& s, std::string_view csv) {
  return run(s, "data.source.select", R"({"bytes": ")" + b64(csv) + R"(", "name": "list.csv"})");
}

// A workbook saved by LibreOffice Calc (sheet "people": a header, three records, an empty row
// between), linked by its path and re-read by update; a damaged one or a sheet it lacks is refused
// with the document left as it was. The file's "Zürich" was encoded twice before Calc saved it, and
// is read as the workbook holds it.
TEST(DataMergeSources, SpreadsheetsAreRead) {
  const fs::path dir = filetest::scratch() / "merge-xlsx";
  fs::create_directories(dir);
  const fs::path book = dir / "people.xlsx";
  // Without `overwrite_existing` the copy would throw if the target were still there from an
  // earlier run.
  fs::copy_file(fs::path(QV_SOURCE_DIR) / "fuzz/corpus/xlsx_import/libreoffice_calc.xlsx", book,
                fs::copy_options::overwrite_existing);
  auto s = session_on();
  // The path is written out as a JSON string with its own quotes and escapes, so the parameters
  // below add no quotes around it.
  const std::string path = json::to_compact(json::Value(book.string())).value();
  EXPECT_EQ(run(*s, "data.source.select", R"({"path": )" + path + "}"),
            R"({"fields":[{"kind":"text","name":"Name"},{"kind":"text","name":"Age"},{"kind":"text","name":"City"}],)"
            R"("records":3,"warnings":[]})");
  // The reference points into the current document and is read only before the update below, which
  // may put another document in its place.
  const DataSource& source = doc_of(*s).data_merge.sources.at(0);
  EXPECT_EQ(source.name, "people.xlsx");
  // Numbers arrive as text, the empty row between the records is gone, and "a, b" stays one cell
  // because a workbook's cells are not split at commas.
  EXPECT_EQ(source.rows, (std::vector<std::vector<std::string>>{
                             {"Ada", "36", "Z\xC3\x83\xC2\xBCrich"}, {"Bob", "2.5", ""}, {"Cy", "-0.125", "a, b"}}));
  // A successful update answers with an object and a refusal with plain text, so the first
  // character tells them apart.
  EXPECT_EQ(run(*s, "data.source.update").substr(0, 1), "{");

  const DocPtr before = s->active_doc()->document;
  const std::string damaged = std::string(R"({"bytes": ")") + b64("PK\x03\x04 not a workbook") + R"(", "name": "x.xlsx"})";
  // Both commands run while the array is built, before the loop looks at either answer. If one of
  // them changed the document, the pointer check would fail for both.
  const std::string refused[] = {
      run(*s, "data.source.select", damaged),
      run(*s, "data.source.select", R"({"path": )" + path + R"(, "sheet": "nobody"})"),
  };
  for (const std::string& r : refused) {
    EXPECT_TRUE(r.starts_with("invalid parameters for `data.source.select`: ")) << r;
    EXPECT_EQ(s->active_doc()->document, before) << r;
  }
}

TEST(DataMergePlaceholders, AddAndRemove) {
  auto s = session_on();
  // The parameters are otherwise good: the missing source alone is enough to refuse them.
  EXPECT_EQ(run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1})"),
            "invalid parameters for `data.placeholder.add`: select a data source");
  ASSERT_EQ(select_csv(*s, "Name,@Photo\nAda,a.png\n"),
            R"({"fields":[{"kind":"text","name":"Name"},{"kind":"image","name":"Photo"}],"records":1,"warnings":[]})");
  struct Case {
    const char* params;
    const char* expected;
  };
  // Field names are matched with their letter case. A text field on a frame has to name its role,
  // while an image field needs none there, as the add of "Photo" to item 41 further down shows.
  const Case cases[] = {
      {R"({"story": 1})", "missing `field`"},
      {R"({"field": "name", "story": 1})", "unknown field \"name\""},
      {R"({"field": "Name", "role": "box", "story": 1})", "unknown role \"box\""},
      {R"({"field": "Name", "role": "text", "item": 41})", "text placeholders go in a story"},
      {R"({"field": "Photo", "role": "qr", "story": 1})", "image and qr placeholders bind to a frame"},
      {R"({"field": "Name", "item": 41})", "say which role to use on this frame"},
      {R"({"field": "Name"})", "select text or a frame"},
      {R"({"field": "Name", "story": 77})", "no story"},
      {R"({"field": "Photo", "item": 9999})", "no object with id 9999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(*s, "data.placeholder.add", c.params),
              std::string("invalid parameters for `data.placeholder.add`: ") + c.expected)
        << c.params;
  }
  // `at` past the end puts the marker at the end; a second marker before it moves the first.
  const std::string first = run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1, "at": 999})");
  ASSERT_EQ(run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1, "at": 0})"), R"({"id":1003})");
  ASSERT_EQ(run(*s, "data.placeholder.add", R"({"field": "Photo", "item": 41})"), R"({"id":1004})");
  // The first marker went in at 11, the end of "Hello world". The second, 8 characters long, went
  // in at 0 and pushed it to 19.
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "<<Name>>Hello world<<Name>>");
  EXPECT_EQ(test::creation::item_of(*s, 41).label, "<<Photo>>");
  // The list keeps the order of adding, not of the text, so entry 0 is the marker that now stands
  // last. The reference is not used after the removal below, which is why the document is fetched
  // again there.
  const auto& list = doc_of(*s).data_merge.placeholders;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<StoryTextPlace>(list[0].anchor.value).start, 19u);
  EXPECT_EQ(run(*s, "data.fields"), R"([{"kind":"text","name":"Name","uses":2},{"kind":"image","name":"Photo","uses":1}])");

  // Removing a placeholder also takes its marker out of the story: 8 characters go from the front,
  // and the remaining one moves back from 19 to 11.
  EXPECT_EQ(run(*s, "data.placeholder.remove", R"({"id": 1003})"), "null");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "Hello world<<Name>>");
  EXPECT_EQ(std::get<StoryTextPlace>(doc_of(*s).data_merge.placeholders[0].anchor.value).start, 11u);
  EXPECT_EQ(run(*s, "data.placeholder.remove", R"({"id": 1003})"),
            "invalid parameters for `data.placeholder.remove`: no placeholder");
  (void)first;
}

TEST(DataMergePlaceholders, ShiftAfterSaturates) {
  struct Case {
    std::int64_t delta;
    std::uint64_t start, end, want_start, want_end;
  };
  // The shift applies from position 10. A start of exactly 10 moves, while a range from 4 to 11
  // stays whole, though its end lies past 10. Each end stops at 0 by itself: -20 turns 12 and 30
  // into 0 and 10, where unsigned arithmetic would wrap the start to a huge number.
  const Case cases[] = {{-5, 12, 20, 7, 15}, {-5, 4, 11, 4, 11}, {-5, 10, 12, 5, 7}, {-20, 12, 30, 0, 10}, {3, 10, 10, 13, 13}};
  for (const Case& c : cases) {
    Document doc;
    Placeholder p;
    p.anchor = StoryTextPlace{StoryId{1}, c.start, c.end};
    doc.data_merge.placeholders = {p, p};
    // The second copy has the same range in another story, and has to stay put in each case.
    std::get<StoryTextPlace>(doc.data_merge.placeholders[1].anchor.value).story = StoryId{2};
    dm::shift_after(doc, StoryId{1}, 10, c.delta);
    EXPECT_EQ(doc.data_merge.placeholders[0].anchor, PlaceholderAnchor(StoryTextPlace{StoryId{1}, c.want_start, c.want_end}))
        << c.delta << " " << c.start;
    EXPECT_EQ(doc.data_merge.placeholders[1].anchor, PlaceholderAnchor(StoryTextPlace{StoryId{2}, c.start, c.end}));
  }
}

// Three records through text and hyperlink placeholders into page copies; the template stays as
// it was and the merged document opens beside it.
// A merge whose records would take the document past 9,999 pages is refused before any page is made.
TEST(DataMerge, MoreRecordsThanTheDocumentHoldsAreRefused) {
  auto s = session_on();
  std::string csv = "Name\n";
  // 10,000 records are well under the 100,000 a source may hold, so the selection succeeds and the
  // page limit is first met by the merge, at one page for each record.
  for (int i = 0; i < 10'000; ++i) csv += "n" + std::to_string(i) + "\n";
  ASSERT_TRUE(select_csv(*s, csv).starts_with("{"));
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1})").starts_with("{\"id\""));
  const DocPtr tpl = s->active_doc()->document;
  EXPECT_EQ(run(*s, "data.merge"), "a document holds at most 9,999 pages");
  // A merge that goes through opens a second document, so a count of one shows that nothing was
  // left behind.
  EXPECT_EQ(s->docs.size(), 1u);
  EXPECT_EQ(s->active_doc()->document, tpl);
}

TEST(DataMerge, PageCopiesFillTextAndLinks) {
  auto s = session_on();
  ASSERT_TRUE(select_csv(*s, "Name,Link\nAda,https://a.example\nBob,bob@example.org\nCy,\n").starts_with("{"));
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1})").starts_with("{\"id\""));
  // The name marker takes up 0 to 8 at the front of the story, so 8 to 13 is the word "Hello",
  // which becomes the link's text.
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Link", "role": "hyperlink", "story": 1, "at": 8, "end": 13})")
                  .starts_with("{\"id\""));
  // A typed marker without a placeholder is filled too.
  s->active_doc()->selection.text = TextSel{StoryId{1}, 13, 13, ItemId{10}, std::nullopt};
  // The typed text is 9 characters, a space and the 8 of the marker, which takes the caret from 13
  // to 22.
  ASSERT_EQ(run(*s, "text.insert", R"({"text": " <<Link>>"})"), R"({"pos":22})");
  const DocPtr tpl = s->active_doc()->document;

  // The refusals are tried before the real merge, while the template is the active document. Once
  // a merge succeeds, its result is active and later commands would run on that.
  EXPECT_EQ(run(*s, "data.merge", R"({"spread": 0})"),
            "invalid parameters for `data.merge`: the spread parameter has been removed");
  EXPECT_EQ(run(*s, "data.merge", R"({"records": "range", "range": "5-3"})"),
            "invalid parameters for `data.merge`: range 5-3 is reversed");
  EXPECT_EQ(run(*s, "data.merge", R"({"perPage": "multiple"})"),
            "invalid parameters for `data.merge`: multiple records on a page need one page with facing pages off");
  ASSERT_EQ(s->docs.size(), 1u);

  EXPECT_EQ(run(*s, "data.merge"),
            R"({"missingImages":[],"oversetStories":0,"pages":3,"records":3,"warnings":[]})");
  ASSERT_EQ(s->docs.size(), 2u);
  EXPECT_EQ(s->docs[0].document, tpl);
  const Document& merged = doc_of(*s);
  EXPECT_EQ(merged.title, tpl->title + " merged");
  EXPECT_TRUE(merged.data_merge.placeholders.empty());
  EXPECT_EQ(merged.data_merge.sources, tpl->data_merge.sources);
  std::vector<std::string> texts;
  for (const auto& [id, story] : merged.stories) {
    if (story->text.starts_with("Hello") || story->text.find("Hello") != std::string::npos) texts.push_back(story->text);
  }
  // The order requires the copied stories to follow the records. The empty cell of Cy leaves two
  // spaces: the one typed before the marker and the one before "world".
  EXPECT_EQ(texts, (std::vector<std::string>{"AdaHello https://a.example world", "BobHello bob@example.org world",
                                             "CyHello  world"}));
  // Two links for three records: an empty cell makes none. They are appended in record order, so
  // Ada's is the last but one.
  ASSERT_EQ(merged.hyperlinks.size(), tpl->hyperlinks.size() + 2);
  const Hyperlink& url = merged.hyperlinks[merged.hyperlinks.size() - 2];
  EXPECT_EQ(url.dest, HyperlinkDest{HyperlinkDest::Url{"https://a.example"}});
  // Story 1 is the template's own id, so the first record fills the original page and the others
  // go into copies. "Ada" is 5 characters shorter than its marker, which moves the link from 8-13
  // to 3-8.
  EXPECT_EQ(url.source, HyperlinkSource(StoryTextPlace{StoryId{1}, 3, 8}));
  EXPECT_EQ(merged.hyperlinks.back().dest, HyperlinkDest{HyperlinkDest::Email{"bob@example.org"}});
  EXPECT_TRUE(test::creation::sound_and_saves(merged));
}

TEST(DataMerge, PreviewFillsTheUnfilledTemplate) {
  auto s = session_on();
  EXPECT_EQ(run(*s, "data.preview"), "invalid parameters for `data.preview`: select a data source");
  ASSERT_TRUE(select_csv(*s, "Name\nAda\nBob\nCy\n").starts_with("{"));
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Name", "story": 1})").starts_with("{"));
  const DocPtr tpl = s->active_doc()->document;
  EXPECT_EQ(s->active_doc()->preview_record, std::nullopt);
  EXPECT_EQ(run(*s, "data.preview", R"({"record": 2})"), R"({"record":2})");
  EXPECT_EQ(s->active_doc()->preview_record, std::optional<std::uint32_t>(2));
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "BobHello world");
  // The filled story no longer contains the marker, yet the field still counts one use during the
  // preview.
  EXPECT_EQ(run(*s, "data.fields"), R"([{"kind":"text","name":"Name","uses":1}])");
  // A record past the end is cut to the last row, 3. The text must come from the template again:
  // the story filled for Bob has no marker left to replace.
  EXPECT_EQ(run(*s, "data.preview", R"({"record": 1000})"), R"({"record":3})");
  EXPECT_EQ(s->active_doc()->preview_record, std::optional<std::uint32_t>(3)) << "the record shown, cut to the rows";
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "CyHello world");
  // A record given as a string is not converted: it falls back to record 1 and is no error.
  EXPECT_EQ(run(*s, "data.preview", R"({"record": "2"})"), R"({"record":1})");
  EXPECT_EQ(run(*s, "data.preview.stop"), "null");
  // Stopping brings back the very document held before the first preview, though several previews
  // ran in between.
  EXPECT_EQ(s->active_doc()->document, tpl);
  EXPECT_EQ(s->active_doc()->preview_record, std::nullopt);
  // Any other recorded command ends a preview and its record too.
  ASSERT_EQ(run(*s, "data.preview", R"({"record": 2})"), R"({"record":2})");
  ASSERT_TRUE(run(*s, "data.options", R"({"center": true})").starts_with("{"));
  EXPECT_FALSE(s->active_doc()->merge_preview);
  EXPECT_EQ(s->active_doc()->preview_record, std::nullopt);
  // With no preview running, stop has nothing to put back and still answers null.
  EXPECT_EQ(run(*s, "data.preview.stop"), "null");
}

// Images beside the data file, a missing one that empties its frame, a web address never read,
// one file for two records shared as one asset, and QR codes.
TEST(DataMerge, ImageAndQrFrames) {
  const fs::path dir = filetest::scratch() / "merge-images";
  fs::create_directories(dir);
  fs::copy_file("/usr/share/gitweb/static/git-logo.png", dir / "logo.png", fs::copy_options::overwrite_existing);
  filetest::put(dir / "empty.png", std::string());
  // The spaces around the first path are trimmed. Record 2 has both a missing picture and an empty
  // code, record 3 a web address, and record 4 names the same file as record 1.
  filetest::put(dir / "list.csv", "@Photo,#Code\n logo.png ,one\nnope.png,\nhttps://x.example/logo.png,two\nlogo.png,three\n");
  auto s = session_on();
  // The source is selected by path and not by bytes, because the picture names are looked up in
  // the folder of the CSV.
  ASSERT_TRUE(run(*s, "data.source.select", R"({"path": ")" + (dir / "list.csv").string() + R"("})").starts_with("{"));
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Photo", "item": 40})").starts_with("{"));
  ASSERT_TRUE(run(*s, "data.placeholder.add", R"({"field": "Code", "item": 41})").starts_with("{"));
  const std::string report = run(*s, "data.merge", R"({"fitting": "none"})");
  // A missing picture is listed in `missingImages` and again among the warnings; an empty QR cell
  // only gives a warning. The order is by record, then photo before code.
  EXPECT_EQ(report,
            R"({"missingImages":[{"field":"Photo","path":"nope.png","record":2},{"field":"Photo","path":"https://x.example/logo.png","record":3}],)"
            R"("oversetStories":0,"pages":4,"records":4,"warnings":["Record 2, field Photo: missing image nope.png.",)"
            R"("Record 2, field Code: the QR cell is empty.","Record 3, field Photo: missing image https://x.example/logo.png."]})");
  const Document& merged = doc_of(*s);
  // The first record fills the template's own frames, so ids 40 and 41 can be looked up directly
  // in the merged document.
  const Item* photo = merged.item(ItemId{40});
  ASSERT_TRUE(photo && photo->content.graphic());
  const Graphic& g = *photo->content.graphic();
  const Shared<Asset>* held = merged.assets.get(g.asset);
  const Asset* asset = held ? held->get() : nullptr;
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->name, "logo.png");
  EXPECT_EQ(asset->link, (dir / "logo.png").string());
  // With fitting "none" the picture is not scaled: the matrix is the identity with a move to 420,
  // 100.
  EXPECT_EQ(g.xf, (Affine{1, 0, 0, 1, 420, 100}));
  const Item* code = merged.item(ItemId{41});
  // A QR code is placed as a group, and its first item carries the encoded cell in its alternative
  // text.
  ASSERT_TRUE(code && code->content.group());
  EXPECT_EQ(code->content.group()->items.front()->alt_text, "QR code: one");
  // Every frame of record 2 and 3's copies: the missing pictures left their frames empty.
  std::size_t graphics = 0, empty = 0;
  for (const ItemId id : merged.all_items()) {
    const Item* it = merged.item(id);
    // The copies have ids the test does not know, but the label outlives the fill and finds them.
    // Item 40 is left out because it belongs to record 1.
    if (!it || it->id.value == 40 || it->label != "<<Photo>>") continue;
    graphics += it->content.graphic() ? 1 : 0;
    empty += it->content.kind() == Content::Kind::unassigned ? 1 : 0;
  }
  // Records 2, 3 and 4 have one copied photo frame each: the last shows the logo and the other two
  // are unassigned.
  EXPECT_EQ(graphics, 1u);
  EXPECT_EQ(empty, 2u);
}

TEST(DataMerge, TileGrid) {
  const std::array<double, 4> insets{36, 36, 36, 36};
  // Prints page, then column, then row, counted from 0: "0/1,6" is the second column of the
  // seventh row on the first page.
  const auto at = [&](const dm::parse::TileLayout& l, std::size_t i) {
    const auto& h = l.hits.at(i);
    return std::to_string(h.page) + "/" + std::to_string(h.col) + "," + std::to_string(h.row);
  };
  const Rect block{36, 36, 236, 136};
  // The insets leave 540 by 720 for blocks of 200 by 100, so 2 columns and 7 rows fit, 14 on a
  // page. Going along the rows, index 13 is the last place and index 14 starts the second page.
  const auto rows = dm::parse::tile(block, 612, 792, insets, 0, 0, 15, true);
  EXPECT_EQ(at(rows, 2), "0/0,1");
  EXPECT_EQ(at(rows, 13), "0/1,6");
  EXPECT_EQ(at(rows, 14), "1/0,0");
  EXPECT_EQ(rows.hits[2].dy, 100);
  EXPECT_EQ(rows.pages, 2u);
  // Filling down the columns, the first 7 blocks use up column 0 and index 7 starts column 1.
  const auto cols = dm::parse::tile(block, 612, 792, insets, 0, 0, 8, false);
  EXPECT_EQ(at(cols, 1), "0/0,1");
  EXPECT_EQ(at(cols, 7), "0/1,0");
  // A block of 300 by 400 fits once in each direction, so three records need three pages.
  // `overflow` is set only because there is more than one record; the same block with a single
  // record leaves it unset.
  const auto big = dm::parse::tile(Rect{36, 36, 336, 436}, 612, 792, insets, 0, 0, 3, true);
  EXPECT_TRUE(big.overflow);
  EXPECT_EQ(big.pages, 3u);
  EXPECT_FALSE(dm::parse::tile(Rect{36, 36, 336, 436}, 612, 792, insets, 0, 0, 1, true).overflow);
  // A block of no width can't be divided into the page's width. It gets a single column, so index
  // 2 is the third row.
  const auto thin = dm::parse::tile(Rect{36, 36, 36, 56}, 612, 792, insets, 0, 0, 3, true);
  EXPECT_EQ(at(thin, 2), "0/0,2");
}

}  // namespace
}  // namespace qv
