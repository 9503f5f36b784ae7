// Text import's entry: the choice of reader by name and leading bytes, the plain-text reader and the
// UTF-8 decoding of outside bytes.
#include "textimport/import.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"

namespace qv::textimport {
namespace {

std::vector<std::string> import_test_paras(const Story& story) {
  std::vector<std::string> out;
  for (const TextRange& r : story.para_ranges()) out.push_back(story.text.substr(r.start, r.end - r.start));
  return out;
}

TEST(TextImport, ChoosesTheReaderByNameAndBytes) {
  const struct {
    std::string_view name;
    std::string_view bytes;
    std::string_view error;  // "" when read, then giving `text`
    std::string_view text = "";
  } cases[] = {
      {"Report.DOCX", "plain", "can't read the file: invalid Zip archive: no central directory found"},
      {"report.Docx", "", "can't read the file: invalid Zip archive: no central directory found"},
      {"notes.txt", "PK\x03\x04rest", "can't read the file: invalid Zip archive: no central directory found"},
      {"data.xlsx", "not a zip", "can't read the file: invalid Zip archive: no central directory found"},
      {"Data.XLSX", "{\\rtf1 x}", "can't read the file: invalid Zip archive: no central directory found"},
      {"old.doc", "{\\rtf1 \\b x}", "", "x"},
      {".RTF", "", "can't read the file: not an RTF file"},
      {"a.rtf", "plain words", "can't read the file: not an RTF file"},
      {"old.doc", "PK\x03\x04", "can't read the file: invalid Zip archive: no central directory found"},
      {"old.doc", "<ASCII-MAC>\r\n<ParaStyle:Body>x", "", "x"},
      {"old.doc", "words", "unsupported text file: legacy Word .doc (save it as .docx)"},
      {".doc", "", "unsupported text file: legacy Word .doc (save it as .docx)"},
      {"PK", "PK\x03", "", "PK\x03"},  // too short for the signature
      {"x.rtf.txt", "{\\rt", "", "{\\rt"},
      {"", "", ""},
      {"chapter.md", "# Title", "", "# Title"},
      {"/some/folder.docx/file.text", "text", "", "text"},
  };
  for (const auto& c : cases) {
    const auto r = import(c.name, c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name;
      EXPECT_EQ(r->story.text, c.text) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().display(), c.error) << c.name;
    }
  }
  EXPECT_EQ((ImportError{ImportError::Kind::Unreadable, "truncated"}).display(), "can't read the file: truncated");
}

TEST(TextImport, KnowsTextFilesByTheirEnding) {
  for (const std::string_view name : {"a.txt", "a.TEXT", "Chapter.MD", "x.rtf", "y.Docx", "z.xlsx", ".md", "s.tagged", "s.TAG"}) {
    EXPECT_TRUE(is_text_file(name)) << name;
  }
  for (const std::string_view name : {"chapter.doc", "md", "a.txt.png", "a.tx", "", "a.md "}) {
    EXPECT_FALSE(is_text_file(name)) << name;
  }
}

TEST(TextImport, ReadsPlainText) {
  const struct {
    std::string_view bytes;
    std::vector<std::string> paras;
  } cases[] = {
      {"", {""}},
      {"a\r\nb\rc\n", {"a", "b", "c", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFtext\xEF\xBB\xBF", {"text\xEF\xBB\xBF"}},  // leading marks go, a later one stays
      {"\xFF\xFE\x41", {"\xEF\xBF\xBD\xEF\xBF\xBD" "A"}},
      {"tab\there\x0C" "feed", {"tab\there\x0C" "feed"}},
  };
  for (const auto& c : cases) {
    const auto r = import("file.txt", c.bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(import_test_paras(r->story), c.paras) << c.bytes;
    EXPECT_TRUE(r->story.check()) << c.bytes;
    EXPECT_EQ(r->story.id, StoryId{0});
    EXPECT_EQ(r->story.paras.size(), c.paras.size());
    for (const ParaFormat& p : r->story.paras) EXPECT_EQ(p, ParaFormat{});
    ASSERT_EQ(r->story.chars.size(), 1u);
    EXPECT_EQ(r->story.chars[0].format(), CharFormat{});
    EXPECT_TRUE(r->para_styles.empty() && r->char_styles.empty() && r->warnings.empty()) << c.bytes;
  }
  // UTF-16 with its byte-order mark is not recognised: two U+FFFD, A and a NUL.
  const auto utf16 = import("x", std::string_view("\xFF\xFE\x41\x00", 4));
  ASSERT_TRUE(utf16);
  EXPECT_EQ(utf16->story.text, std::string_view("\xEF\xBF\xBD\xEF\xBF\xBD" "A\0", 8));
}

// A file cannot plant tables, notes, page numbers or variables: every marker code point becomes
// U+FFFD, and one warning says so.
TEST(TextImport, ReplacesMarkerCharacters) {
  const std::string text = "table \xEE\x80\x89 note \xEE\x80\x8A page \xEE\x80\x80 var \xEE\x87\xBF keep \xEE\x88\x80";
  const auto r = import("marks.txt", text);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->story.text,
            "table \xEF\xBF\xBD note \xEF\xBF\xBD page \xEF\xBF\xBD var \xEF\xBF\xBD keep \xEE\x88\x80");
  EXPECT_TRUE(r->story.tables.empty() && r->story.notes.empty());
  EXPECT_EQ(r->warnings, std::vector<std::string>{std::string(kMarkerWarning)});
  EXPECT_TRUE(r->story.check());
}

// Long runs of ASCII are passed eight bytes at a time: a line end, a marker, a letter beyond ASCII or
// a broken byte is read the same wherever it falls against those eight bytes.
TEST(TextImport, ReadsEveryByteThatMattersWhereverItFallsInALongRun) {
  const struct {
    std::string_view piece, read;
  } pieces[] = {
      {"\r\n", "\n"},
      {"\r", "\n"},
      {"\xEE\x80\x89", "\xEF\xBF\xBD"},     // a marker
      {"\xEE\x88\x80", "\xEE\x88\x80"},     // just past the markers
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"x\ry\xEE\x80\x80z\r\n", "x\ny\xEF\xBF\xBDz\n"},  // several within eight bytes
  };
  for (const auto& p : pieces) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (const std::size_t after : {0, 1, 7, 8, 9, 17}) {
        const std::string a(before, 'a'), b(after, 'b');
        const auto r = import("long.txt", a + std::string(p.piece) + b);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->story.text, a + std::string(p.read) + b) << before << " " << after << " " << p.piece;
      }
    }
  }
}

