// The texts markers show (cross-references, text variables) set into lines as the same text typed
// is set, while the caret and hits still take each marker as one character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/highlight.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;

const std::string kXref = "\uE00C";
const std::string kVariable = "\uE100";  // text variable 0

// A paragraph of one story in a frame `width` wide; `text` holds markers: each U+E00C a
// cross-reference whose format shows the next of `shown` as it stands, each U+E100 text variable 0,
// which shows `variable`.
struct Setting {
  std::string text;
  std::vector<std::string> shown;
  std::string variable;
  double width = 200;
  attrs::Align align = attrs::Align::left;
  bool rtl = false;
};

ComposedStory set(const Setting& s) {
  Document doc;
  doc.settings.glyph_fallback = true;
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {50, 50, 50 + s.width, 750}),
                                            frame_item(20, 2, {400, 50, 550, 150})})));
  Story target = test::story_of(2, "target", {20});
  const std::uint64_t anchor = target.insert_anchor(0, "here");
  add_story(doc, std::move(target));
  if (!s.variable.empty()) doc.text_variables = {TextVariable{"long", VarKind::Custom{s.variable}, "", ""}};
  ParaFormat format;
  format.para.edit().align = s.align;
  // The words of a shown text are not hyphenated: the typed text they are compared with is not either.
  format.para.edit().hyphenate = false;
  if (s.rtl) format.para.edit().direction = attrs::TextDirection::rightToLeft;
  std::string plain;  // the text with its cross-reference markers taken out
  std::vector<std::size_t> at;
  for (std::size_t p = 0; p < s.text.size();) {
    if (s.text.compare(p, kXref.size(), kXref) == 0) {
      at.push_back(plain.size());
      p += kXref.size();
    } else {
      plain += s.text[p++];
    }
  }
  Story story = Story::with_text(StoryId{1}, plain, format);
  story.frames = {ItemId{10}};
  for (std::size_t k = at.size(); k-- > 0;) {
    const std::string name = "shown " + std::to_string(k);
    doc.xref_formats.push_back({name, s.shown.at(k)});
    story.insert_xref(at[k], CrossRef{anchor, name});
  }
  add_story(doc, std::move(story));
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, fonts::FontDb::global());
}

Setting refers(std::string text, std::vector<std::string> shown) {
  Setting s;
  s.text = std::move(text);
  s.shown = std::move(shown);
  return s;
}
Setting shows_variable(std::string text, std::string value) {
  Setting s;
  s.text = std::move(text);
  s.variable = std::move(value);
  return s;
}
Setting justified(Setting s) {
  s.align = attrs::Align::leftJustified;
  return s;
}
Setting right_to_left(Setting s) {
  s.rtl = true;
  s.align = attrs::Align::right;
  return s;
}

// The same paragraph with every marker's text typed in its place.
Setting typed(const Setting& s) {
  Setting t = s;
  t.text.clear();
  std::size_t k = 0;
  for (std::size_t p = 0; p < s.text.size();) {
    if (s.text.compare(p, kXref.size(), kXref) == 0) {
      t.text += s.shown.at(k++);
      p += kXref.size();
    } else if (s.text.compare(p, kVariable.size(), kVariable) == 0) {
      t.text += s.variable;
      p += kVariable.size();
    } else {
      t.text += s.text[p++];
    }
  }
  t.shown.clear();
  t.variable.clear();
  return t;
}

const std::string kLong =
    "the whole long paragraph that the reference shows, with words enough to fill several lines of the "
    "narrow frame it is set in";
const std::string kAfter = " and then the words that follow it, which run on as ever.";

