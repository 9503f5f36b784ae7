/*
 * Checks how tabs, drop caps, tab leaders and list labels are laid out, at two levels. The lower
 * level passes hand-made glyphs to tab_advance and split_drop_cap, so the expected numbers can be
 * worked out on paper. The upper level builds a one-frame document, applies attributes to its
 * paragraphs, composes it with the plain test fonts and inspects the placed glyphs. There, a glyph
 * with len 0 stands for no source text, which is how leaders and labels are told apart from the
 * story's own characters. The last test feeds extreme and non-finite attributes through the same
 * path and asks only for finite results.
 */
#include "compose/detail/tabs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using detail::DropCapSettings;
using detail::split_drop_cap;
using detail::tab_advance;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each glyph covers one byte of text at pos. The leading of 14 and cap height of 9 are the body
// values that the drop cap expectations are worked out from.
shape::Glyph glyph(char32_t ch, double advance, std::size_t pos = 0) {
  shape::Glyph g;
  g.ch = ch;
  g.advance = advance;
  g.text_pos = pos;
  g.text_len = 1;
  g.own_run().leading = 14;
  g.own_run().cap_height = 9;
  g.own_run().x_scale = 0.012;
  return g;
}

TEST(TabAdvance, StopsInListOrderDefaultsAndAlignment) {
  using attrs::TabAlign;
  using attrs::TabStop;
  // The text after the tab ends at the next tab, so 'c' doesn't count: 25 + 5 + 20 = 50, with 25
  // of it before the ".".
  const std::vector<shape::Glyph> fifty = {glyph('a', 25), glyph('.', 5), glyph('b', 20), glyph('\t', 0), glyph('c', 9)};
  const std::vector<shape::Glyph> wide = {glyph('a', 250)};
  // The glyph lists are held by pointer, so the vectors they point to must outlive the table.
  struct Case {
    const char* name;
    std::vector<TabStop> stops;
    const std::vector<shape::Glyph>* following;
    double indent_x, pen_x;
    double want;
    int stop;  // index of the stop used, -1 for none
  };
  const std::vector<shape::Glyph> none;
  // A right stop at 200 with the pen at 20 leaves 180, less the 50 of following text: 130. A char
  // stop subtracts only the 25 before its character, and acts like a right stop when the character
  // is absent. Text too wide gives 0 yet still reports the stop. In the huge case the advance
  // itself is limited, not the stop's position, as the pen at 10 isn't subtracted from 2.835e6.
  const Case cases[] = {
      {"within 0.01 of a stop", {{72, TabAlign::left, {}, {}}, {144, TabAlign::left, {}, {}}}, &none, 0, 71.995,
       144 - 71.995, 1},
      {"default at 36", {}, &none, 0, 35, 1, -1},
      {"default at 72", {}, &none, 0, 36, 36, -1},
      {"right stop", {{200, TabAlign::right, {}, {}}}, &fifty, 0, 20, 130, 0},
      {"right stop, text too wide", {{200, TabAlign::right, {}, {}}}, &wide, 0, 20, 0, 0},
      {"center stop", {{200, TabAlign::center, {}, {}}}, &fifty, 0, 20, 180 - 25, 0},
      {"char stop on \".\" when alignOn is empty", {{200, TabAlign::char_, {}, {}}}, &fifty, 0, 20, 155, 0},
      {"char stop without its character", {{200, TabAlign::char_, {}, ","}}, &fifty, 0, 20, 130, 0},
      {"stops read in list order", {{144, TabAlign::left, {}, {}}, {72, TabAlign::left, {}, {}}}, &none, 0, 10, 134, 0},
      {"an indent before the stop", {{144, TabAlign::left, {}, {}}}, &none, 50, 10, 40, -1},
      {"a stop that is not a number", {{kNaN, TabAlign::left, {}, {}}, {kInf, TabAlign::left, {}, {}}}, &none, 0, 10,
       26, -1},
      {"a pen that is not a number", {}, &none, 0, kNaN, 0, -1},
      {"a huge stop", {{1e300, TabAlign::left, {}, {}}}, &none, 0, 10, 2.835e6, 0},
  };
  for (const Case& c : cases) {
    const detail::TabAdvance got = tab_advance(c.stops, *c.following, c.indent_x, c.pen_x);
    EXPECT_NEAR(got.advance, c.want, 1e-9) << c.name;
    // Compares addresses, so the result must point into the caller's own list of stops, not at a
    // copy.
    EXPECT_EQ(got.stop, c.stop < 0 ? nullptr : &c.stops[static_cast<std::size_t>(c.stop)]) << c.name;
  }
}

