// The visual order of single lines: every case of Unicode's bidirectional character test data
// (unicode-data) with a set paragraph direction, and mixed sample lines as fribidi orders them.
#include "compose/bidi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/detail/layout.hpp"
#include "compose/detail/prepare.hpp"

namespace qv::compose {
namespace {

// The combining marks (general categories Mn and Me) of Unicode's character data: the shaper keeps
// a mark in the cluster of the letter before it, so it moves with that letter.
const std::vector<bool>& combining_marks() {
  static const std::vector<bool> marks = [] {
    std::vector<bool> out(0x110000, false);
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    for (std::string row; std::getline(in, row);) {
      std::istringstream f(row);
      std::string code, name, category;
      std::getline(f, code, ';');
      std::getline(f, name, ';');
      std::getline(f, category, ';');
      if (category == "Mn" || category == "Me") out[std::stoul(code, nullptr, 16)] = true;
    }
    return out;
  }();
  return marks;
}

struct Laid {
  std::vector<std::size_t> order;  // characters from left to right, by unit
  std::vector<std::size_t> unit;   // the unit of each character
  detail::Prepared prep;
};

// The line's glyphs, one per character and one point wide (marks in the cluster of the character
// before them), positioned by layout_line.
Laid lay_out(const std::string& text, bool rtl) {
  Laid out;
  const std::vector<bool>& marks = combining_marks();
  std::vector<std::size_t> char_of_glyph;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    shape::Glyph g;
    g.text_pos = pos;
    g.ch = utf8::next_code_point(text, pos);
    g.text_len = pos - g.text_pos;
    g.advance = 1;
    g.own_run().size = 10;
    if (g.ch < marks.size() && marks[g.ch] && !out.prep.glyphs.empty()) {
      g.text_pos = out.prep.glyphs.back().text_pos;
      g.text_len = pos - g.text_pos;
      for (shape::Glyph& same : out.prep.glyphs.edit())
        if (same.text_pos == g.text_pos) same.text_len = g.text_len;
    }
    out.unit.push_back(g.text_pos);
    out.prep.glyphs.edit().push_back(g);
  }
  out.prep.bidi.resolve(text, 0, text.size(), rtl);
  detail::LineSpec spec;
  spec.end = out.prep.glyphs.size();
  spec.x1 = 1e6;
  spec.last_line = true;
  const detail::LaidLine laid = detail::layout_line(out.prep, attrs::ParaProps{}, spec);
  out.order.resize(laid.glyphs.size());
  for (std::size_t i = 0; i < out.order.size(); ++i) out.order[i] = i;
  std::stable_sort(out.order.begin(), out.order.end(),
                   [&](std::size_t a, std::size_t b) { return laid.glyphs[a].x < laid.glyphs[b].x; });
  return out;
}

std::vector<std::size_t> visual(const std::string& text, bool rtl) { return lay_out(text, rtl).order; }

bool is_separator(char32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2029;
}

// The units of a visual order of characters, consecutive characters of one unit counted once, those
// the algorithm sets aside left out.
std::vector<std::size_t> units_of(const std::vector<std::size_t>& order, const std::vector<std::size_t>& unit,
                                  const std::vector<bool>& removed) {
  std::vector<std::size_t> out;
  for (const std::size_t i : order)
    if (i < removed.size() && !removed[i] && (out.empty() || out.back() != unit[i])) out.push_back(unit[i]);
  return out;
}

// Every tenth case of the test data with a set paragraph direction (the whole file takes too long
// under the sanitizers). Where ICU itself resolves a character to another level than the data gives
// (a handful of isolates inside overrides), the order cannot agree, and the case is counted apart.
TEST(Bidi, AgreesWithBidiCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing: run scripts/setup";
  std::string row;
  std::size_t seen = 0, checked = 0, failed = 0, engine = 0;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') continue;
    if (seen++ % 10 != 0) continue;
    std::vector<std::string> fields;
    std::istringstream split(row);
    for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
    if (fields.size() < 5 || fields[1] == "2") continue;  // direction from the text: not ours to pick
    std::istringstream chars(fields[0]), levels(fields[3]), order(fields[4]);
    std::string text, tok;
    std::vector<bool> removed;
    std::vector<int> expected_levels;
    bool separator = false;
    while (chars >> tok) {
      const char32_t c = static_cast<char32_t>(std::stoul(tok, nullptr, 16));
      separator = separator || is_separator(c);
      utf8::append(text, c);
    }
    while (levels >> tok) {
      removed.push_back(tok == "x");
      expected_levels.push_back(tok == "x" ? -1 : std::stoi(tok));
    }
    if (separator) continue;  // one paragraph per line here
    std::vector<std::size_t> expected;
    for (std::size_t i; order >> i;) expected.push_back(i);
    const Laid laid = lay_out(text, fields[1] == "1");

    // The engine's own levels for the line.
    const std::vector<std::uint8_t> got_levels = laid.prep.bidi.line_levels(0, text.size());
    bool same_levels = true;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < removed.size(); ++i) {
      const std::size_t at = byte;
      utf8::next_code_point(text, byte);
      const std::size_t idx = laid.prep.bidi.index_of(at);
      if (!removed[i] && idx < got_levels.size() && got_levels[idx] != expected_levels[i]) same_levels = false;
    }
    if (!same_levels) {
      ++engine;
      continue;
    }
    ++checked;
    if (units_of(laid.order, laid.unit, removed) != units_of(expected, laid.unit, removed) && ++failed <= 5)
      ADD_FAILURE() << row;
  }
  EXPECT_EQ(failed, 0u);
  EXPECT_GT(checked, 5000u);
  EXPECT_LE(engine, checked / 1000) << "cases where ICU's levels differ from the data";
}

