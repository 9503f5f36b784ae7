#include "render/glyph_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compose/vertical_glyph.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/bundled_face.hpp"

namespace qv::text {
namespace {

using compose::ComposedRef;
using compose::ComposedStory;
using compose::Line;
using compose::PlacedGlyph;
using compose::RunStyle;

using fonts::testing::sans;

// A 10 pt glyph of `c` at pen position x, in run style `style`.
PlacedGlyph glyph(char32_t c, double x, std::uint32_t style = 0) {
  PlacedGlyph g;
  g.face = sans();
  g.gid = sans()->glyph_for(c);
  g.sx = g.sy = 10.0 / sans()->units_per_em();
  g.x = x;
  g.advance = sans()->advance(g.gid) * g.sx;
  g.style = style;
  return g;
}

// Glyphs of `text` set one after another from x = 0.
std::vector<PlacedGlyph> set_text(std::u32string_view text, std::uint32_t style = 0, double x = 0) {
  std::vector<PlacedGlyph> out;
  for (char32_t c : text) {
    out.push_back(glyph(c, x, style));
    x += out.back().advance;
  }
  return out;
}

RunStyle underlined(std::string color = "Black", float tint = 1) {
  RunStyle s;
  s.fill = "Black";
  s.stroke = "[None]";
  s.underline = true;
  s.underline_color = std::move(color);
  s.underline_tint = tint;
  s.underline_offset = 1.2;
  s.underline_weight = 0.5;
  return s;
}

Line line_of(std::vector<PlacedGlyph> glyphs, double baseline = 20) {
  Line l;
  l.glyphs = std::move(glyphs);
  l.baseline = baseline;
  return l;
}

ComposedRef story_of(std::vector<RunStyle> styles, std::vector<std::vector<Line>> frames) {
  ComposedStory s;
  s.run_styles = std::move(styles);
  std::uint64_t id = 100;
  for (auto& lines : frames) {
    compose::FrameText f;
    f.frame = ItemId{id++};
    f.lines = std::move(lines);
    s.frames.push_back(std::move(f));
  }
  return std::make_shared<const ComposedStory>(std::move(s));
}

LineGlyphs build(const std::vector<RunStyle>& styles, const Line& line, bool vertical = false) {
  ComposedStory s;
  s.run_styles = styles;
  return build_line(fonts::FontDb::global(), s, line, vertical);
}

TEST(GlyphCache, HitsTheSameCompositionAndMissesARecomposedOne) {
  ASSERT_NE(sans(), nullptr);
  const ComposedRef story = story_of({RunStyle{}}, {{line_of(set_text(U"Hello"))}, {line_of(set_text(U"World"))}});
  GlyphCache cache;
  const auto first = cache.get(story, story->frames[0]);
  ASSERT_EQ(first->pieces.size(), 1u);
  EXPECT_EQ(first->pieces[0]->glyph_count, 5u);
  EXPECT_GT(first->cost, 0u);
  EXPECT_EQ(cache.get(story, story->frames[0]), first);  // a hit: the same shared value
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.get(story, story->frames[1]), first);  // another frame of the same story
  EXPECT_EQ(cache.size(), 2u);

  // The same contents as a new composition miss; the old entries stay. The frame's line draws as it
  // did, and its outlines are the ones kept.
  const ComposedRef again = std::make_shared<const ComposedStory>(*story);
  const std::uint64_t reused = cache.lines_reused();
  const auto rebuilt = cache.get(again, again->frames[0]);
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(rebuilt->pieces[0], first->pieces[0]);
  EXPECT_EQ(cache.lines_reused(), reused + 1);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_TRUE(cache.contains(story.get(), story->frames[0].frame));
  EXPECT_EQ(cache.total_cost(), 2 * first->cost + cache.get(story, story->frames[1])->cost);
}

// An entry keeps no composition alive: once the composition it was built from goes, its memory goes
// with it, and the entry goes at the first lookup of a later generation that misses.
TEST(GlyphCache, EntriesKeepNoCompositionAlive) {
  ASSERT_NE(sans(), nullptr);
  GlyphCache cache;
  ComposedRef story = story_of({RunStyle{}}, {{line_of(set_text(U"Hello"))}, {line_of(set_text(U"World"))}});
  const std::weak_ptr<const ComposedStory> watched = story;
  const ItemId frame = story->frames[0].frame;
  const auto glyphs = cache.get(story, story->frames[0]);
  cache.get(story, story->frames[1]);
  EXPECT_EQ(story.use_count(), 1);
  const ComposedStory* address = story.get();
  story.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(glyphs->pieces[0]->glyph_count, 5u);  // what was handed out stays valid
  cache.advance_generation();
  const ComposedRef other = story_of({RunStyle{}}, {{line_of(set_text(U"Hi"))}});
  const auto built = cache.get(other, other->frames[0]);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache.contains(address, frame));
  EXPECT_EQ(cache.total_cost(), built->cost);
}

