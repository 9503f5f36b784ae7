/*
 * Tests the JSON form of a story and of the notes, tables, anchored objects and options kept with
 * it, in both directions. Small helpers paste JSON fragments into whole story records, and the
 * case tables pair such a record with the compact text it is written back as or with the exact
 * message of its refusal. Loading has two stages: the reader judges shape and types, then
 * Story::check judges whether runs, paragraphs and tables agree with the text, so a record may
 * read and still be refused. Other tests build stories in memory, write them, read the text back
 * and compare. One test hands the written files to python3 as an independent judge of formatting
 * and byte offsets.
 */
#include "format/story.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/tables/table.hpp"
#include "format/anchored_object.hpp"
#include "format/table.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;
using json::test::read_text;

// The five required keys around a text, paras and runs given as JSON.
std::string story_test_record(const std::string& text, const std::string& paras, const std::string& chars,
                              const std::string& more = "") {
  // The arguments are pasted in unchanged, so a text must bring its own JSON quotes, and `more`
  // must start with a comma because it follows the frames list. A key in `more` may repeat one of
  // the five; the reader then takes the later value.
  return R"({"id":1,"text":)" + text + R"(,"paras":)" + paras + R"(,"chars":)" + chars + R"(,"frames":[])" +
         more + "}";
}

// A one-paragraph story record holding `more` keys.
std::string story_test_plain(const std::string& more = "") {
  // The run length 2 is the byte length of "Hi", and one paragraph format matches its one
  // paragraph, so the base record is consistent before `more` is added.
  return story_test_record(R"("Hi")", R"([{"style":"P"}])", R"([{"len":2,"style":"C"}])", more);
}

// Writes a record as indented text. A refusal by the writer comes back as a string starting with
// "error: ", so one string carries both outcomes; callers that need a real record test for that
// prefix first.
template <typename T>
std::string story_test_pretty(const T& record) {
  json::Writer w;
  json::write(w, record);
  auto text = std::move(w).finish();
  return text ? *text : "error: " + text.error().text();
}

// What a story text reads as, then Story::check's verdict: "ok" or the message.
std::string story_test_check(const std::string& text) {
  // A refusal by the reader gets the prefix "read: ", so a case that expects a message from the
  // check cannot be met by a record that failed to load at all.
  auto s = json::read<Story>(json(text));
  if (!s) return "read: " + s.error().text();
  auto c = s->check();
  return c ? "ok" : c.error();
}

// Pins down the order of the keys, the indentation, and which keys are left out of a plain story:
// vertical, link, tables and the lists of marks do not appear. The run length counts bytes, not
// characters: "Hi", the line feed and "Zo" make 5, and "ë" takes 2 more, hence 7. The one line
// feed gives two paragraph formats.
TEST(StoryJson, PlainStoryWritesSevenKeys) {
  Story s = Story::with_text(StoryId{3}, "Hi\nZoë", ParaFormat{});
  // The expected text holds "rev": 0, so the revision is set here and the test does not depend on
  // what with_text leaves in it.
  s.rev = 0;
  EXPECT_EQ(story_test_pretty(s), R"({
  "id": 3,
  "text": "Hi\nZoë",
  "paras": [
    {
      "style": "[Basic Paragraph]"
    },
    {
      "style": "[Basic Paragraph]"
    }
  ],
  "chars": [
    {
      "len": 7,
      "style": "[None]"
    }
  ],
  "frames": [],
  "direction": "leftToRight",
  "rev": 0
})");
}