// Sample lines ordered by `fribidi --nopad --nobreak --nomirror --ltr` and `--rtl` (libfribidi-bin
// 1.0.8), recorded here: the input, then the visual text for a left-to-right and for a right-to-left
// paragraph.
struct Sample {
  const char* input;
  const char* ltr;
  const char* rtl;
};
const Sample kSamples[] = {
    {"abc אבג def", "abc גבא def", "def גבא abc"},
    {"שלום world 123 עולם", "םולש world 123 םלוע", "םלוע world 123 םולש"},
    {"price 100 שקל today", "price 100 לקש today", "today לקש price 100"},
    {"עברית, English; עוד.", "תירבע, English; דוע.", ".דוע ;English ,תירבע"},
    {"1. פריט ראשון", "1. ןושאר טירפ", "ןושאר טירפ .1"},
    {"a-b אב-גד c", "a-b דג-בא c", "c דג-בא a-b"},
    {"ספר \"The Book\" נקרא", "רפס \"The Book\" ארקנ", "ארקנ \"The Book\" רפס"},
    {"He said \"שלום לכם\" loudly.", "He said \"םכל םולש\" loudly.", ".loudly \"םכל םולש\" He said"},
    {"x 1/2 ש 3.5 y", "x 1/2 3.5 ש y", "y 3.5 ש x 1/2"},
};

TEST(Bidi, AgreesWithFribidi) {
  for (const Sample& s : kSamples) {
    const std::string text = s.input;
    std::vector<std::string> chars;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t at = pos;
      utf8::next_code_point(text, pos);
      chars.push_back(text.substr(at, pos - at));
    }
    for (const bool rtl : {false, true}) {
      std::string shown;
      for (const std::size_t i : visual(text, rtl)) shown += chars[i];
      EXPECT_EQ(shown, rtl ? s.rtl : s.ltr) << s.input << (rtl ? " (rtl)" : " (ltr)");
    }
  }
}

TEST(Bidi, StrongRightToLeftClasses) {
  const struct {
    char32_t c;
    bool strong;
  } cases[] = {
      {U'a', false},    {U'1', false},
      {0x05D0, true},   // Hebrew alef (R)
      {0x0628, true},   // Arabic beh (AL)
      {0x061C, true},   // Arabic letter mark (AL)
      {0x10800, true},  // Cypriot syllable (R)
      {0x0660, false},  // Arabic-Indic digit zero (AN)
      {0x066B, false},  // Arabic decimal separator (AN)
      {0x06F0, false},  // extended Arabic-Indic digit zero (EN)
      {0x202B, false},  {0x202E, false}, {0x2067, false},  // the right-to-left embedding, override, isolate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bidi::is_strong_rtl(c.c), c.strong) << std::hex << static_cast<std::uint32_t>(c.c);
    if (c.strong) {
      EXPECT_TRUE(bidi::is_rtl_char(c.c));
    }
  }
}