TEST(GlyphCache, UnderlineBars) {
  ASSERT_NE(sans(), nullptr);
  // Style 0 and 1 underline in the same colour at different tints; style 2 in another colour.
  const std::vector<RunStyle> styles = {underlined(), underlined("Black", 0.5f), underlined("Red")};
  struct Case {
    const char* name;
    std::vector<PlacedGlyph> glyphs;
    std::size_t bars;
  };
  std::vector<PlacedGlyph> with_spaces = set_text(U"ab cd");
  std::vector<PlacedGlyph> two_tints = set_text(U"ab", 0);
  for (PlacedGlyph& g : set_text(U"cd", 1, two_tints.back().x + two_tints.back().advance)) two_tints.push_back(g);
  std::vector<PlacedGlyph> two_colours = set_text(U"ab", 0);
  for (PlacedGlyph& g : set_text(U"cd", 2, two_colours.back().x + two_colours.back().advance)) two_colours.push_back(g);
  std::vector<PlacedGlyph> small_gap = set_text(U"ab");
  small_gap[1].x += 0.49;
  std::vector<PlacedGlyph> gap = set_text(U"ab");
  gap[1].x += 0.5;
  std::vector<PlacedGlyph> hidden_space = set_text(U"a b");
  hidden_space[1].visible = false;  // a glyph that is not visible adds no bar either
  const Case cases[] = {
      {"words and underlined spaces", with_spaces, 1},
      {"same colour, other tint", two_tints, 2},
      {"other colour", two_colours, 2},
      {"a gap below half a point", small_gap, 1},
      {"a gap of half a point", gap, 2},
      {"an invisible glyph between", hidden_space, 2},
  };
  for (const Case& c : cases) {
    const LineGlyphs lg = build(styles, line_of(c.glyphs));
    EXPECT_EQ(lg.underlines.size(), c.bars) << c.name;
    if (c.bars == 1) {
      const Bar& bar = lg.underlines[0];
      EXPECT_EQ(bar.rect.x0, c.glyphs.front().x) << c.name;
      EXPECT_EQ(bar.rect.x1, c.glyphs.back().x + c.glyphs.back().advance) << c.name;
      EXPECT_EQ(bar.rect.y0, 20 + 1.2 - 0.25) << c.name;
      EXPECT_EQ(bar.rect.y1, 20 + 1.2 + 0.25) << c.name;
    }
  }
}

TEST(GlyphCache, StrikesAndWarichuBars) {
  ASSERT_NE(sans(), nullptr);
  RunStyle strike;
  strike.stroke = "[None]";
  strike.strike = true;
  strike.strike_color = "Black";
  strike.strike_offset = -3;
  strike.strike_weight = 1;
  RunStyle note = underlined();
  note.warichu = true;
  RunStyle plain_underline = underlined();
  std::vector<PlacedGlyph> glyphs = set_text(U"a", 0);
  PlacedGlyph lifted = glyph(U'b', 10, 1);
  lifted.y = -4;  // a warichu row above the baseline: its bar follows it
  glyphs.push_back(lifted);
  PlacedGlyph superscript = glyph(U'c', 20, 2);
  superscript.y = -4;  // an ordinary raised glyph: its bar stays on the baseline
  glyphs.push_back(superscript);
  const LineGlyphs lg = build({strike, note, plain_underline}, line_of(glyphs));
  ASSERT_EQ(lg.strikes.size(), 1u);
  EXPECT_EQ(lg.strikes[0].rect.y0, 20 - 3 - 0.5);
  ASSERT_EQ(lg.underlines.size(), 2u);
  EXPECT_EQ(lg.underlines[0].rect.y0, 20 - 4 + 1.2 - 0.25);
  EXPECT_EQ(lg.underlines[1].rect.y0, 20 + 1.2 - 0.25);
  // The superscript's outline is raised with it.
  const LineGlyphs alone = build({plain_underline}, line_of({glyph(U'c', 20, 0)}));
  const Rect raised = lg.paths[2].second.bounding_box();
  const Rect level = alone.paths[0].second.bounding_box();
  EXPECT_NEAR(raised.y0, level.y0 - 4, 1e-9);
}

