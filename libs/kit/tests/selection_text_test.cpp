// What another program hands over as the clipboard's text reaches the program as well-formed UTF-8:
// STRING's Latin-1 turned into UTF-8, UTF8_STRING's bytes kept when they are UTF-8 and each byte that
// starts no sequence replaced by U+FFFD when they are not.
#include "kit/detail/selection_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace qv::ui {
namespace {

TEST(SelectionText, OwnersBytesBecomeWellFormedText) {
  struct Case {
    std::string bytes;
    bool latin1;
    std::string want;
  };
  const Case cases[] = {
      {"plain", false, "plain"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", false, "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
      {"caf\xe9", false, "caf\xef\xbf\xbd"},                          // Latin-1 named UTF-8
      {"a\xc3", false, "a\xef\xbf\xbd"},                              // cut inside a sequence
      {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate's encoding
      {"caf\xe9 \xff", true, "caf\xc3\xa9 \xc3\xbf"},
      {"", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const std::string got = detail::selection_text(c.bytes, c.latin1);
    EXPECT_EQ(got, c.want) << c.bytes;
    EXPECT_TRUE(utf8::valid(got)) << c.bytes;
  }
}

}  // namespace
}  // namespace qv::ui
