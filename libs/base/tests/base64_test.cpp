#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"

namespace qv {
namespace {

std::vector<std::uint8_t> base64_test_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithTheStandardAlphabetAndPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64::encode(std::string_view(plain)), coded) << plain;
    EXPECT_EQ(base64::decode_lenient(coded), base64_test_bytes(plain)) << coded;
  }
}

// A line feed after every 76 characters, never at the end: 57 bytes fill one line exactly.
TEST(Base64, WrapsAfterEveryLineButTheLast) {
  for (const std::size_t n : {0, 1, 57, 58, 114, 115}) {
    const std::vector<std::uint8_t> bytes(n, 0xAB);
    const std::string flat = base64::encode(bytes), wrapped = base64::encode_wrapped(bytes);
    std::string want;
    for (std::size_t p = 0; p < flat.size(); p += 76) want += (p ? "\n" : "") + flat.substr(p, 76);
    EXPECT_EQ(wrapped, want) << n;
    EXPECT_FALSE(wrapped.ends_with('\n')) << n;
    EXPECT_EQ(base64::decode_lenient(wrapped), bytes) << n;
  }
  EXPECT_EQ(base64::encode_wrapped(std::vector<std::uint8_t>(57)).size(), 76u);
  EXPECT_EQ(base64::encode_wrapped(std::vector<std::uint8_t>(58)).size(), 81u);
}

TEST(Base64, DecodesLenientlyAndNeverFails) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"Zm9vYmE", "fooba"},               // unpadded
      {"Zm9v\r\nYmE=", "fooba"},          // wrapped
      {" Z m 9 v Y m E = ", "fooba"},     // spaced
      {"-__-", "\xfb\xff\xfe"},           // URL-safe
      {"+/_-", "\xfb\xff\xfe"},           // both alphabets at once
      {"Zm9v====YmE", "fooba"},           // padding in the middle is skipped like any other byte
      {"Z", ""},                          // six bits: dropped
      {"Zm9", "fo"},                      // eighteen bits: two bytes, two bits dropped
      {"Zm!9*v", "foo"},                  // stray characters
      {"\xc3\xa9Zm9v\x80", "foo"},        // bytes outside ASCII
      {"====", ""},
  };
  for (const auto& [coded, plain] : cases) EXPECT_EQ(base64::decode_lenient(coded), base64_test_bytes(plain)) << coded;
}

// Every form python3's base64 module writes decodes to the same bytes, at every length around the
// three-byte groups and with a length that is no multiple of the wrapping.
TEST(Base64, DecodesWhatPythonWrites) {
  std::mt19937 rng(40);
  std::vector<std::vector<std::uint8_t>> inputs;
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 57, 58, 59, 1000}) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    inputs.push_back(b);
  }
  std::ostringstream script;
  script << "import base64\nfor h in [";
  for (const auto& b : inputs) {
    script << "'";
    for (std::uint8_t x : b) script << "0123456789abcdef"[x >> 4] << "0123456789abcdef"[x & 15];
    script << "',";
  }
  script << "]:\n"
            "  b = bytes.fromhex(h)\n"
            "  for t in (base64.b64encode(b), base64.urlsafe_b64encode(b), base64.b64encode(b).rstrip(b'='),\n"
            "            base64.encodebytes(b)):\n"
            "    print(t.decode().replace('\\n', '~'))\n";
  const auto path = test::temp_dir() / "base64_forms.py";
  test::write_file(path, script.str());
  std::istringstream out(test::run("python3 '" + path.string() + "'"));
  std::string line;
  std::size_t lines = 0;
  for (const auto& b : inputs) {
    for (int form = 0; form < 4; ++form) {
      ASSERT_TRUE(std::getline(out, line)) << "python3 gave too few lines";
      std::string coded = line;
      for (char& c : coded) c = c == '~' ? '\n' : c;
      EXPECT_EQ(base64::decode_lenient(coded), b) << "length " << b.size() << ", form " << form << ": " << line;
      if (form == 0) {
        EXPECT_EQ(base64::encode(b), coded);
      }
      ++lines;
    }
  }
  EXPECT_EQ(lines, inputs.size() * 4);
}

}  // namespace
}  // namespace qv