TEST(GlyphCache, PathsPerStyleInOrderOfFirstUse) {
  ASSERT_NE(sans(), nullptr);
  std::vector<PlacedGlyph> glyphs = set_text(U"ab", 3);
  for (PlacedGlyph& g : set_text(U"cd", 1, 20)) glyphs.push_back(g);
  glyphs.push_back(glyph(U'e', 40, 3));
  glyphs.push_back(glyph(U' ', 50, 1));  // a space has no outline: no path element, not counted
  PlacedGlyph no_face = glyph(U'f', 60, 0);
  no_face.face = nullptr;
  glyphs.push_back(no_face);
  PlacedGlyph bad_style = glyph(U'g', 70, 9);  // past the story's run styles: nothing is drawn
  glyphs.push_back(bad_style);
  const LineGlyphs lg = build(std::vector<RunStyle>(4), line_of(glyphs));
  ASSERT_EQ(lg.paths.size(), 2u);
  EXPECT_EQ(lg.paths[0].first, 3u);
  EXPECT_EQ(lg.paths[1].first, 1u);
  EXPECT_EQ(lg.glyph_count, 5u);
  // The outlines sit where their glyphs are: 'e' at x = 40 lies in style 3's path.
  EXPECT_GT(lg.paths[0].second.bounding_box().x1, 40);
  EXPECT_LT(lg.paths[1].second.bounding_box().x1, 40);
}

TEST(GlyphCache, InvisibleGlyphsOnlyGiveNothing) {
  ASSERT_NE(sans(), nullptr);
  std::vector<PlacedGlyph> glyphs = set_text(U"\tab");
  for (PlacedGlyph& g : glyphs) g.visible = false;
  const LineGlyphs lg = build({underlined()}, line_of(glyphs));
  EXPECT_TRUE(lg.paths.empty());
  EXPECT_TRUE(lg.underlines.empty());
  EXPECT_FALSE(lg.bounds.has_value());
  EXPECT_EQ(lg.glyph_count, 0u);
}

// The points of the two paths, element by element, as many as each element's kind uses.
std::vector<std::pair<Point, Point>> point_pairs(const BezPath& a, const BezPath& b) {
  std::vector<std::pair<Point, Point>> out;
  EXPECT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    EXPECT_EQ(a.elements[i].kind, b.elements[i].kind) << i;
    const PathElKind kind = a.elements[i].kind;
    const int used = kind == PathElKind::CubicTo ? 3 : kind == PathElKind::QuadTo ? 2 : kind == PathElKind::ClosePath ? 0 : 1;
    for (int k = 0; k < used; ++k) out.emplace_back(a.elements[i].p[k], b.elements[i].p[k]);
  }
  return out;
}

TEST(GlyphCache, SkewLeansTheTopsRight) {
  ASSERT_NE(sans(), nullptr);
  RunStyle upright, oblique;
  oblique.skew = 12;
  const Line l = line_of({glyph(U'd', 0)});
  const LineGlyphs straight = build({upright}, l);
  const LineGlyphs leaned = build({oblique}, l);
  // Every point moves right by tan 12° per point of height above the baseline (y = 20), and left
  // below it; none moves up or down.
  const double k = std::tan(12 * std::numbers::pi / 180);
  bool above = false;
  for (const auto& [s, o] : point_pairs(straight.paths[0].second, leaned.paths[0].second)) {
    EXPECT_NEAR(o.x, s.x + k * (20 - s.y), 1e-9);
    EXPECT_EQ(o.y, s.y);
    above = above || s.y < 19;
  }
  EXPECT_TRUE(above);
}

TEST(GlyphCache, StrokeWeightGrowsTheBoundsUnlessTheStrokeIsNone) {
  ASSERT_NE(sans(), nullptr);
  RunStyle none, stroked;
  none.stroke = "[None]";
  none.stroke_weight = 3;
  stroked.stroke = "Black";
  stroked.stroke_weight = 3;
  const Line l = line_of({glyph(U'o', 0)});
  const LineGlyphs plain = build({none}, l);
  const LineGlyphs grown = build({stroked}, l);
  const Rect ink = plain.paths[0].second.bounding_box();
  ASSERT_TRUE(plain.bounds && grown.bounds);
  EXPECT_EQ(*plain.bounds, ink);
  EXPECT_EQ(*grown.bounds, (Rect{ink.x0 - 3, ink.y0 - 3, ink.x1 + 3, ink.y1 + 3}));
  // Bars join the bounds.
  RunStyle bar = underlined();
  bar.underline_offset = 30;
  const LineGlyphs with_bar = build({bar}, l);
  ASSERT_TRUE(with_bar.bounds.has_value());
  EXPECT_EQ(with_bar.bounds->y1, 20 + 30 + 0.25);
}

