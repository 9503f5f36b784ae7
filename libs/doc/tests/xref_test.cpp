/*
 * These table-driven tests cover the two steps behind a cross-reference's text: xref::clean, which
 * strips story text of its markers, and xref::expand, which fills the tags of a format definition
 * from an XrefValues record. Both compare whole strings, so kept spaces and bytes count.
 */
#include "doc/story/xref.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(XrefClean, DropsMarkersAndTrims) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: the d of
  // "duction" would otherwise join \x80.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      // U+E00B anchor, U+E100 and U+E1FF variables go; U+E200 stays.
      {"\xEE\x80\x8B" "Intro\xEE\x84\x80" "duction\xEE\x87\xBF", "Introduction"},
      {"a\xEE\x88\x80" "b", "a\xEE\x88\x80" "b"},
      {"one\ttwo\xE2\x80\xA8three", "one two three"},
      {"  \t\xE2\x80\xA8 spaced \xE3\x80\x80", "spaced"},
      {"\xEE\x80\x89", ""},
      {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},
      // Malformed bytes are kept, never cut.
      {"\xFF" "x\xEE\x80", "\xFF" "x\xEE\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(xref::clean(c.text), c.want) << c.text;
}

TEST(XrefExpand, BuildingBlocks) {
  xref::XrefValues numbered;
  numbered.paragraph_text = "Intro: the start";
  numbered.paragraph_number = "2.";
  numbered.page_number = "14";
  numbered.anchor_name = "intro";
  numbered.chapter_number = "3";
  numbered.file_name = "Book";
  // The same values without a paragraph number, to show that the number and the space after it go
  // together in fullPara.
  xref::XrefValues plain = numbered;
  plain.paragraph_number.clear();
  struct Case {
    const char* definition;
    const xref::XrefValues* values;
    const char* want;
  };
  // The text is cut at the delimiter, which stays only when includeDelim is "true": "Intro: the
  // start" with ":" gives "Intro:" or "Intro". A > inside a quoted attribute does not end the tag;
  // if it did, the rest of the tag would show up in the output.
  const Case cases[] = {
      {"\"<fullPara />\" on page <pageNum />", &numbered, "\"2. Intro: the start\" on page 14"},
      // No leading space without a number.
      {"<fullPara />", &plain, "Intro: the start"},
      {"<paraText/>|<paraNum />|<txtAnchrName />|<chapNum />|<fileName />", &numbered,
       "Intro: the start|2.|intro|3|Book"},
      {"<partialPara delim=\":\" includeDelim=\"true\" />", &numbered, "Intro:"},
      {"<partialPara delim=\":\" />", &numbered, "Intro"},
      {"<partialPara delim=':' includeDelim='false'/>", &numbered, "Intro"},
      // An empty or absent delimiter gives the whole text.
      {"<partialPara delim=\"\" />", &numbered, "Intro: the start"},
      {"<partialPara delim=\"#\" includeDelim=\"true\" />", &numbered, "Intro: the start"},
      {"<partialPara />", &numbered, "Intro: the start"},
      // Other tags and broken ones are copied as they stand.
      {"<pageNumber /> <b>x</b>", &numbered, "<pageNumber /> <b>x</b>"},
      {"a < b <pageNum", &numbered, "a < b <pageNum"},
      {"<<pageNum />>", &numbered, "<14>"},
      {"<partialPara delim=\">\" />", &numbered, "Intro: the start"},
      {"", &numbered, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xref::expand(c.definition, *c.values), c.want) << c.definition;
}

}  // namespace
}  // namespace qv