// Covers what the reader takes, what it fills in, and which fault it reports first when a record
// has several. The messages are compared whole, so a change of wording or of the order in which
// fields are read shows up here.
TEST(StoryJson, Reading) {
  // What the minimal record is written back as: direction and rev are added with their defaults
  // although the input lacks them, while other keys at their defaults stay out.
  const std::string plain =
      R"({"id":1,"text":"Hi","paras":[{"style":"P"}],"chars":[{"len":2,"style":"C"}],"frames":[],)"
      R"("direction":"leftToRight","rev":0})";
  // A story may also be given as an array, its values placed by position. After the five required
  // values the rest may be missing and take their defaults. The paragraph format is in array form
  // too; the run is an object, since runs have no array form.
  const std::string five = R"([1,"Hi",[["P"]],[{"len":2,"style":"C"}],[]])";
  // All 17 positions filled: the sixth is the direction, then vertical, rev and the tables map,
  // then seven lists, and link last, the one place where null is taken. The text "Hi" has no
  // paragraph format and no run here, and still reads, because agreement between them is left to
  // Story::check.
  const std::string s17 = R"([1,"Hi",[],[],[],"rightToLeft",true,2,{},[],[],[],[],[],[],[],null])";
  struct Case {
    std::string json;
    std::string want;
  };
  // The base record already holds "frames":[], so the case that adds "frames":[5,9] also shows
  // that the later of two equal keys counts. The link is written after rev, wherever it stood in
  // the input. For numbers the message tells a value out of range (-1 is an "invalid value") from
  // a wrong kind of number (1.0 is an "invalid type", even though it is whole).
  const Case cases[] = {
      {story_test_plain(), plain},
      {five, plain},
      {s17,
       R"({"id":1,"text":"Hi","paras":[],"chars":[],"frames":[],"direction":"rightToLeft","vertical":true,)"
       R"("rev":2})"},
      {R"([1,"Hi",[],[]])", "invalid length 4, expected struct Story with 17 elements"},
      {R"([1,"Hi",[],[],[],"leftToRight",false,0,{},[],[],[],[],[],[],[],null,0])",
       "invalid length 18, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct Story"},
      // Defaults given explicitly are read as such and not written back.
      {story_test_plain(
           R"(,"vertical":false,"link":null,"tables":{},"notes":[],"editorial":[],"x":{"y":[1]})"),
       plain},
      {story_test_plain(R"(,"link":[12,40],"frames":[5,9])"),
       R"({"id":1,"text":"Hi","paras":[{"style":"P"}],"chars":[{"len":2,"style":"C"}],"frames":[5,9],)"
       R"("direction":"leftToRight","rev":0,"link":[12,40]})"},
      {story_test_plain(R"(,"link":[1])"), "invalid length 1, expected a tuple of size 2"},
      {story_test_plain(R"(,"link":[1,2,3])"), "invalid length 3, expected fewer elements in array"},
      {story_test_plain(R"(,"link":7)"), "invalid type: integer `7`, expected a tuple of size 2"},
      {story_test_plain(R"(,"direction":null)"), "invalid type: null, expected string or map"},
      {story_test_plain(R"(,"vertical":null)"), "invalid type: null, expected a boolean"},
      {story_test_plain(R"(,"rev":null)"), "invalid type: null, expected u64"},
      {story_test_plain(R"(,"rev":-1)"), "invalid value: integer `-1`, expected u64"},
      {story_test_plain(R"(,"rev":1.0)"), "invalid type: floating point `1.0`, expected u64"},
      {story_test_plain(R"(,"notes":{})"), "invalid type: map, expected a sequence"},
      {story_test_plain(R"(,"tables":null)"), "invalid type: null, expected a map"},
      {R"({"text":"Hi","paras":[],"chars":[]})", "missing field `id`"},
      {R"({"id":1,"paras":[],"chars":[],"frames":[]})", "missing field `text`"},
      {R"({"id":1,"text":"","paras":[],"chars":[]})", "missing field `frames`"},
      // The first faulty key in byte order: "chars" before "id" and "rev".
      {R"({"rev":"x","id":"x","text":1,"paras":[],"chars":5,"frames":[]})",
       "invalid type: integer `5`, expected a sequence"},
      // Paragraph formats.
      {story_test_record(R"("")", R"([{"style":"P","table":null,"para":{},"chars":{}}])", "[]"),
       R"({"id":1,"text":"","paras":[{"style":"P"}],"chars":[],"frames":[],"direction":"leftToRight","rev":0})"},
      {story_test_record(R"("")", R"([["P",{},{},4]])", "[]"),
       R"({"id":1,"text":"","paras":[{"style":"P","table":4}],"chars":[],"frames":[],"direction":"leftToRight",)"
       R"("rev":0})"},
      {story_test_record(R"("")", "[[]]", "[]"),
       "invalid length 0, expected struct ParaFormat with 4 elements"},
      {story_test_record(R"("")", R"([["P",{},{},null,1]])", "[]"),
       "invalid length 5, expected fewer elements in array"},
      {story_test_record(R"("")", "[7]", "[]"), "invalid type: integer `7`, expected struct ParaFormat"},
      {story_test_record(R"("")", R"([{"table":1}])", "[]"), "missing field `style`"},
      {story_test_record(R"("")", R"([{"table":-1,"style":5,"para":null}])", "[]"),
       "invalid type: null, expected struct ParaAttrs"},
      {story_test_record(R"("")", R"([{"table":1.5,"style":5}])", "[]"),
       "invalid type: integer `5`, expected a string"},
      {story_test_record(R"("")", R"({"style":"P"})", "[]"), "invalid type: map, expected a sequence"},
      // Runs: no array form, two passes, faults in the order len, missing len, over, style, missing style.
      {story_test_record(R"("")", "[]", R"([[0,"C"]])"), "invalid type: sequence, expected struct CharRun"},
      {story_test_record(R"("")", "[]", R"([{"len":-1,"over":7,"style":1}])"),
       "invalid value: integer `-1`, expected usize"},
      {story_test_record(R"("")", "[]", R"([{"over":7,"style":1}])"), "missing field `len`"},
      {story_test_record(R"("")", "[]", R"([{"len":0,"over":7,"style":1}])"),
       "invalid type: integer `7`, expected struct CharAttrs"},
      {story_test_record(R"("")", "[]", R"([{"len":0,"style":1}])"),
       "invalid type: integer `1`, expected a string"},
      {story_test_record(R"("")", "[]", R"([{"len":0,"over":{}}])"), "missing field `style`"},
      {story_test_record(R"("")", "[]", R"([{"len":0,"style":"C","over":{},"kind":[1]}])"),
       R"({"id":1,"text":"","paras":[],"chars":[{"len":0,"style":"C"}],"frames":[],"direction":"leftToRight",)"
       R"("rev":0})"},
      {story_test_record(R"("")", "[]", R"([{"len":0.5,"style":"C"}])"),
       "invalid type: floating point `0.5`, expected usize"},
      // The lists of marks are read by their records' own readers.
      {story_test_plain(R"(,"anchors":[{"id":1}])"), "missing field `name`"},
      {story_test_plain(R"(,"xrefs":[{}])"), "missing field `target`"},
      {story_test_plain(R"(,"indexRefs":[1])"), "invalid type: integer `1`, expected struct IndexRef"},
      {story_test_plain(R"(,"indexRefs":[{"topics":["a"],"range":"see"}])"),
       R"(invalid type: string "see", expected adjacently tagged enum IndexRange)"},
      {story_test_plain(R"(,"xrefs":[],"indexRefs":[],"objects":[])"), plain},
      // Anchored objects go to their own reader, their items to the page item's.
      {story_test_plain(R"(,"objects":[{}])"), "missing field `item`"},
      {story_test_plain(R"(,"objects":[{"item":{"id":1},"position":{"kind":"inline"}}])"), "missing field `layer`"},
      {story_test_plain(R"(,"objects":[[]])"), "invalid length 0, expected struct AnchoredObject with 2 elements"},
  };
  // Printing the input with a failure tells which case it was, since the cases share one line of
  // code.
  for (const Case& c : cases) EXPECT_EQ(read_text<Story>(c.json), c.want) << c.json;

  // Null is no list, whatever the list holds; "link" alone takes null.
  for (const char* key : {"paras", "chars", "frames", "notes", "endnotes", "anchors", "xrefs", "indexRefs", "objects",
                          "editorial"}) {
    // For "paras", "chars" and "frames" the key now stands twice in the record, first with a good
    // list and then with null. The refusal shows that the later null counts and that the earlier
    // list does not rescue it.
    const std::string text = story_test_plain(std::string(",\"") + key + "\":null");
    EXPECT_EQ(read_text<Story>(text), "invalid type: null, expected a sequence") << key;
  }
}