TEST(GlyphCache, VerticalFramesTurnSidewaysGlyphs) {
  ASSERT_NE(sans(), nullptr);
  PlacedGlyph turned = glyph(U'A', 5);
  turned.shaper_flag = true;
  const Line l = line_of({turned});
  const LineGlyphs flat = build({RunStyle{}}, l, false);
  const LineGlyphs upright = build({RunStyle{}}, l, true);
  const Affine v = *compose::vertical_xf(turned, nullptr, 20);
  for (const auto& [f, u] : point_pairs(flat.paths[0].second, upright.paths[0].second)) {
    EXPECT_NEAR(u.x, v.apply(f).x, 1e-9);
    EXPECT_NEAR(u.y, v.apply(f).y, 1e-9);
  }
  // Glyphs that are not turned stay as they are in a vertical frame.
  const Line kanji_like = line_of({glyph(U'A', 5)});
  EXPECT_EQ(build({RunStyle{}}, kanji_like, true).paths, build({RunStyle{}}, kanji_like, false).paths);
}

TEST(GlyphCache, EvictsOlderGenerationsOldestFirst) {
  ASSERT_NE(sans(), nullptr);
  // Each frame holds one 'o'; every entry costs the same.
  const ComposedRef one = story_of({RunStyle{}}, {{line_of({glyph(U'o', 0)})}});
  GlyphCache probe;
  const std::uint64_t cost = probe.get(one, one->frames[0])->cost;
  ASSERT_GT(cost, 0u);

  // Above 4 entries' cost, evict down to 2 entries' cost.
  GlyphCache cache(GlyphCache::Limits{4 * cost, 2 * cost});
  std::vector<ComposedRef> stories;
  for (int gen = 0; gen < 4; ++gen) {
    stories.push_back(std::make_shared<const ComposedStory>(*one));
    cache.get(stories.back(), stories.back()->frames[0]);
    cache.advance_generation();
  }
  // Generation 4: touch the entry of generation 1, then add a fifth entry: 5 × cost is too much.
  cache.get(stories[1], stories[1]->frames[0]);
  stories.push_back(std::make_shared<const ComposedStory>(*one));
  cache.get(stories.back(), stories.back()->frames[0]);
  // Entries of generations 0, 2 and 3 go, oldest first, until 2 × cost remain: the two used now.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.total_cost(), 2 * cost);
  EXPECT_TRUE(cache.contains(stories[1].get(), stories[1]->frames[0].frame));
  EXPECT_TRUE(cache.contains(stories[4].get(), stories[4]->frames[0].frame));

  // Entries of the current generation are never evicted, even above the limit.
  for (int i = 0; i < 6; ++i) {
    stories.push_back(std::make_shared<const ComposedStory>(*one));
    cache.get(stories.back(), stories.back()->frames[0]);
  }
  EXPECT_EQ(cache.size(), 8u);
  EXPECT_EQ(cache.total_cost(), 8 * cost);
  // A glyph set handed out stays valid after its entry is gone.
  cache.advance_generation();
  const auto kept = cache.get(stories[1], stories[1]->frames[0]);
  cache.advance_generation();
  for (int i = 0; i < 5; ++i) {
    stories.push_back(std::make_shared<const ComposedStory>(*one));
    cache.get(stories.back(), stories.back()->frames[0]);
  }
  EXPECT_FALSE(cache.contains(stories[1].get(), stories[1]->frames[0].frame));
  EXPECT_EQ(kept->pieces[0]->glyph_count, 1u);
}

