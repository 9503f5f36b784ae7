#include "base/url_scheme.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::url {
namespace {

TEST(UrlScheme, RefusedSchemes) {
  using namespace std::string_literals;
  struct Case {
    std::string address;
    std::optional<std::string> scheme;
  };
  const std::vector<Case> cases = {
      {"javascript:alert(1)", "javascript"},
      {" \t\x01JaVaScRiPt:x", "javascript"},  // leading spaces and controls skipped, any case
      {"\x00javascript:x"s, "javascript"},
      {"java\tscript:x", "javascript"},  // tabs and line breaks inside are dropped, as a browser does
      {"java\r\nscript:x", "javascript"},
      {"javascript\n:x", "javascript"},
      {"VBScript:x", "vbscript"},
      {"data:text/html,x", "data"},
      {"DATA:image/png;base64,AA", "data"},
      {"https://x", std::nullopt},
      {"javascript", std::nullopt},  // no colon: a relative address
      {"mailto:data:x", std::nullopt},
      {"./javascript:x", std::nullopt},
      {"java script:x", std::nullopt},  // a space inside is no scheme at all
      {"java\x01script:x", std::nullopt},
      {"javascripts:x", std::nullopt},
      {"xjavascript:x", std::nullopt},
      {"\xC4\xB1javascript:x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(refused_scheme(c.address), c.scheme) << ::testing::PrintToString(c.address);
}

}  // namespace
}  // namespace qv::url