TEST(ShownTextBreaks, BreakAsTheSameTextTyped) {
  struct Case {
    const char* name;
    Setting setting;
  };
  const Case cases[] = {
      {"reference longer than a line", refers("See " + kXref + kAfter, {kLong})},
      {"reference at a line's end", refers("Some words to fill the line: " + kXref + kAfter, {"on page twelve of the book"})},
      {"two references in one paragraph",
       refers("First " + kXref + " and second " + kXref + kAfter, {kLong, "a second text shown for its marker"})},
      {"reference without a break, cut where it meets the edge",
       refers("See " + kXref + kAfter, {"https://example.org/a/path/without/any/break/in/it/longer/than/a/line"})},
      {"justified lines", justified(refers("See " + kXref + kAfter, {kLong}))},
      {"right-to-left paragraph", right_to_left(refers("See " + kXref + kAfter, {kLong}))},
      {"text variable with a long value", shows_variable("See " + kVariable + kAfter, kLong)},
  };
  for (const Case& c : cases) {
    const ComposedStory marked = set(c.setting);
    const ComposedStory plain = set(typed(c.setting));
    ASSERT_EQ(marked.frames.size(), 1u) << c.name;
    ASSERT_EQ(plain.frames.size(), 1u) << c.name;
    const LineList& got = marked.frames[0].lines;
    const LineList& want = plain.frames[0].lines;
    ASSERT_GE(want.size(), 3u) << c.name;
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Line& g = got[i];
      const Line& w = want[i];
      ASSERT_EQ(g.glyphs.size(), w.glyphs.size()) << c.name << ", line " << i;
      for (std::size_t k = 0; k < g.glyphs.size(); ++k) {
        EXPECT_EQ(g.glyphs[k].gid, w.glyphs[k].gid) << c.name << ", line " << i << ", glyph " << k;
        EXPECT_NEAR(g.glyphs[k].x, w.glyphs[k].x, 1e-6) << c.name << ", line " << i << ", glyph " << k;
      }
      EXPECT_NEAR(g.end_x, w.end_x, 1e-6) << c.name << ", line " << i;
      EXPECT_NEAR(g.word_space, w.word_space, 1e-9) << c.name << ", line " << i;
      EXPECT_EQ(g.baseline, w.baseline) << c.name << ", line " << i;
      // Within the measure (but for the space a left-to-right line may end with).
      for (std::size_t k = 0; k < g.glyphs.size(); ++k) {
        const PlacedGlyph& p = g.glyphs[k];
        EXPECT_GE(p.x, g.left - 0.01) << c.name << ", line " << i;
        if (!c.setting.rtl && k + 1 < g.glyphs.size()) {
          EXPECT_LE(p.x + p.advance, g.right + 0.01) << c.name << ", line " << i;
        }
      }
    }
  }
}

// The reference of the first case above, over three lines: the caret before it stands where its text
// begins, the caret after it where its text ends, a hit on any of its glyphs gives one of its two
// edges (a character hit its start), and a selection of it shows on every line its text takes.
TEST(ShownTextBreaks, ReferenceStaysOneCharacter) {
  const ComposedStory s = set(refers("See " + kXref + kAfter, {kLong}));
  ASSERT_EQ(s.frames.size(), 1u);
  const FrameText& frame = s.frames[0];
  constexpr std::uint64_t m = 4, after = m + 3;
  std::vector<const Line*> holding;
  for (const Line& line : frame.lines)
    for (const PlacedGlyph& g : line.glyphs)
      if (line.byte_of(g) == m) {
        holding.push_back(&line);
        break;
      }
  ASSERT_GE(holding.size(), 3u);
  const auto first_of = [&](const Line& line, std::uint64_t byte) -> std::optional<PlacedGlyph> {
    for (const PlacedGlyph& g : line.glyphs)
      if (line.byte_of(g) == byte) return g;
    return std::nullopt;
  };
  const std::optional<CaretPos> before = caret(s, m);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->y, holding.front()->baseline);
  EXPECT_EQ(before->x, first_of(*holding.front(), m)->x);
  const std::optional<CaretPos> past = caret(s, after);
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(past->y, holding.back()->baseline);
  const std::optional<PlacedGlyph> next = first_of(*holding.back(), after);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(past->x, next->x);
  for (const Line* line : holding) {
    for (const PlacedGlyph& g : line->glyphs) {
      if (line->byte_of(g) != m) continue;
      const Point at{g.x + g.advance / 2, line->baseline - 1};
      const std::optional<std::uint64_t> h = hit(s, 0, at);
      ASSERT_TRUE(h.has_value());
      EXPECT_TRUE(*h == m || *h == after) << *h << " at " << at.x << ", " << at.y;
      EXPECT_EQ(hit_char(s, 0, at), std::optional<std::uint64_t>(m)) << at.x << ", " << at.y;
    }
    EXPECT_FALSE(highlight_quads(*line, std::max(line->start, m), std::min(line->end, after), line != holding.back()).empty());
  }
  std::size_t lines_shown = 0;
  for (const Line& line : frame.lines) lines_shown += line.start < after && line.end > m;
  EXPECT_EQ(lines_shown, holding.size());
}

}  // namespace
}  // namespace qv::compose