// A table of one row and one column around a cell text, under the story key `key`.
std::string story_test_tables(const std::string& key, const std::string& id, const std::string& cell = "") {
  // The key goes between quotes and the id stands as a bare value, so a case can make the two
  // disagree or give a key that is no number. `cell` must start with a comma: it adds keys to the
  // cell after its text.
  return R"(,"tables":{")" + key + R"(":{"id":)" + id + R"(,"rows":[{}],"columns":[[72]],"cells":[{"text":)" +
         story_test_record(R"("")", R"([{"style":"P"}])", R"([{"len":0,"style":"C"}])") + cell + "}]}}";
}

// Table ids are object keys, and JSON has those as strings, yet they must read as unsigned whole
// numbers. The first cases give keys that miss this in different ways, and each way has its own
// message; the later ones go down into the fields of a table, its columns and its cells.
TEST(StoryJson, TablesAndCells) {
  struct Case {
    std::string json;
    std::string want;
  };
  // Several records below hold more than one fault on purpose. Removing the fault that is reported
  // brings out the next one, for example "cells" first, then "id", then the value inside
  // "options", so the expected messages fix the order of reading as well as the wording.
  const Case cases[] = {
      {story_test_plain(story_test_tables("07", "7")), "invalid number"},
      {story_test_plain(story_test_tables("-7", "7")), "invalid value: integer `-7`, expected u64"},
      {story_test_plain(story_test_tables("7.0", "7")), "invalid type: floating point `7.0`, expected u64"},
      {story_test_plain(story_test_tables("x7", "7")),
       "invalid value: expected key to be a number in quotes"},
      {story_test_plain(story_test_tables("7", "7", R"(,"rowSpan":-1)")),
       "invalid value: integer `-1`, expected u32"},
      {story_test_plain(story_test_tables("7", "7", R"(,"rowSpan":1.5)")),
       "invalid type: floating point `1.5`, expected u32"},
      {story_test_plain(story_test_tables("7", "7", R"(,"insets":[1,2,3])")),
       "invalid length 3, expected an array of length 4"},
      {story_test_plain(story_test_tables("7", "7", R"(,"style":null)")),
       "invalid type: null, expected a string"},
      {story_test_plain(story_test_tables("7", "7", R"(,"graphic":{"kind":"image"})")), "missing field `asset`"},
      {story_test_plain(story_test_tables("7", "7", R"(,"graphic":[3,[10,20]])")),
       "invalid length 2, expected struct Graphic with 6 elements"},
      // The first faulty key of a table in byte order: "cells" before "columns", "id", "rows", "style".
      {story_test_plain(R"(,"tables":{"1":{"style":5,"rows":null,"id":"x","columns":{},"cells":7}})"),
       "invalid type: integer `7`, expected a sequence"},
      {story_test_plain(R"(,"tables":{"1":{"style":5,"rows":null,"id":"x","options":[]}})"),
       "invalid type: string \"x\", expected u64"},
      {story_test_plain(R"(,"tables":{"1":{"style":5,"rows":null,"options":{"spaceAfter":"x"}}})"),
       "invalid type: string \"x\", expected f64"},
      {story_test_plain(R"(,"tables":{"1":[1,[],[]]})"),
       "invalid length 3, expected struct Table with 6 elements"},
      {story_test_plain(R"(,"tables":{"1":{"id":1,"rows":[],"columns":[],"cells":[[1,1]]}})"),
       "invalid length 2, expected struct Cell with 14 elements"},
      {story_test_plain(R"(,"tables":{"1":{"id":1,"rows":[],"columns":[[]],"cells":[]}})"),
       "invalid length 0, expected struct Column with 1 element"},
      {story_test_plain(R"(,"tables":{"1":{"rows":[],"columns":[],"cells":[]}})"), "missing field `id`"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text<Story>(c.json), c.want) << c.json;

  // A default cell given as its text alone: every key written back but the four left out when unset.
  auto read = json::read<Story>(json(story_test_plain(story_test_tables("7", "7", R"(,"graphic":null)"))));
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->tables.size(), 1u);
  // The key "7" has become the number 7. `t` refers into `read`, so `read` has to stay alive and
  // unchanged while the cell and the options are compared below.
  const Table& t = *read->tables.at(7);
  const std::string cell = json::test::compact(t.cells.at(0));
  // The comparison starts at the "fill" key, which skips the cell's text and whatever is written
  // before it. The expected string runs to the closing brace, so it also proves that the null
  // graphic given above is not written back.
  EXPECT_EQ(
      cell.substr(cell.find(R"(,"fill")")),
      R"(,"fill":"[None]","fillTint":1.0,"insets":[4.0,4.0,4.0,4.0],"vj":"top","rotation":0.0,"strokes":[)"
      R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
      R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
      R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}},)"
      R"({"weight":1.0,"color":"[Black]","tint":1.0,"kind":{"kind":"solid"}}],)"
      R"("borderOverrides":[false,false,false,false]})");
  // The record has no "options" key, so the table must have taken the default options; the two are
  // compared through their written text.
  EXPECT_EQ(json::test::compact(t.options), json::test::compact(TableOptions{}));
}

