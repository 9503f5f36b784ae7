/*
 * Bodies of the test helpers: parsing that reports bad text as a test failure, a scanner that
 * blanks out numbers, a temporary file tied to an object's lifetime, and a shell command for jq.
 */
#include "base/tests/json_test_util.hpp"

namespace qv::json::test {

Value json(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v) << text << ": " << (v ? "" : v.error().text());
  return v ? std::move(*v) : Value();
}

std::string mask_numbers(const std::string& text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      // Takes the escaped character along, so that \" does not end the string.
      if (c == '\\') out += text[++i];
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    // The whole run becomes one mark: -1.5e-05 gives a single #.
    if (c == '-' || (c >= '0' && c <= '9')) {
      while (i + 1 < text.size() && std::string_view("0123456789+-.eE").find(text[i + 1]) != std::string_view::npos) ++i;
      out += '#';
      continue;
    }
    out += c;
  }
  return out;
}

LinesFile::LinesFile(const std::vector<std::string>& lines) {
  char name[] = "/tmp/qv_json_lines_XXXXXX";
  // Replaces the X's in `name` and creates the file, which the stream below reopens by name.
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  path_ = name;
  std::ofstream out(path_, std::ios::binary);
  for (const std::string& l : lines) out << l << "\n";
}

LinesFile::~LinesFile() { std::remove(path_.c_str()); }

std::string jq_keys_sorted(const std::string& path) {
  return "test \"$(jq -c . < " + path + ")\" = \"$(jq -S -c . < " + path + ")\"";
}

}  // namespace qv::json::test
