#include "compose/run_style.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "fonts/fontdb.hpp"

namespace qv::shape {
namespace {

TEST(RunStyles, FieldsFromTheAttributes) {
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  using K = attrs::Kerning;
  struct Case {
    const char* name;
    std::function<void(attrs::CharProps&)> set;
    std::function<bool(const RunStyle&)> want;
  };
  const Case cases[] = {
      {"default", [](attrs::CharProps&) {},
       [](const RunStyle& s) {
         return !s.spaced && !s.font_missing && s.size == 12 && s.underline_weight == 12.0 / 14 &&
                s.underline_offset == 0.12 * 12 && s.strike_offset == -0.3 * 12 && s.underline_color == "[Black]" &&
                s.emphasis_char == "\uFE45" && !s.condition && !s.xml_tag && !s.ruby;
       }},
      {"manual kerning", [](attrs::CharProps& p) { p.kerning = K::manual(0); }, [](const RunStyle& s) { return s.spaced; }},
      {"optical kerning", [](attrs::CharProps& p) { p.kerning = {K::Kind::optical, 0}; },
       [](const RunStyle& s) { return !s.spaced; }},
      {"tracking", [](attrs::CharProps& p) { p.tracking = 5; }, [](const RunStyle& s) { return s.spaced; }},
      {"tiny tracking", [](attrs::CharProps& p) { p.tracking = 1e-12; }, [](const RunStyle& s) { return !s.spaced; }},
      {"missing family", [](attrs::CharProps& p) { p.font_family = "Minion Pro"; },
       [](const RunStyle& s) { return s.font_missing; }},
      {"missing style", [](attrs::CharProps& p) { p.font_style = "Black"; }, [](const RunStyle& s) { return s.font_missing; }},
      {"underline colour and tint", [](attrs::CharProps& p) { p.underline_color = "Blue"; p.underline_tint = 0.5f; p.fill_tint = 0.25f; },
       [](const RunStyle& s) { return s.underline_color == "Blue" && s.underline_tint == 0.5f; }},
      {"underline takes the fill tint", [](attrs::CharProps& p) { p.underline_tint = 0.5f; p.fill_tint = 0.25f; },
       [](const RunStyle& s) { return s.underline_tint == 0.25f; }},
      {"strike offset given", [](attrs::CharProps& p) { p.strikethrough_offset = 4; }, [](const RunStyle& s) { return s.strike_offset == -4; }},
      {"conditions, tag, ruby, change", [](attrs::CharProps& p) { p.conditions = {"A", "B"}; p.xml_tag = "em"; p.ruby = "かん"; p.change = attrs::ChangeMark::inserted; },
       [](const RunStyle& s) { return s.condition == "A" && s.xml_tag == "em" && s.ruby == "かん" && s.inserted; }},
      {"skew", [](attrs::CharProps& p) { p.skew = 12; }, [](const RunStyle& s) { return s.skew == 12; }},
      // Values from files are clamped, so they cannot make equal looks unequal or draw at infinity.
      {"size NaN", [](attrs::CharProps& p) { p.size = std::nan(""); }, [](const RunStyle& s) { return s.size == 12; }},
      {"skew 90", [](attrs::CharProps& p) { p.skew = 90; }, [](const RunStyle& s) { return s.skew == 85; }},
      {"tint NaN", [](attrs::CharProps& p) { p.fill_tint = std::nanf(""); }, [](const RunStyle& s) { return s.fill_tint == 1; }},
      // Counts from files are kept to what a note can use: 1 to 8 rows, 1 to 100 characters at a
      // break, a size of 1 to 100 %; a reading is cut after 1,000 characters.
      {"warichu lines", [](attrs::CharProps& p) { p.warichu_lines = 4000000000u; },
       [](const RunStyle& s) { return s.warichu_lines == 8; }},
      {"warichu counts", [](attrs::CharProps& p) { p.warichu_lines = 0; p.warichu_chars_before_break = 0; p.warichu_chars_after_break = 1000; p.warichu_size = 400; },
       [](const RunStyle& s) { return s.warichu_lines == 1 && s.warichu_before == 1 && s.warichu_after == 100 && s.warichu_size == 100; }},
      {"long ruby", [](attrs::CharProps& p) { for (int i = 0; i < 1500; ++i) p.ruby += "か"; },
       [](const RunStyle& s) { return s.ruby && s.ruby->size() == 3000; }},
  };
  for (const Case& c : cases) {
    attrs::CharProps p;
    c.set(p);
    EXPECT_TRUE(c.want(run_style(p, fonts))) << c.name;
  }
  // A NaN size interns like the default size.
  StyleTable table;
  attrs::CharProps nan_size;
  nan_size.size = std::nan("");
  EXPECT_EQ(table.intern(attrs::CharProps{}, fonts), table.intern(nan_size, fonts));
}

TEST(RunStyles, EqualStylesShareOneIndex) {
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  StyleTable table;
  attrs::CharProps red;
  red.fill = "Red";
  attrs::CharProps red_again = red;
  red_again.language = "German: 2006 Reform";  // not part of the look
  attrs::CharProps blue;
  blue.fill = "Blue";
  EXPECT_EQ(table.intern(red, fonts), 0u);
  EXPECT_EQ(table.intern(blue, fonts), 1u);
  EXPECT_EQ(table.intern(red_again, fonts), 0u);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].fill, "Blue");
}

// Asked for in a row, as the runs of one paragraph and paragraphs of one style are, a style is found
// again by its whole value, also when it hashes like the one asked for before; every index is traced.
TEST(RunStyles, AStyleAskedForAgainIsFoundByItsWholeValue) {
  RunStyle red;
  red.fill = "Red";
  RunStyle red_stroke_tint = red;  // hashed alike: the stroke tint is not hashed
  red_stroke_tint.stroke_tint = 0.5F;
  RunStyle red_ruby = red;
  red_ruby.ruby = "ruby";
  RunStyle blue;
  blue.fill = "Blue";
  const struct {
    const RunStyle& style;
    std::uint32_t index;
  } steps[] = {{red, 0},  {red, 0},      {red_stroke_tint, 1}, {red_stroke_tint, 1}, {red, 0},
               {blue, 2}, {red_ruby, 3}, {red_ruby, 3},        {blue, 2},            {red_stroke_tint, 1}};
  StyleTable table;
  std::vector<std::uint32_t> trace;
  table.trace_into(&trace);
  std::vector<std::uint32_t> want;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // The copy and the moved value take the same way.
    const std::uint32_t got = i % 2 == 0 ? table.intern(steps[i].style) : table.intern(RunStyle(steps[i].style));
    EXPECT_EQ(got, steps[i].index) << "step " << i;
    want.push_back(steps[i].index);
  }
  table.trace_into(nullptr);
  EXPECT_EQ(trace, want);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1], red_stroke_tint);
  EXPECT_EQ(table[3], red_ruby);
}

}  // namespace
}  // namespace qv::shape