// Stories that every reader takes but the story check refuses after loading.
TEST(StoryJson, ReadsButFailsTheCheck) {
  const std::string marker = "\xee\x80\x89";  // U+E009
  // In the raw string the \n is a JSON escape of two characters that reads as one line feed. The
  // text then has 2 + 1 + 3 = 6 bytes, the marker taking three, which is the length given in
  // `runs`.
  const std::string anchored_text = R"("Hi\n)" + marker + R"(")";
  // The second paragraph, the one holding the marker, names table 7. A record built on this text
  // therefore needs a table under that key to pass the check.
  const std::string two_paras = R"([{"style":"P"},{"style":"P","table":7}])";
  const std::string runs = R"([{"len":6,"style":"C"}])";
  // A fragment that ends inside an open cell, right after its text. The user adds the last cell
  // key and then closes the cell, the cells list, the table and the tables map with "}]}}".
  const std::string span = R"(,"rows":[{}],"columns":[[72]],"cells":[{"text":)" +
                           story_test_record(R"("")", R"([{"style":"P"}])", R"([{"len":0,"style":"C"}])");
  struct Case {
    std::string json;
    std::string want;
  };
  // In "Hi\nZoë" the "ë" takes bytes 5 and 6. Runs of 3 and 4 meet at byte 3, before the "Z", and
  // pass; runs of 6 and 1 meet at byte 6, inside the "ë", and are refused although their sum of 7
  // is right. The row span 4294967295 is the greatest u32, so the reader takes it and the check
  // has to find that it exceeds the single row.
  const Case cases[] = {
      {story_test_record(R"("Hi\nZoë")", R"([{"style":"P"},{"style":"P"}])",
                         R"([{"len":3,"style":"C"},{"len":4,"style":"C"}])"),
       "ok"},
      {story_test_record(R"("Hi\nZoë")", R"([{"style":"P"},{"style":"P"}])",
                         R"([{"len":6,"style":"C"},{"len":1,"style":"C"}])"),
       "run boundary 6 splits a character"},
      {story_test_record(R"("Hi\nZoë")", R"([])", R"([{"len":7,"style":"C"}])"),
       "story 1: 0 paragraph formats for 2 paragraphs"},
      {story_test_record(R"("Hi\nZoë")", R"([{"style":"P"},{"style":"P"}])", R"([{"len":8,"style":"C"}])"),
       "story 1: runs cover 8 bytes, text has 7"},
      {story_test_record(anchored_text, two_paras, runs, story_test_tables("7", "7")), "ok"},
      {story_test_record(anchored_text, two_paras, runs, story_test_tables("7", "8")),
       "story 1: table key 7 != id 8"},
      {story_test_record(anchored_text, two_paras, runs,
                         R"(,"tables":{"7":{"id":7)" + span + R"(,"rowSpan":0}]}})"),
       "table 7: zero span at 0,0"},
      {story_test_record(anchored_text, two_paras, runs,
                         R"(,"tables":{"7":{"id":7)" + span + R"(,"rowSpan":4294967295}]}})"),
       "table 7: span out of bounds at 0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(story_test_check(c.json), c.want) << c.json;
}

// Reads three small records by themselves. They differ in what may be missing: a footnote and an
// editorial note require all their fields, while endnote options have a default for every one.
TEST(StoryJson, NotesAndOptions) {
  const std::string text = story_test_record(R"("")", R"([{"style":"P"}])", R"([{"len":0,"style":"C"}])");
  // The same story after reading and writing: direction and rev are filled in, so a footnote's
  // text comes back longer than it was given.
  const std::string text_back =
      R"({"id":1,"text":"","paras":[{"style":"P"}],"chars":[{"len":0,"style":"C"}],"frames":[],)"
      R"("direction":"leftToRight","rev":0})";
  // The first 29 characters run through "startAt":1, so substr(29) used below is the tail from the
  // comma before "prefix" onward. A change to the start of this string, such as another default
  // style, moves that cut.
  const std::string endnote_defaults =
      R"({"style":"arabic","startAt":1,"prefix":"","suffix":"","heading":"Endnotes",)"
      R"("headingStyle":"[Basic Paragraph]","paraStyle":"[Basic Paragraph]","separator":"\t"})";
  struct Case {
    std::string json;
    std::string want;
  };
  // Unknown keys such as "x" are dropped. The id 18446744073709551615 is the greatest u64 and must
  // come back digit for digit, which a detour through a double would not give. With a bad id and a
  // bad text, the id is reported.
  const Case footnotes[] = {
      {R"({"id":7,"x":1,"text":)" + text + "}", R"({"id":7,"text":)" + text_back + "}"},
      {std::string("[7,") + R"([1,"",[["P"]],[{"len":0,"style":"C"}],[]]])",
       R"({"id":7,"text":)" + text_back + "}"},
      {"[7]", "invalid length 1, expected struct Footnote with 2 elements"},
      {"[]", "invalid length 0, expected struct Footnote with 2 elements"},
      {std::string("[7,") + text + ",1]", "invalid length 3, expected fewer elements in array"},
      {"{}", "missing field `id`"},
      {R"({"id":7})", "missing field `text`"},
      {R"({"id":-1,"text":5})", "invalid value: integer `-1`, expected u64"},
      {R"({"id":18446744073709551615,"text":)" + text + "}",
       R"({"id":18446744073709551615,"text":)" + text_back + "}"},
      {"null", "invalid type: null, expected struct Footnote"},
  };
  for (const Case& c : footnotes) EXPECT_EQ(read_text<Footnote>(c.json), c.want) << c.json;

  // A wrong type in a field that is present is reported before a field that is missing: the last
  // case lacks "id", yet the message is about the author.
  const Case editorial[] = {
      {R"({"id":2,"author":"Ann","text":"check","more":1})", R"({"id":2,"author":"Ann","text":"check"})"},
      {R"([2,"Ann","check"])", R"({"id":2,"author":"Ann","text":"check"})"},
      {R"([2,"Ann"])", "invalid length 2, expected struct EditorialNote with 3 elements"},
      {R"([2,"Ann","a",4])", "invalid length 4, expected fewer elements in array"},
      {R"({"author":"Ann","text":"x"})", "missing field `id`"},
      {R"({"author":1,"text":2})", "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : editorial) EXPECT_EQ(read_text<EditorialNote>(c.json), c.want) << c.json;

  // Both {} and [] give all defaults, but null is refused: leaving the options out is not the same
  // as giving null. The number 4294967296 is one more than the greatest u32.
  const Case endnote_options[] = {
      {"{}", endnote_defaults},
      {"[]", endnote_defaults},
      {R"(["upperRoman",5])", R"({"style":"upperRoman","startAt":5)" + endnote_defaults.substr(29)},
      {R"(["arabic",1,"","","","","","",""])", "invalid length 9, expected fewer elements in array"},
      {R"({"startAt":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      // A repeated key keeps its last value: the earlier one is never read.
      {R"({"startAt":4294967296,"startAt":3})", R"({"style":"arabic","startAt":3)" + endnote_defaults.substr(29)},
      {R"({"startAt":3,"startAt":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"startAt":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"separator":null})", "invalid type: null, expected a string"},
      {"null", "invalid type: null, expected struct EndnoteOptions"},
  };
  for (const Case& c : endnote_options) EXPECT_EQ(read_text<EndnoteOptions>(c.json), c.want) << c.json;
}

// A paragraph format for the stories built in memory.
ParaFormat story_test_para() {
  ParaFormat p;
  p.style = "Body";
  return p;
}

// A story holding a table whose cell holds a table, `depth` tables deep.
Story story_test_nested_tables(std::uint64_t id, int depth) {
  // Each level is a story whose text "cell" is followed by one table, whose only cell holds the
  // next story; depth 0 is the plain story that ends the recursion. Called with id 40 and depth 2,
  // it makes table 400, story 401, table 4010 and story 4011. At great depths the unsigned ids
  // wrap around, which cannot cause a clash within a story because each holds a single table.
  Story s = Story::with_text(StoryId{id}, "cell", story_test_para());
  if (depth > 0) {
    Table t = Table::new_(id * 10, 1, 1, 0, 0, 72);
    t.cells[0].text = story_test_nested_tables(id * 10 + 1, depth - 1);
    s.insert_table(s.text.size(), std::move(t));
  }
  return s;
}

// Fills a story with nearly everything it can hold and sends it through write, read and write.
// Equal texts show that the reader lost nothing that was written. They cannot show a value the
// writer left out both times, which is why members are also compared with the original afterwards;
// a new field needs a value here and, best of all, a comparison below.
TEST(StoryJson, FullStoryWritesReadsAndWritesAgainTheSame) {
  Story s = Story::with_text(StoryId{5}, "Zoë 漢字 مرحبا 👍🏽 e\u0301", story_test_para());
  s.insert_note(3, "A note.", story_test_para());
  s.insert_endnote(s.text.size(), "An endnote.", story_test_para());
  // The endnote's text holds a table.
  Footnote endnote = *s.endnotes.at(0);
  endnote.text.insert_table(0, Table::new_(77, 2, 2, 1, 0, 144));
  // The entries of these lists are held through shared handles, so the endnote is copied, changed
  // and put back as a new shared entry. The footnote below is treated the same way.
  s.endnotes.edit().at(0) = share(std::move(endnote));
  // Inserting the marker has to come first: it makes the entry in the editorial list that at(0) on
  // the next line replaces with a note that has an author and a text.
  s.insert(0, "\xee\x80\x90");  // an editorial note's marker
  s.editorial.edit().at(0) = share(EditorialNote{4, "Ann", "Check \"this\"."});
  Table outer = Table::new_(9, 2, 3, 0, 1, 300);
  outer.cells[4].text = story_test_nested_tables(40, 2);  // three tables deep with the outer one
  outer.cells[0].row_span = 2;
  outer.cells[1].stroke_defined[1] = true;
  outer.cells[1].stroke_priorities[2] = 3;
  outer.cells[1].style = "Head";
  outer.style = "Grid";
  Graphic picture;  // a graphic cell
  picture.asset = AssetId{3};
  picture.size = {120, 80.5};
  picture.xf = Affine{0.5, 0, 0, 0.5, 2, 3};
  picture.auto_fit = Fitting::fitProportionally;
  picture.crop = Sides{1, 2, 3, 4};
  // The picture is copied, as the framed item below uses it again and the comparison at the end
  // needs it unchanged.
  outer.cells[2].graphic = picture;
  s.insert_table(s.text.size(), std::move(outer));
  // The footnote's text holds a table too.
  Footnote note = *s.notes.at(0);
  note.text.insert_table(note.text.text.size(), Table::new_(78, 1, 1, 0, 0, 72));
  s.notes.edit().at(0) = share(std::move(note));
  // Anchored objects in each of the three positions; the custom one a framed picture.
  AnchorPosition::Custom custom;
  custom.x_relative = AnchorRelative::columnEdge;
  custom.y_relative = AnchorRelative::pageMargin;
  custom.x_offset = -6.5;
  custom.object_point = 8;
  custom.ref_point = 2;
  custom.keep_within_column = true;
  Item framed(ItemId{30}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 40, 30}));
  framed.content = picture;
  // All three objects go in at offset 0, so each later one lands in front of the earlier ones. The
  // list ends up as inline, above line, custom, the reverse of the calls, and the checks on
  // objects[0] and objects[2] rely on that.
  s.insert_object(0, AnchoredObject{framed, custom});
  s.insert_object(0, AnchoredObject{Item(ItemId{31}, LayerId{1}, Shape::oval, shapes::ellipse({0, 0, 12, 12})),
                                    AnchorPosition::AboveLine{AnchorAlign::right, 3, 1.5}});
  s.insert_object(0, AnchoredObject{Item(ItemId{32}, LayerId{2}, Shape::rectangle, shapes::rectangle({0, 0, 5, 5})),
                                    AnchorPosition::Inline{-2}});
  s.insert_anchor(0, "start \"1\"");
  // The reference takes its target from the anchor's id, so the anchor must be inserted before it.
  s.insert_xref(s.text.size(), CrossRef{s.anchors.at(0)->id, "Page Number"});
  // This range carries a count of paragraphs and the next one a text, so both kinds of content are
  // written and read.
  s.insert_index_ref(0, IndexRef{{"Zoë", "漢字"}, {"Zoe"}, IndexRange::NextParagraphs{3}});
  s.insert_index_ref(0, IndexRef{{"See"}, {}, IndexRange::SeeAlso{"Zoë"}});
  s.vertical = true;
  // No story 12 and no items 8 and 9 exist in this test. The check passes all the same, as it is
  // given this story alone and nothing to look them up in.
  s.link = std::pair{StoryId{12}, std::uint64_t{40}};
  s.frames = {ItemId{8}, ItemId{9}};
  // Checking before writing means that a failure further down comes from the writer or the reader
  // and not from a story that was inconsistent to begin with.
  ASSERT_TRUE(s.check()) << s.check().error();

  const std::string first = story_test_pretty(s);
  // With a start of 0, rfind matches at the very beginning or nowhere, so the word "error" inside
  // the story's own text would do no harm.
  ASSERT_EQ(first.rfind("error", 0), std::string::npos) << first;
  auto back = json::from_text<Story>(first);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_TRUE(back->check());
  EXPECT_EQ(story_test_pretty(*back), first);
  EXPECT_EQ(back->text, s.text);
  EXPECT_EQ(back->paras, s.paras);
  EXPECT_EQ(back->chars, s.chars);
  EXPECT_EQ(back->link, s.link);
  EXPECT_TRUE(back->vertical);
  ASSERT_EQ(back->editorial.size(), 1u);
  EXPECT_EQ(*back->editorial[0], *s.editorial[0]);
  // One table, not more: those inside the cells, the footnote and the endnote belong to the
  // stories of those texts and are not counted here.
  ASSERT_EQ(back->tables.size(), 1u);
  EXPECT_EQ(back->tables.begin()->second->cells.at(2).graphic, picture);
  ASSERT_EQ(back->objects.size(), 3u);
  // The handles are dereferenced because the objects read back are new ones; what must agree is
  // their content.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(*back->objects[i], *s.objects[i]) << i;
  EXPECT_EQ(back->objects[0]->position.kind(), AnchorPosition::Kind::inline_);
  EXPECT_EQ(back->objects[2]->position.kind(), AnchorPosition::Kind::custom);
  ASSERT_EQ(back->notes.size(), 1u);
  EXPECT_EQ(back->notes[0]->text.tables.size(), 1u);
  ASSERT_EQ(back->anchors.size(), 1u);
  EXPECT_EQ(*back->anchors[0], *s.anchors[0]);
  ASSERT_EQ(back->xrefs.size(), 1u);
  EXPECT_EQ(*back->xrefs[0], *s.xrefs[0]);
  ASSERT_EQ(back->index_refs.size(), 2u);
  EXPECT_EQ(*back->index_refs[0], *s.index_refs[0]);
  EXPECT_EQ(*back->index_refs[1], *s.index_refs[1]);
}

// Searches for the depth at which the writer begins to refuse, and requires that any text it did
// write can be parsed and written again unchanged. The writer's limit must therefore not be looser
// than the parser's, or a story could be saved and not opened.
TEST(StoryJson, NestingBeyondTheParserIsRefusedWhenWritten) {
  // Each table level adds six levels of arrays and objects: tables, table, cells, cell, text and
  // paras/chars beneath.
  std::size_t deepest_ok = 0;
  // The exact limit is left open, since it moves when a record gains or loses a level of nesting.
  // Only a range is required: the deepest success must lie from 16 to 24. If the first depth were
  // refused, deepest_ok would stay 0; if none were, it would reach 25; either fails below.
  for (int depth = 15; depth <= 25; ++depth) {
    const std::string text = story_test_pretty(story_test_nested_tables(1, depth));
    if (text.rfind("error: ", 0) == 0) {
      EXPECT_NE(text.find("nesting deeper than 127 levels"), std::string::npos) << text;
      break;
    }
    auto back = json::from_text<Story>(text);
    ASSERT_TRUE(back) << "depth " << depth << ": " << back.error().text();
    EXPECT_EQ(story_test_pretty(*back), text);
    deepest_ok = static_cast<std::size_t>(depth);
  }
  EXPECT_GT(deepest_ok, 15u);
  EXPECT_LT(deepest_ok, 25u);
  // Hundreds of levels built in memory: refused whole, and the story frees without trouble.
  const std::string deep = story_test_pretty(story_test_nested_tables(1, 300));
  // Compares the start of the text, so what follows the message does not matter; substr keeps a
  // failure from printing a huge document.
  EXPECT_EQ(deep.rfind("error: nesting deeper than 127 levels", 0), 0u) << deep.substr(0, 200);
}

// Notes nested far past the model's limit, built in memory: the writer stops once it has refused,
// text and tree writers alike, instead of descending into every level (a hundred thousand levels
// overflowed the stack).
TEST(StoryJson, NotesNestedPastTheLimitStopTheWriter) {
  Story s = Story::with_text(StoryId{1}, "x", story_test_para());
  // Builds the chain from the inside out with a loop: the story so far becomes the text of a note
  // in a new outer story, which then takes its place. Building it by recursion would itself need a
  // hundred thousand stack frames. The whole chain is also destroyed at the end of the test, so
  // freeing it has to cope with the same depth.
  for (int i = 0; i < 100'000; ++i) {
    Story outer = Story::with_text(StoryId{1}, "", story_test_para());
    outer.insert_note(0, "", story_test_para());
    make_mut(outer.notes.edit().at(0)).text = std::move(s);
    s = std::move(outer);
  }
  // The number of levels is left out of the comparison, so this line holds even if the limit
  // changes.
  EXPECT_EQ(story_test_pretty(s).rfind("error: nesting deeper than", 0), 0u);
  // A tree writer goes on after a refusal: the levels past the limit become null.
  json::Writer tree = json::Writer::tree();
  json::write(tree, s);
  EXPECT_TRUE(std::move(tree).finish_tree().has_value());
}

// No number that is not finite has a form in the file: the save fails, naming the key, rather than
// write a null the reader would refuse.
TEST(StoryJson, NumbersThatAreNotFiniteAreRefusedWhenWritten) {
  // The NaN sits in a cell of a table inside the story, and the message still names the key that
  // directly holds the number, not an outer one. The two later parts do the same for negative
  // infinity in a run's formatting and positive infinity in a position.
  Story s = Story::with_text(StoryId{1}, "", story_test_para());
  Table t = Table::new_(3, 1, 1, 0, 0, 72);
  t.cells[0].rotation = std::numeric_limits<double>::quiet_NaN();
  s.insert_table(0, std::move(t));
  EXPECT_EQ(story_test_pretty(s), "error: the number NaN has no JSON form (key `rotation`)");
  Story p = Story::with_text(StoryId{2}, "x", story_test_para());
  // Relies on with_text having made a run for the text "x"; its formatting is reached through
  // edit() in order to be changed.
  p.chars[0].over.edit().tracking = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(story_test_pretty(p), "error: the number -inf has no JSON form (key `tracking`)");
  // A position can be written by itself, without a story around it. Its key is spelled `x_offset`
  // with an underscore, unlike keys such as startAt.
  AnchorPosition::Custom custom;
  custom.x_offset = std::numeric_limits<double>::infinity();
  EXPECT_EQ(story_test_pretty(AnchorPosition(custom)), "error: the number inf has no JSON form (key `x_offset`)");
}

// Reads every record file in the directory given, checks that json.dumps(indent=2) gives its text
// back, then checks story.json's byte offsets against the text: its paragraph starts against
// para_starts.txt (written from Story::para_ranges), its run lengths against character boundaries.
// Writes boundaries.txt: for each byte offset of the text, "1" where it starts a character (or ends
// the text), "0" inside one.
constexpr const char* kStoryTestPython = R"(import json, os, sys
d = sys.argv[1]
for name in sorted(os.listdir(d)):
    if not name.endswith('.json'): continue
    text = open(os.path.join(d, name), encoding='utf-8').read()
    again = json.dumps(json.loads(text), indent=2, ensure_ascii=False)
    if again != text: sys.exit('%s: python writes it otherwise:\n%s' % (name, again))
story = json.load(open(os.path.join(d, 'story.json'), encoding='utf-8'))
data = story['text'].encode('utf-8')
starts = [0]
for i, b in enumerate(data):
    if b == 0x0A: starts.append(i + 1)
if starts != json.load(open(os.path.join(d, 'para_starts.txt'))): sys.exit('paragraph starts differ: %r' % starts)
if len(story['paras']) != len(starts): sys.exit('%d paragraph formats, %d paragraphs' % (len(story['paras']), len(starts)))
end = 0
for run in story['chars']:
    end += run['len']
    data[:end].decode('utf-8')
if end != len(data): sys.exit('runs cover %d bytes of %d' % (end, len(data)))
open(os.path.join(d, 'boundaries.txt'), 'w').write(''.join('0' if 0x80 <= b < 0xC0 else '1' for b in data) + '1')
)";

// Gives the UTF-8 bytes of one code point, so that the marker constants can be joined to ordinary
// strings.
std::string story_test_utf8(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

// Lets a second implementation judge the files. Python must reproduce the text of every record
// exactly, and must find the same paragraph starts and character boundaries in the story as the
// code here does. The text mixes characters of one to four bytes, so that counting characters
// where bytes are meant gives different numbers.
TEST(StoryJson, PythonReadsEveryRecordAndAgreesOnByteOffsets) {
  // CJK, Arabic, emoji with a skin tone and a family joined by zero-width joiners, combining marks,
  // a control character, and the markers of a footnote, a column break and an editorial note.
  const std::string text = "漢字とかな 한국어\nمرحبا بالعالم\n👍🏽 👨‍👩‍👧 e\u0301 n\u0303\x01 " +
                           story_test_utf8(story::COLUMN_BREAK) + "\nend";
  Story s = Story::with_text(StoryId{9}, text, story_test_para());
  s.insert_note(4, "Note 注", story_test_para());
  // The marker brings an editorial entry with it, which the next line replaces. It also ends the
  // text, so the last run made below is not empty.
  s.insert(s.text.size(), story_test_utf8(story::EDITORIAL_MARK));
  s.editorial.edit().at(0) = share(EditorialNote{2, "Zoë", "مراجعة"});
  // A run after every space and line feed, each in a style of its own.
  s.chars.clear();
  std::size_t start = 0;
  // The loop goes one step past the last byte to close the final run; the size test comes first,
  // so no byte is read there. For "a b" it makes runs of 2 bytes and 1 byte, the space belonging
  // to the first. Spaces and line feeds are single bytes that do not occur inside a longer UTF-8
  // character, so no run ends in the middle of one.
  for (std::size_t i = 0; i <= s.text.size(); ++i) {
    if (i == s.text.size() || s.text[i] == ' ' || s.text[i] == '\n') {
      const std::size_t end = i == s.text.size() ? i : i + 1;
      CharRun run;
      run.style = "Run " + std::to_string(s.chars.size());
      run.len = end - start;
      s.chars.push_back(std::move(run));
      start = end;
    }
  }
  ASSERT_TRUE(s.check()) << s.check().error();

  // The process id in the name keeps test programs that run at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("qv_story_python_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // ASSERT leaves the lambda and not the test, so after a refused record its file is missing while
  // the steps below still run. The stream is a temporary that closes at the end of its statement,
  // so the file is complete before python starts. Binary mode keeps the line feeds as written,
  // which the exact comparison needs.
  const auto put = [&](const std::string& name, const std::string& contents) {
    ASSERT_EQ(contents.rfind("error: ", 0), std::string::npos) << name << ": " << contents;
    std::ofstream(dir / name, std::ios::binary) << contents;
  };
  put("story.json", story_test_pretty(s));
  std::string starts = "[";
  // Builds a JSON list by hand: a length above 1 means that a number already follows the bracket,
  // so a comma is due. Starts of 0 and 9 would give "[0,9]". The file name does not end in .json,
  // which keeps it out of the script's loop over records.
  for (const TextRange& r : s.para_ranges()) starts += (starts.size() > 1 ? "," : "") + std::to_string(r.start);
  std::ofstream(dir / "para_starts.txt") << starts << "]";
  put("footnote.json", story_test_pretty(*s.notes.at(0)));
  put("editorial.json", story_test_pretty(*s.editorial.at(0)));
  put("endnote_options.json", story_test_pretty(EndnoteOptions{}));
  Story with_table = story_test_nested_tables(3, 2);
  put("tables.json", story_test_pretty(with_table));
  TableOptions options;
  // Since 0.3f is not exact in binary, the digits written for it must be ones that python gives
  // back unchanged.
  options.borders[3] = CellStroke{0.5f, "Blue", 0.3f, StrokeType(StrokeType::Dashed{{3, 2}})};
  options.alt_rows = AltFills{};
  put("table_options.json", story_test_pretty(options));
  AnchorPosition::Custom custom;
  custom.x_relative = AnchorRelative::pageMargin;
  custom.x_offset = -12.75;
  custom.ref_point = 8;
  put("position.json", story_test_pretty(AnchorPosition(custom)));
  std::ofstream(dir / "check.py") << kStoryTestPython;

  const std::string command = "python3 " + (dir / "check.py").string() + " " + dir.string();
  // system() waits for the script and returns a wait status, which is why the exit code is taken
  // out with WIFEXITED and WEXITSTATUS below. If the shell cannot find python3 it exits with 127,
  // and the test fails instead of passing unnoticed.
  const int status = std::system(command.c_str());
  std::string boundaries;
  // The result is read and the directory removed before the assertions, because a failing ASSERT
  // leaves the test at once and would leave the files behind. If the script stopped early there is
  // no boundaries.txt and the string stays empty; the exit code is then reported first.
  std::getline(std::ifstream(dir / "boundaries.txt"), boundaries);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << command;
  // One digit for each byte and a closing "1" for the end of the text.
  ASSERT_EQ(boundaries.size(), s.text.size() + 1);

  // Two runs meeting at each byte offset: the check refuses exactly those python finds inside a
  // character, naming the offset.
  std::size_t refused = 0;
  // Starts at 1 and stops before the end, so neither of the two runs is empty.
  for (std::size_t at = 1; at < s.text.size(); ++at) {
    Story two = s;
    // The two lengths add up to the size of the text at every offset, so the place where the runs
    // meet is all the check can object to.
    two.chars = {CharRun(CharFormat{}, at), CharRun(CharFormat{}, s.text.size() - at)};
    const auto verdict = two.check();
    if (boundaries[at] == '1') {
      EXPECT_TRUE(verdict) << at << ": " << verdict.error();
    } else {
      ++refused;
      EXPECT_EQ(verdict ? "ok" : verdict.error(), "run boundary " + std::to_string(at) + " splits a character");
    }
  }
  // Guards against a pass in which hardly any offset was tried inside a character. A character of
  // three bytes such as "漢" gives two refused offsets, so the text reaches this number easily;
  // shortening it may not.
  EXPECT_GT(refused, 50u);
}

// A file's empty cells read back as the one shared empty text and strokes, and write as they did.
TEST(StoryJson, EmptyCellsReadBackShared) {
  Story s;
  // Of the twelve cells, cell 1 gets a text and cell 2 a heavier stroke; the others stay as they
  // were made.
  Table t = Table::new_(5, 3, 4, 0, 0, 288);
  t.cells[1].text = Story::with_text(StoryId{}, "b", ParaFormat{});
  t.cells[2].strokes[0].weight = 2;
  s.insert_table(0, std::move(t));
  const std::string first = story_test_pretty(s);
  auto back = json::from_text<Story>(first);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(story_test_pretty(*back), first);
  const Table& read = *back->tables.at(5);
  EXPECT_EQ(read.cells[1].text->text, "b");
  EXPECT_EQ(read.cells[2].strokes[0].weight, 2);
  // Cell 2 is in the list although it has a stroke of its own, because text and strokes are shared
  // separately and its text is still the empty one. Cell 1 is left out, as it has a text.
  for (const std::size_t i : {0, 2, 3, 11}) {
    // Asks for the same shared object, not for an equal one. Separate empty texts would write the
    // same file and pass the comparisons above, but would cost memory for each empty cell of a
    // large table.
    EXPECT_TRUE(read.cells[i].text.shares(Cell().text)) << i;
    EXPECT_TRUE(read.cells[i].text.shares(read.cells[0].text)) << i;
  }
}

}  // namespace
}  // namespace qv