TEST(DropCapSplit, ScalesItsLettersOverItsLines) {
  const fonts::FontDb& db = test::plain_fonts();
  std::vector<shape::Glyph> glyphs = {glyph('D', 8, 0), glyph('r', 6, 1), glyph(' ', 3, 2), glyph('o', 6, 3)};
  glyphs[0].own_run().cap_height = glyphs[1].own_run().cap_height = 7;
  DropCapSettings s;
  s.lines = 3;
  const std::optional<detail::DropCap> d = split_drop_cap(db, glyphs, 2, s);
  ASSERT_TRUE(d);
  // Three lines lie two leadings apart from first baseline to last: 2 * 14 = 28.
  EXPECT_DOUBLE_EQ(d->depth, 28);
  // The enlarged capitals reach from the last line's baseline to the top of the first line's
  // capitals: 9 + 28 = 37 over their own height of 7, about 5.29 times.
  const double scale = (9.0 + 28) / 7;
  EXPECT_DOUBLE_EQ(d->glyphs[0].advance, 8 * scale);
  // Only the letters count, 8 + 6 = 14; the space moves along but adds nothing to the width.
  EXPECT_DOUBLE_EQ(d->width, 14 * scale);
  EXPECT_EQ(d->end, 3u) << "the space after the letters goes with them";
  EXPECT_EQ(d->letters, 2u);
  EXPECT_EQ(d->glyphs.size(), 3u);
  // A successful split takes its glyphs out of the input vector, leaving the body text.
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].ch, U'o');

  std::vector<shape::Glyph> one = {glyph('D', 8, 0), glyph('o', 6, 1)};
  one[0].own_run().cap_height = 5;  // smaller than the body's: a one-line drop cap stays as it is
  s.lines = 1;
  EXPECT_DOUBLE_EQ(split_drop_cap(db, one, 1, s)->glyphs[0].advance, 8);

  // The glyph starts at byte 5, which is not before end_byte, so there is no letter to take and
  // the input must stay untouched.
  std::vector<shape::Glyph> after = {glyph('D', 8, 5)};
  EXPECT_FALSE(split_drop_cap(db, after, 5, s)) << "the first glyph at end_byte";
  EXPECT_EQ(after.size(), 1u);

  std::vector<shape::Glyph> many = {glyph('D', 8, 0), glyph('o', 6, 1)};
  // Such a tiny cap height would ask for a scale near 1e302; the scale is held to 1000 and the
  // line count to 25.
  many[0].own_run().cap_height = 1e-300;
  s.lines = 1000;
  const std::optional<detail::DropCap> capped = split_drop_cap(db, many, 1, s);
  EXPECT_EQ(capped->lines, 25u);
  EXPECT_DOUBLE_EQ(capped->glyphs[0].advance, 8 * 1000.0);
}

// ---- In composed text ----

template <class Edit>
Document one_frame_doc(std::string_view text, Edit edit) {
  Document doc;
  doc.spreads.push_back(share(test::spread_of(1, {test::frame_item(10, 1, {0, 0, 300, 400})})));
  Story story = test::story_of(1, text, {10});
  // The edits must be made before the story is moved into the document. With several paragraphs,
  // edit runs once for each.
  for (ParaFormat& f : story.paras) edit(f.para.edit(), f.chars.edit());
  test::add_story(doc, std::move(story));
  return doc;
}

ComposedStory compose_plain(const Document& doc) {
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, test::plain_fonts());
}

TEST(ComposedTabs, LeaderCopiesStandOnItsGrid) {
  // 5 pt text: every glyph 2.5 pt wide. One point of indent and twelve letters put the tab at 31; the
  // stop at 60 carries a one-dot leader 2.5 pt wide.
  const Document doc = one_frame_doc("abcdefghijkl\tm", [](attrs::ParaAttrFields& p, attrs::CharAttrFields& c) {
    // The indent puts the tab's start off the 2.5 grid counted from the frame's edge. Counted from
    // the indent, a copy would stand at 31 instead of 32.5.
    p.left_indent = 1;
    p.tabs = std::vector<attrs::TabStop>{{60, attrs::TabAlign::left, ".", {}}};
    c.size = 5;
  });
  const ComposedStory c = compose_plain(doc);
  ASSERT_EQ(c.frames[0].lines.size(), 1u);
  std::vector<double> xs;
  for (const PlacedGlyph& g : c.frames[0].lines[0].glyphs)
    if (g.len == 0) xs.push_back(g.x);
  // From 32.5 to the stop at 60 is 27.5, room for exactly 11 copies of 2.5.
  ASSERT_EQ(xs.size(), 11u);
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], 32.5 + 2.5 * static_cast<double>(i), 1e-9);
}

TEST(ComposedDropCap, LettersStandBesideTheirLines) {
  const std::string text = "Drop caps stand beside the first lines of a paragraph that runs on for a while longer, long enough "
      "for a third line and a fourth.";
  const Document doc = one_frame_doc(text, [](attrs::ParaAttrFields& p, attrs::CharAttrFields&) {
    p.drop_cap_lines = 2;
    p.drop_cap_chars = 1;
  });
  const ComposedStory c = compose_plain(doc);
  const auto& lines = c.frames[0].lines;
  ASSERT_GE(lines.size(), 3u);
  ASSERT_TRUE(lines[0].drop_cap);
  const DropCap& box = *lines[0].drop_cap;
  EXPECT_EQ(box.end, 1u);
  EXPECT_DOUBLE_EQ(box.baseline, lines[1].baseline) << "on the second line's baseline";
  const PlacedGlyph& d = lines[0].glyphs[0];
  EXPECT_EQ(lines[0].byte_of(d), 0u);
  EXPECT_GT(d.advance, 6) << "enlarged";
  const double width = box.rect.x1 - box.rect.x0;
  // The text of the first two lines starts after the drop cap, the third at the edge again.
  EXPECT_NEAR(lines[0].glyphs[1].x, width, 1e-9);
  EXPECT_NEAR(lines[1].glyphs[0].x, width, 1e-9);
  EXPECT_NEAR(lines[2].glyphs[0].x, 0, 1e-9);
  std::string shown;
  // Glyphs are joined in placed order, so this catches reordered or repeated text as well as lost
  // text.
  for (const Line& l : lines)
    for (const PlacedGlyph& g : l.glyphs)
      if (g.len > 0) shown += text.substr(l.byte_of(g), g.len);
  EXPECT_EQ(shown, text) << "no text lost";
}

