/*
 * Exercises the document's root record as JSON: what it reads, the exact message when it refuses,
 * and what it writes back. The inputs are built as text, mostly by adding keys to a minimal
 * object, then parsed and read through shared helpers that turn either outcome into a string.
 * Writing is checked by searching the pretty text, so the tests depend on its two-space
 * indentation and on the order of its keys. A read here runs the parser and the record reader and
 * does not call the document's own check, so a value which only that check refuses still counts as
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/new_document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/story.hpp"
#include "format/document.hpp"

namespace qv {
namespace {

// The ten required keys, each with a value that reads.
constexpr std::string_view kDocumentTestRequired =
    R"("title": "T", "settings": {}, "spreads": [], "parents": [], "layers": [], "stories": {},)"
    R"( "styles": {"paragraph": [], "character": [], "object": [], "defaultParagraph": "",)"
    R"( "defaultCharacter": "", "defaultTextFrame": "", "defaultGraphicFrame": ""},)"
    R"( "swatches": [], "sections": [], "nextId": 0)";

// Builds a root object from the required keys followed by `more`. The required text ends without a
// comma, so a non-empty `more` must begin with one. A key repeated in `more` wins over the
// required one, because the later of two equal keys is kept: adding `, "title": 5` tests a bad
// title without editing the base text.
std::string document_test_object(std::string_view more = {}) {
  std::string text = "{";
  text += kDocumentTestRequired;
  text += more;
  text += "}";
  return text;
}

// Two stages can fail here, the parse and the read of the record. Both give the same error type,
// so a caller sees one result. Parsing uses the format's own document options.
json::Result<Document> document_test_read(std::string_view text) {
  auto v = json::parse(text, format::document_parse_options());
  if (!v) return std::unexpected(v.error());
  return json::read<Document>(*v);
}

// Folds both outcomes into one string so that a table of cases can compare them alike: the error
// text on failure, or the word "read" on success. An expected value of "read" therefore means that
// the text is accepted.
std::string document_test_error(std::string_view text) {
  auto d = document_test_read(text);
  return d ? std::string("read") : d.error().text();
}

// The top-level keys of a written document, in order.
std::vector<std::string> document_test_keys(const Document& doc) {
  auto text = format::write_document(doc);
  EXPECT_TRUE(text) << text.error().text();
  auto v = json::parse(*text, format::document_parse_options());
  std::vector<std::string> keys;
  // The parsed tree sorts its keys: the order is read from the text instead.
  for (const json::Member& m : *v->if_object()) keys.push_back(m.key.str());
  // Orders the keys by where each first appears after a newline and exactly two spaces, which is
  // the indentation of the root's own members. A nested key of the same name sits deeper and
  // cannot match, and a newline inside a string value is written as an escape. The closing quote
  // in the pattern keeps a key from matching a longer one that starts with it.
  std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    return text->find("\n  \"" + a + "\"") < text->find("\n  \"" + b + "\"");
  });
  return keys;
}

// The seven keys beyond the required ten are endnoteOptions, assets, textVariables,
// footnoteOptions, xrefFormats, created and modified. They are written even when the input left
// them out.
TEST(DocumentRecord, TheTenRequiredKeysReadAndWriteBackWithSeventeen) {
  auto doc = document_test_read(document_test_object());
  ASSERT_TRUE(doc) << doc.error().text();
  // A key that is absent gives the default list. This differs from a key present with an empty
  // list, which stays empty.
  EXPECT_EQ(doc->text_variables, vars::defaults());
  EXPECT_EQ(doc->xref_formats, xref::default_formats());
  EXPECT_TRUE(doc->styles->paragraph.empty()) << "reading adds no built-in style";
  EXPECT_EQ(doc->font_scope, 0u);
  // The vectors are compared element by element, so this fixes the order of the keys in the file
  // as well as the set of them.
  const std::vector<std::string> expected = {"title",          "settings",      "spreads",         "parents",
                                             "layers",         "stories",       "styles",          "swatches",
                                             "endnoteOptions", "sections",      "assets",          "textVariables",
                                             "footnoteOptions", "xrefFormats",  "created",         "modified",
                                             "nextId"};
  EXPECT_EQ(document_test_keys(*doc), expected);
}

// Pins the exact wording for a wrong root, a wrong member and a missing member. A changed message
// fails here even if the same inputs are still refused.
TEST(DocumentRecord, MessagesOfTheRoot) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The counts below must match the required text to the character: `, "nextId": 0` is 13
  // characters long and `"title": "T", ` is 14. A change to that text, even in its spacing, needs
  // a change here.
  const std::string all = document_test_object();
  std::string without_next = all;
  without_next.erase(without_next.find(", \"nextId\": 0"), 13);
  std::string without_title_and_next = without_next;
  without_title_and_next.replace(without_title_and_next.find("\"title\": \"T\", "), 14, "");
  // With both title and nextId missing, the title is the one named. A number of the wrong kind is
  // an invalid type (12.0 for nextId), while an integer out of range is an invalid value: -1 for
  // an unsigned field, or 9223372036854775808, one past the largest signed 64-bit integer. Null is
  // refused for a list but accepted for endnoteStory, toc and index. Unknown keys are ignored and
  // names are case-sensitive, so `"Title": 5` does no harm.
  const Case cases[] = {
      {without_next, "missing field `nextId`"},
      {without_title_and_next, "missing field `title`"},
      {"null", "invalid type: null, expected struct Document"},
      {"true", "invalid type: boolean `true`, expected struct Document"},
      {"\"x\"", "invalid type: string \"x\", expected struct Document"},
      {document_test_object(R"(, "colorGroups": null)"), "invalid type: null, expected a sequence"},
      {document_test_object(R"(, "userWords": {})"), "invalid type: map, expected a sequence"},
      {document_test_object(R"(, "title": 5)"), "invalid type: integer `5`, expected a string"},
      {document_test_object(R"(, "nextId": 12.0)"), "invalid type: floating point `12.0`, expected u64"},
      {document_test_object(R"(, "nextId": -1)"), "invalid value: integer `-1`, expected u64"},
      {document_test_object(R"(, "created": 1.5)"), "invalid type: floating point `1.5`, expected i64"},
      {document_test_object(R"(, "modified": 9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {document_test_object(R"(, "stories": [])"), "invalid type: sequence, expected a map"},
      {document_test_object(R"(, "stories": {"s5": {}})"), "invalid value: expected key to be a number in quotes"},
      {document_test_object(R"(, "stories": {"5 ": {}})"), "invalid value: expected key to be a number in quotes"},
      {document_test_object(R"(, "endnoteStory": 1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {document_test_object(R"(, "endnoteStory": null, "toc": null, "index": null)"), "read"},
      {document_test_object(R"(, "Title": 5, "version": "x")"), "read"},
      {document_test_object(R"(, "nextId": 9007199254740993)"), "read"},  // the document check refuses it
  };
  for (const Case& c : cases) EXPECT_EQ(document_test_error(c.text), c.error) << c.text;
}

TEST(DocumentRecord, StoryKeysAreNumbersInQuotes) {
  const std::string story = R"({"id": 5, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": []})";
  // Each of these would be a number, or nearly one, to a lenient parser, yet none is the plain
  // decimal form. Accepting "05" beside "5" would let two different keys name one story.
  for (const char* key : {"05", "-5", "5.0", "5e0"}) {
    const std::string text = document_test_object(std::string(R"(, "stories": {")") + key + "\": " + story + "}");
    EXPECT_NE(document_test_error(text), "read") << key;
  }
  // The story is filed under its key, 6, while its record keeps the id 5 that it was given.
  auto doc = document_test_read(document_test_object(R"(, "stories": {"6": )" + story + "}"));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->stories.get(StoryId{6}));
  EXPECT_EQ((*doc->stories.get(StoryId{6}))->id, StoryId{5}) << "the key is not compared with the id here";
}

// The record can also be given as an array with its values by position instead of by name. Missing
// values at the end are not all alike: some positions have defaults and others are required.
TEST(DocumentRecord, TheArrayForm) {
  // The 31 values in order; "textVariables" and "xrefFormats" given as [] (positions 24 and 26).
  auto value = [](std::size_t i) -> std::string {
    // Gives a value of the right kind for each position; those not listed take an empty list. The
    // positions that hold null can be empty, and the last three share the number 3, which the
    // checks at the end look for.
    switch (i) {
      case 0: return "\"T\"";
      case 1: return "{}";
      case 5: return "{}";
      case 6:
        return R"({"paragraph": [], "character": [], "object": [], "defaultParagraph": "", "defaultCharacter": "",)"
               R"( "defaultTextFrame": "", "defaultGraphicFrame": ""})";
      case 9: return "{}";
      case 12: return "{}";
      case 13: return "{}";
      case 14: return "null";
      case 17: return "{}";
      case 19: return "{}";
      case 23: return "null";
      case 25: return "{}";
      case 27: return "null";
      case 28: case 29: case 30: return "3";
      default: return "[]";
    }
  };
  // Makes an array of the first n values. Past the 31 known positions it adds plain zeros, so
  // array(32) has one element too many.
  const auto array = [&](std::size_t n) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) text += (i ? ", " : "") + (i < 31 ? value(i) : std::string("0"));
    return text + "]";
  };
  EXPECT_EQ(document_test_error(array(31)), "read");
  EXPECT_EQ(document_test_error(array(30)), "invalid length 30, expected struct Document with 31 elements");
  // The length reported is the first position that has neither a value nor a default, not the
  // number of values given. Ten values leave positions 10 to 15 to their defaults, and position 16
  // is the first that cannot be filled. With three values, position 3 is already required, so
  // there the two numbers agree.
  EXPECT_EQ(document_test_error(array(10)), "invalid length 16, expected struct Document with 31 elements");
  EXPECT_EQ(document_test_error(array(3)), "invalid length 3, expected struct Document with 31 elements");
  EXPECT_EQ(document_test_error(array(32)), "invalid length 32, expected fewer elements in array");
  auto doc = document_test_read(array(31));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->text_variables.empty()) << "a present [] is an empty list";
  EXPECT_EQ(doc->next_id, 3u);
  EXPECT_EQ(doc->created, 3);
}

// Most empty lists are dropped on writing because reading their absence gives the same empty list.
// textVariables and xrefFormats must be written even when empty: left out, they would come back as
// the default lists.
TEST(DocumentRecord, EmptyListsAndDefaultRecordsAreLeftOut) {
  auto doc = document_test_read(document_test_object(
      R"(, "colorGroups": [], "userWords": [], "hyphenationExceptions": [], "strokeStyles": [],)"
      R"( "inks": {"allToProcess": false}, "textVariables": [], "xrefFormats": [])"));
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_TRUE(doc->text_variables.empty());
  EXPECT_TRUE(doc->xref_formats.empty());
  auto text = format::write_document(*doc);
  ASSERT_TRUE(text);
  // The pattern includes both quotes, so it finds a key at any depth of the text, not only at the
  // root.
  for (const char* key : {"colorGroups", "userWords", "hyphenationExceptions", "strokeStyles", "inks", "endnoteStory",
                          "toc", "index", "xml", "dataMerge"}) {
    EXPECT_EQ(text->find(std::string("\"") + key + "\""), std::string::npos) << key;
  }
  EXPECT_NE(text->find("\"textVariables\": []"), std::string::npos);
  EXPECT_NE(text->find("\"xrefFormats\": []"), std::string::npos);

  // Gives three of the omitted members a value that differs from the default, and each key must
  // then appear. Story 4 does not exist in this document: writing does not look up the reference.
  doc->inks.all_to_process = true;
  doc->user_words = {"quorvel"};
  doc->endnote_story = StoryId{4};
  text = format::write_document(*doc);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"inks\""), std::string::npos);
  EXPECT_NE(text->find("\"userWords\": [\n    \"quorvel\"\n  ]"), std::string::npos);
  EXPECT_NE(text->find("\"endnoteStory\": 4"), std::string::npos);
}

// The input gives story 10 before story 2, and "10" also sorts before "2" as text. Finding 2 first
// therefore shows that the ids are ordered as numbers, neither by input order nor by spelling.
TEST(DocumentRecord, StoriesAreWrittenInIdOrderAndATitleGivenTwiceKeepsTheLater) {
  const std::string story10 = R"({"id": 10, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": []})";
  const std::string story2 = R"({"id": 2, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": []})";
  auto doc = document_test_read(document_test_object(R"(, "title": "later", "textVariables": [], "xrefFormats": [],)"
                                                     R"( "stories": {"10": )" +
                                                     story10 + R"(, "2": )" + story2 + "}"));
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->title, "later");
  auto text = format::write_document(*doc);
  ASSERT_TRUE(text);
  EXPECT_LT(text->find("\"2\": {"), text->find("\"10\": {"));
}

// Long lists of spreads and stories are read on several threads; the fault reported is still the
// first in the file's order, as with a few: each case is read as given (a few members), then with
// good spreads and stories around its faults, which must fail the same way.
TEST(DocumentRecord, ManySpreadsAndStoriesFailAtTheirFirstFault) {
  auto blank = document_test_read(document_test_object());
  ASSERT_TRUE(blank);
  // A spread is taken from a written one-page document, so the sample has whatever members a real
  // spread needs and is not spelled out by hand.
  NewDocument one_page;
  one_page.pages = 1;
  const auto written = format::write_document(Document::new_(one_page));
  ASSERT_TRUE(written);
  const auto tree = json::parse(*written, format::document_parse_options());
  ASSERT_TRUE(tree);
  std::string spread = *json::to_compact((*tree->find("spreads")->if_array())[0]);
  spread.pop_back();  // a key added at the end wins over the one the spread has
  const auto bad_spread = [&](std::string_view key_value) { return spread + "," + std::string(key_value) + "}"; };
  const std::string good_spread = spread + "}";
  // The text argument is raw JSON, not a C++ string to be quoted: `"\"\""` gives a valid empty
  // string, while `5` and `true` give faults of two different types.
  const auto story = [](std::string_view text) {
    return R"({"id": 5, "text": )" + std::string(text) + R"(, "paras": [{"style": "P"}], "chars": [], "frames": []})";
  };
  struct Case {
    std::vector<std::string> spreads;
    std::vector<std::pair<std::string, std::string>> stories;  // key, value
  };
  // The faults within most cases are of different kinds, so their messages differ and show which
  // fault was reported. In the first case the items fault comes first and must win; in the second
  // the two are swapped and the pages fault must win.
  const Case cases[] = {
      {{bad_spread(R"("items": 5)"), good_spread, bad_spread(R"("pages": true)")}, {}},
      {{good_spread, bad_spread(R"("pages": true)"), bad_spread(R"("items": 5)")}, {}},
      {{}, {{"3", story("5")}, {"7", story("true")}}},
      {{}, {{"3", story("true")}, {"7", story("5")}}},
      {{}, {{"7", story("5")}, {"s5", story("\"\"")}}},  // a bad key after a bad value
      {{}, {{"05", story("\"\"")}, {"7", story("5")}}},  // and before one
      {{}, {{"-", story("5")}, {"7", story("5")}}},
  };
  // With a padding of 12, a case gets 12 good spreads on each side and 24 good stories before its
  // own. Their keys run from 100 to 123, clear of the keys used by the cases. With a padding of 0
  // only the case's own members remain. Both lists replace the empty ones in the required text,
  // being the later of two equal keys.
  const auto text_of = [&](const Case& c, std::size_t padding) {
    std::string spreads, stories;
    const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    for (std::size_t i = 0; i < padding; ++i) add(spreads, good_spread);
    for (const std::string& s : c.spreads) add(spreads, s);
    for (std::size_t i = 0; i < padding; ++i) add(spreads, good_spread);
    for (std::size_t i = 0; i < 2 * padding; ++i) add(stories, "\"" + std::to_string(100 + i) + "\": " + story("\"\""));
    for (const auto& [key, value] : c.stories) add(stories, "\"" + key + "\": " + value);
    return document_test_object(", \"spreads\": [" + spreads + "], \"stories\": {" + stories + "}");
  };
  for (const Case& c : cases) {
    // The short form sets the message that the padded form must repeat. Checking that it is not
    // "read" matters, since otherwise two successful reads would also compare equal.
    const std::string few = document_test_error(text_of(c, 0));
    EXPECT_NE(few, "read") << text_of(c, 0);
    // A failure prints the unpadded text, which is enough to identify the case and stays short.
    EXPECT_EQ(document_test_error(text_of(c, 12)), few) << text_of(c, 0);
  }
}

TEST(DocumentRecord, WhatWouldNotOpenAgainIsRefusedNamingTheKey) {
  auto doc = document_test_read(document_test_object(R"(, "textVariables": [], "xrefFormats": [])"));
  ASSERT_TRUE(doc);
  Document bad = *doc;
  bad.created = 1;
  // The byte 0xff cannot occur in UTF-8, so a file holding it could not be read back as JSON text.
  // The writer fails instead, and its error names the key that holds the string.
  bad.title = std::string("\xff", 1);
  auto text = format::write_document(bad);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().text().find("`title`"), std::string::npos) << text.error().text();
}

}  // namespace
}  // namespace qv