// The decoder agrees with python3's bytes.decode('utf-8', 'replace') on broken sequences of every
// kind: truncated, overlong, surrogates, past U+10FFFF, stray continuation bytes.
TEST(TextImport, DecodesAsPythonDoes) {
  std::vector<std::string> inputs = {
      "\xE2\x82",         "\xE2\x82\x41",     "\xF0\x9F\x98",     "\xC0\xAF",         "\xE0\x80\xAF",
      "\xED\xA0\x80",     "\xF4\x90\x80\x80", "\xF5\x80",         "\x80\x80\xBF",     "\xF0\x80\x80\x80",
      "\xEF\xBF\xBD\xC2", "\xC2\xC2\xA9",     "\xE0\xA0",         "\xF1\x80\x80",     "ok \xF0\x9F\x98\x80",
  };
  std::mt19937 rng(38);
  const unsigned char pool[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x0A, 0x0D};
  for (int i = 0; i < 300; ++i) {
    std::string s(rng() % 12, '\0');
    for (char& c : s) c = static_cast<char>(pool[rng() % sizeof pool]);
    inputs.push_back(s);
  }
  const auto hex = [](std::string_view s) {
    std::string out;
    for (const char c : s) {
      out += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
      out += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
    }
    return out;
  };
  std::ostringstream script;
  script << "import sys\nfor h in sys.stdin.read().split():\n"
            "  print(bytes.fromhex(h[1:]).decode('utf-8', 'replace').encode('utf-8').hex())\n";
  std::ostringstream data;
  for (const std::string& s : inputs) data << 'x' << hex(s) << '\n';
  const auto dir = test::temp_dir();
  test::write_file(dir / "decode.py", script.str());
  test::write_file(dir / "decode.txt", data.str());
  std::istringstream out(test::run("python3 '" + (dir / "decode.py").string() + "' < '" + (dir / "decode.txt").string() + "'"));
  std::string line;
  for (const std::string& s : inputs) {
    ASSERT_TRUE(std::getline(out, line)) << "python3 gave too few lines";
    EXPECT_EQ(hex(decode_utf8(s)), line) << hex(s);
  }
}

}  // namespace
}  // namespace qv::textimport