TEST(Bidi, VisualOrderAndLevels) {
  const std::vector<std::uint8_t> levels = {0, 1, 1, 0, 2, 2, 1};
  EXPECT_EQ(bidi::visual_order(levels), (std::vector<std::size_t>{0, 2, 1, 3, 6, 4, 5}));
  bidi::Paragraph para;
  para.resolve("abc", 0, 3, false);
  EXPECT_FALSE(para.mixed());
  EXPECT_EQ(para.line_levels(0, 3), (std::vector<std::uint8_t>{0, 0, 0}));
  // Trailing white space of a line takes the paragraph's level (rule L1).
  const std::string text = "\xD7\x90\xD7\x91 ";
  para.resolve(text, 0, text.size(), false);
  EXPECT_EQ(para.line_levels(0, text.size()), (std::vector<std::uint8_t>{1, 1, 0}));
  // Bad bytes count as one replacement character each.
  para.resolve("a\xFF" "b", 0, 3, true);
  EXPECT_EQ(para.index_of(2), 2u);
  // A paragraph after a right-to-left one keeps none of its levels, and its units are counted from its
  // own start whether it is ASCII only or not.
  struct Case {
    std::string text;
    std::size_t start;
    std::vector<std::size_t> index;  // index_of(0), index_of(1), ... to two past the end
  };
  const Case cases[] = {
      {"xxabc", 2, {bidi::Paragraph::npos, bidi::Paragraph::npos, 0, 1, 2, 3, 3}},
      {"x\xC3\xA9" "b", 1, {bidi::Paragraph::npos, 0, 0, 1, 2, 2}},
      {"\xF0\x9F\x98\x80" "a", 0, {0, 0, 0, 0, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    para.resolve(text, 0, text.size(), true);
    ASSERT_TRUE(para.mixed());
    para.resolve(c.text, c.start, c.text.size(), false);
    EXPECT_FALSE(para.mixed()) << c.text;
    const std::size_t units = c.index[c.text.size()];
    EXPECT_EQ(para.line_levels(c.start, c.text.size()), std::vector<std::uint8_t>(units, 0)) << c.text;
    for (std::size_t at = 0; at < c.index.size(); ++at) EXPECT_EQ(para.index_of(at), c.index[at]) << c.text << " " << at;
  }
  // A long paragraph with few characters beyond ASCII, and one with many: every byte's unit as
  // counted character by character.
  const std::string few = std::string(40, 'a') + "\xEE\x80\x80" + std::string(30, 'b') + "\xF0\x9F\x98\x80" + "c\xFF" +
                          std::string(20, 'd') + "\xC3\xA9";
  std::string many;
  for (int i = 0; i < 30; ++i) many += "\xCE\xB1\xF0\x9F\x98\x80" "b";
  for (const std::string& t : {few, many}) {
    for (const std::size_t start : {std::size_t{0}, std::size_t{3}}) {
      para.resolve(text, 0, text.size(), true);
      para.resolve(t, start, t.size(), false);
      EXPECT_FALSE(para.mixed());
      std::vector<std::size_t> expect(t.size() + 3, 0);
      std::size_t units = 0;
      for (std::size_t at = 0; at < start; ++at) expect[at] = bidi::Paragraph::npos;
      for (std::size_t pos = start; pos < t.size();) {
        const std::size_t at = pos;
        const char32_t c = utf8::next_code_point(t, pos);
        for (std::size_t b = at; b < pos; ++b) expect[b] = units;
        units += c >= 0x10000 ? 2 : 1;
      }
      for (std::size_t at = t.size(); at < expect.size(); ++at) expect[at] = units;
      for (std::size_t at = 0; at < expect.size(); ++at) ASSERT_EQ(para.index_of(at), expect[at]) << at << " of " << t.size();
      EXPECT_EQ(para.line_levels(start, t.size()), std::vector<std::uint8_t>(units, 0));
    }
  }
}

}  // namespace
}  // namespace qv::compose
