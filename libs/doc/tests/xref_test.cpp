#include "doc/xref.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(XrefClean, DropsMarkersAndTrims) {
  struct Case {
    const char* text;
    const char* want;
  };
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

}  // namespace
}  // namespace qv