TEST(ComposedDropCap, LeadersOnItsFirstLineFillTheirTab) {
  const Document doc = one_frame_doc("Dab\tc", [](attrs::ParaAttrFields& p, attrs::CharAttrFields&) {
    p.drop_cap_lines = 2;
    p.drop_cap_chars = 1;
    p.tabs = std::vector<attrs::TabStop>{{200, attrs::TabAlign::left, ".", {}}};
  });
  const ComposedStory c = compose_plain(doc);
  const Line& l = c.frames[0].lines[0];
  std::optional<PlacedGlyph> tab;
  // The tab is byte 3 of "Dab\tc"; the len test keeps out leaders, which have len 0.
  for (const PlacedGlyph& g : l.glyphs)
    if (g.len == 1 && l.byte_of(g) == 3) tab = g;
  ASSERT_TRUE(tab);
  std::size_t leaders = 0;
  for (const PlacedGlyph& g : l.glyphs) {
    if (g.len != 0) continue;
    ++leaders;
    EXPECT_GE(g.x, tab->x - 1e-9);
    EXPECT_LE(g.x + 6, tab->x + tab->advance + 0.01);
  }
  // Without a minimum count, the bounds checks above would pass with no leaders at all.
  EXPECT_GT(leaders, 10u);
}

TEST(ComposedLabel, TwoCharacterLabelAddsTwoGeneratedGlyphs) {
  const Document doc = one_frame_doc("Item", [](attrs::ParaAttrFields& p, attrs::CharAttrFields&) {
    p.list_type = attrs::ListType::bullets;
    // Three bytes of UTF-8 but one character, so with the separator the label is two glyphs, not
    // four.
    p.bullet_char = "\xE2\x80\xA2";
    p.list_separator = "x";
  });
  const ComposedStory c = compose_plain(doc);
  std::size_t generated = 0;
  for (const PlacedGlyph& g : c.frames[0].lines[0].glyphs) {
    if (g.len == 0) {
      ++generated;
      // Generated glyphs have no text of their own but still map to a byte, here the start of the
      // paragraph.
      EXPECT_EQ(c.frames[0].lines[0].byte_of(g), 0u);
    }
  }
  EXPECT_EQ(generated, 2u);
}

TEST(ComposedHostile, RandomDropCapsTabsAndLabelsStayFinite) {
  // The fixed seed makes a failing round repeatable. Adding, removing or reordering draws changes
  // the input of every later round.
  std::mt19937 rng(129);
  const double values[] = {0, 1, -1, 36, 1e9, -1e9, 1e300, kNaN, kInf, -kInf, 0.004, 72.5};
  const auto pick = [&] { return values[rng() % std::size(values)]; };
  for (int i = 0; i < 1000; ++i) {
    const Document doc = one_frame_doc("Ab\tcd\t1.5 ef gh\tij klm nop\nq\tr", [&](attrs::ParaAttrFields& p, attrs::CharAttrFields&) {
      // Goes up to 39, past the limit of 25 lines; the letter count can be 0.
      p.drop_cap_lines = static_cast<std::uint32_t>(rng() % 40);
      p.drop_cap_chars = static_cast<std::uint32_t>(rng() % 5);
      p.drop_cap_align_left = rng() % 2;
      std::vector<attrs::TabStop> stops;
      for (std::uint32_t k = rng() % 4; k > 0; --k)
        stops.push_back({pick(), static_cast<attrs::TabAlign>(rng() % 4), rng() % 2 ? "." : "", rng() % 2 ? "" : "5"});
      p.tabs = stops;
      p.list_type = static_cast<attrs::ListType>(rng() % 3);
      p.left_indent = pick();
      p.first_line_indent = pick();
      p.word_space_desired = pick();
      p.letter_space_desired = pick();
      p.glyph_scale_desired = pick();
      p.align = rng() % 2 ? attrs::Align::fullyJustified : attrs::Align::left;
    });
    const ComposedStory c = compose_plain(doc);
    for (const FrameText& f : c.frames)
      for (const Line& l : f.lines)
        for (const PlacedGlyph& g : l.glyphs)
          ASSERT_TRUE(std::isfinite(g.x) && std::isfinite(g.advance)) << "seed 129, round " << i;
  }
}

}  // namespace
}  // namespace qv::compose