// The lines kept by what they draw stay within their limit: past it the least recently used go
// first, a line taken again by a later composition counting as used.
TEST(GlyphCache, LinesKeptGoLeastRecentlyUsedFirst) {
  ASSERT_NE(sans(), nullptr);
  // One 'o' at pen position x: every such line costs the same, and each draws otherwise.
  const auto at = [](double x) { return story_of({RunStyle{}}, {{line_of({glyph(U'o', x)})}}); };
  GlyphCache probe;
  const std::uint64_t cost = probe.get(at(0), at(0)->frames[0])->cost;
  ASSERT_GT(cost, 0u);
  GlyphCache cache(GlyphCache::Limits{.lines_above = 3 * cost, .lines_to = 2 * cost});
  // Whether a new composition of the line at x takes the outlines kept.
  const auto reused = [&](double x) {
    const std::uint64_t before = cache.lines_reused();
    const ComposedRef story = at(x);
    cache.get(story, story->frames[0]);
    return cache.lines_reused() == before + 1;
  };
  for (const double x : {0.0, 1.0, 2.0}) EXPECT_FALSE(reused(x)) << x;
  EXPECT_EQ(cache.lines_kept(), 3u);
  EXPECT_EQ(cache.lines_cost(), 3 * cost);
  EXPECT_TRUE(reused(0));  // the line at 0 used last, then
  EXPECT_FALSE(reused(3));  // a fourth: those at 1 and 2 go
  EXPECT_EQ(cache.lines_kept(), 2u);
  EXPECT_EQ(cache.lines_cost(), 2 * cost);
  EXPECT_TRUE(reused(0));
  EXPECT_TRUE(reused(3));
  EXPECT_FALSE(reused(1));
}

// A kept piece holds its whole line's glyph list alive, and the limit counts it: pieces of lines far
// wider than their frame (one word of a megabyte, set on one line), each of a new composition as a
// key typed into the word makes, stay within the limit by the glyphs they hold, not only by their
// outlines (by those alone, a limit of a dozen pieces' outlines would hold a dozen whole lists).
TEST(GlyphCache, LinesKeptCountTheGlyphListsTheyHold) {
  ASSERT_NE(sans(), nullptr);
  std::u32string word(100'000, U'o');
  const std::vector<PlacedGlyph> glyphs = set_text(word);
  // The word with its first glyph moved by x: every such line's first piece draws otherwise.
  const auto typed = [&](double x) {
    std::vector<PlacedGlyph> moved = glyphs;
    moved[0].x += x;
    return story_of({RunStyle{}}, {{line_of(std::move(moved))}});
  };
  const PieceRef first[] = {{0, 0}};
  GlyphCache probe;
  const ComposedRef unchanged = typed(0);
  const std::uint64_t outlines = probe.get(unchanged, unchanged->frames[0], first)->cost;
  ASSERT_GT(outlines, 0u);
  ASSERT_LT(outlines, glyphs.size() / 4);  // the list is the larger part of what a piece holds
  const std::uint64_t limit = 12 * outlines;
  GlyphCache cache(GlyphCache::Limits{.lines_above = limit, .lines_to = 8 * outlines});
  for (int key = 1; key <= 40; ++key) {
    const ComposedRef story = typed(key);
    cache.get(story, story->frames[0], first);
    // The lists the kept pieces hold, at a quarter of a path element a glyph, within the limit (or
    // one piece, when one alone passes it).
    const std::uint64_t held = cache.lines_kept() * (glyphs.size() / 4);
    EXPECT_LE(held, std::max<std::uint64_t>(limit, glyphs.size() / 4 + outlines)) << "key " << key;
  }
}

// A page of thousands of frames (the cells of a large table) is one generation above the entry
// limit: every miss finds all entries in use, and looking again on each one, or for gone
// compositions on each one, would cost the entries times the misses. Later generations still evict
// least recently used first, and a composition that went is dropped in the next generation.
TEST(GlyphCache, APageOfThousandsOfFramesCostsItsFramesOnce) {
  ASSERT_NE(sans(), nullptr);
  const std::vector<std::vector<Line>> frames(5000, std::vector<Line>{line_of({glyph(U'o', 0)})});
  const ComposedRef page = story_of({RunStyle{}}, frames);
  GlyphCache cache(GlyphCache::Limits{.evict_above = 1'000'000'000, .evict_to = 1'000'000'000, .most_entries = 1024});
  for (const compose::FrameText& f : page->frames) cache.get(page, f);
  EXPECT_EQ(cache.size(), 5000u);  // all of them in use this generation
  EXPECT_LE(cache.looked_over(), 2u);

  // In the next generation a miss evicts the least recently used, down to half the limit.
  cache.advance_generation();
  const ComposedRef other = story_of({RunStyle{}}, {{line_of({glyph(U'o', 0)})}});
  cache.get(other, other->frames[0]);
  EXPECT_EQ(cache.size(), 512u);
  EXPECT_TRUE(cache.contains(other.get(), other->frames[0].frame));
  EXPECT_TRUE(cache.contains(page.get(), page->frames[4999].frame));
  EXPECT_FALSE(cache.contains(page.get(), page->frames[4488].frame));
  EXPECT_LE(cache.looked_over(), 2u * 5000u + 10u);
}

}  // namespace
}  // namespace qv::text
