// The selection highlight on hand-made lines: plain, right-to-left and stacked (ruby) lines, the
// caller's rule for the lines of a frame, and random ranges on random lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "compose/highlight.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose::highlight_test {
namespace {

PlacedGlyph glyph(double x, double advance, std::uint64_t byte, double y = 0, bool rtl = false,
                  fonts::FaceRef face = nullptr, double sy = 0) {
  PlacedGlyph g;
  g.x = x;
  g.advance = advance;
  g.offset = byte;  // lines here start at byte 0
  g.len = 1;
  g.y = y;
  g.rtl = rtl;
  g.face = std::move(face);
  g.sy = sy;
  return g;
}

// A line on baseline 20, 8 above and 2 below, of `glyphs`, showing [start, end).
Line line_of(std::vector<PlacedGlyph> glyphs, std::uint64_t start, std::uint64_t end, double end_x,
             bool last = true) {
  Line l;
  l.glyphs = std::move(glyphs);
  l.baseline = 20;
  l.ascent = 8;
  l.descent = 2;
  l.start = start;
  l.end = end;
  l.end_x = end_x;
  l.last_in_para = last;
  for (PlacedGlyph& g : l.glyphs.edit()) g.offset -= start;
  return l;
}

Quad quad(double x0, double y0, double x1, double y1) { return Quad{Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}; }

TEST(Highlight, PlainLines) {
  // "abcd" soft-wrapped before "efgh".
  FrameText frame;
  frame.lines = std::vector<Line>{
      line_of({glyph(0, 6, 0), glyph(6, 6, 1), glyph(12, 6, 2), glyph(18, 6, 3)}, 0, 4, 24, false),
      line_of({glyph(0, 6, 4), glyph(6, 6, 5), glyph(12, 6, 6), glyph(18, 6, 7)}, 4, 8, 24)};
  // Ending exactly at the soft line end: up to the end x, no end block, nothing on the next line.
  EXPECT_EQ(highlight_frame(frame, 1, 4), (std::vector<Quad>{quad(6, 12, 24, 22)}));
  // Going on past it: the first line to its end x and the second from its start.
  EXPECT_EQ(highlight_frame(frame, 1, 6), (std::vector<Quad>{quad(6, 12, 24, 22), quad(0, 12, 12, 22)}));
  // A plain line gives one quad however its glyphs lie.
  EXPECT_EQ(highlight_quads(frame.lines[0], 0, 3, false).size(), 1u);

  // An empty paragraph inside a larger selection shows a block 3 pt wide at its end x.
  FrameText empty;
  empty.lines = std::vector<Line>{line_of({}, 5, 5, 10)};
  EXPECT_EQ(highlight_frame(empty, 0, 20), (std::vector<Quad>{quad(10, 12, 13, 22)}));
  // One ending the selection shows nothing.
  EXPECT_TRUE(highlight_frame(empty, 0, 5).empty());
  // A selection going on past a line's end reaches its end x, at least 3 pt on from its start.
  EXPECT_EQ(highlight_quads(frame.lines[1], 7, 8, true), (std::vector<Quad>{quad(18, 12, 24, 22)}));
  EXPECT_EQ(highlight_quads(frame.lines[1], 8, 8, true), (std::vector<Quad>{quad(24, 12, 27, 22)}));
}

TEST(Highlight, RightToLeftLines) {
  const struct Case {
    const char* name;
    double second_x;
    std::size_t quads;
  } cases[] = {{"0.4 pt apart merge", 10.4, 1}, {"0.6 pt apart stay two", 10.6, 2}};
  for (const Case& c : cases) {
    const Line l = line_of({glyph(c.second_x, 10, 0, 0, true), glyph(0, 10, 1, 0, true)}, 0, 2, 30);
    const std::vector<Quad> q = highlight_quads(l, 0, 2, false);
    ASSERT_EQ(q.size(), c.quads) << c.name;
    EXPECT_EQ(q.front()[0], (Point{0, 12})) << c.name;
    EXPECT_EQ(q.back()[2], (Point{c.second_x + 10, 22})) << c.name;
  }
  // No end block on a right-to-left line whose selection goes on.
  const Line l = line_of({glyph(10, 10, 0, 0, true), glyph(0, 10, 1, 0, true)}, 0, 2, 30);
  EXPECT_EQ(highlight_quads(l, 0, 2, true), (std::vector<Quad>{quad(0, 12, 20, 22)}));
  // Mixed directions: the selected glyphs apart on the screen give a quad each.
  const Line mixed = line_of({glyph(0, 6, 0), glyph(6, 6, 1), glyph(18, 6, 2, 0, true), glyph(12, 6, 3, 0, true)}, 0, 4, 24);
  EXPECT_EQ(highlight_quads(mixed, 1, 3, false), (std::vector<Quad>{quad(6, 12, 12, 22), quad(18, 12, 24, 22)}));
  // Nothing selected: nothing.
  EXPECT_TRUE(highlight_quads(l, 2, 2, true).empty());
}

TEST(Highlight, StackedLines) {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const double base = 12 / face->units_per_em();
  const double small = 6 / face->units_per_em();
  const double up = face->ascent(), down = face->descent();
  // Two base glyphs and their ruby above them, 10 pt higher.
  const auto ruby_line = [&](double gap) {
    return line_of({glyph(0, 12, 0, 0, false, face, base), glyph(12 + gap, 12, 1, 0, false, face, base),
                    glyph(4, 6, 2, -10, false, face, small), glyph(10 + gap, 6, 3, -10, false, face, small)},
                   0, 4, 24 + gap);
  };
  {
    const std::vector<Quad> q = highlight_quads(ruby_line(0), 0, 4, false);
    ASSERT_EQ(q.size(), 2u);
    // The ruby row first (its y is the smaller), each as tall as its glyphs' face.
    EXPECT_NEAR(q[0][0].x, 4, 1e-9);
    EXPECT_NEAR(q[0][2].x, 16, 1e-9);
    EXPECT_NEAR(q[0][0].y, 10 - small * up, 1e-9);
    EXPECT_NEAR(q[0][2].y, 10 + small * down, 1e-9);
    EXPECT_NEAR(q[1][0].x, 0, 1e-9);
    EXPECT_NEAR(q[1][2].x, 24, 1e-9);
    EXPECT_NEAR(q[1][0].y, 20 - base * up, 1e-9);
    EXPECT_NEAR(q[1][2].y, 20 + base * down, 1e-9);
  }
  EXPECT_EQ(highlight_quads(ruby_line(0.4), 0, 4, false).size(), 2u) << "0.4 pt apart merge";
  EXPECT_EQ(highlight_quads(ruby_line(0.6), 0, 4, false).size(), 4u) << "0.6 pt apart stay two";
  // Going on: a 3 pt block at the end x, line high.
  const std::vector<Quad> on = highlight_quads(ruby_line(0), 0, 4, true);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on.back(), quad(24, 12, 27, 22));
  // Only base glyphs selected: no stacked pair among them, one quad, line high.
  const std::vector<Quad> plain = highlight_quads(ruby_line(0), 0, 2, false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0][0], (Point{0, 12}));
}

// Random ranges on random lines, left to right, right to left and stacked: every quad is finite and
// inside the line's box (its glyphs' spans and boxes, its end x, its ascent and descent) grown by 3.
TEST(Highlight, RandomRangesStayInsideTheLine) {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 600; ++round) {
    const int kind = round % 3;  // 0 plain, 1 right to left, 2 stacked
    const std::size_t n = rng() % 40;
    std::vector<PlacedGlyph> glyphs;
    double x = 100 * unit(rng);
    for (std::size_t i = 0; i < n; ++i) {
      const double advance = (kind == 1 && unit(rng) < 0.2 ? -1 : 1) * 12 * unit(rng);
      const bool rtl = kind == 1 && unit(rng) < 0.7;
      const double y = kind == 2 && unit(rng) < 0.4 ? -12 * unit(rng) : 0;
      glyphs.push_back(glyph(x, advance, i, y, rtl, unit(rng) < 0.5 ? face : nullptr, 12 / face->units_per_em()));
      x += kind == 2 && unit(rng) < 0.3 ? -advance : advance;
    }
    const Line l = line_of(glyphs, 0, n, x, unit(rng) < 0.5);
    double x0 = l.end_x, x1 = l.end_x, y0 = l.baseline - l.ascent, y1 = l.baseline + l.descent;
    for (const PlacedGlyph& g : l.glyphs) {
      x0 = std::min({x0, g.x, g.x + g.advance});
      x1 = std::max({x1, g.x, g.x + g.advance});
      const double s = std::abs(g.sy);
      y0 = std::min(y0, l.baseline + g.y - (g.face ? s * g.face->ascent() : 0));
      y1 = std::max(y1, l.baseline + g.y + (g.face ? s * g.face->descent() : 0));
    }
    const std::uint64_t a = rng() % (n + 1), b = rng() % (n + 1);
    const bool continues = unit(rng) < 0.5;
    for (const Quad& q : highlight_quads(l, std::min(a, b), std::max(a, b), continues))
      for (const Point& p : q) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "round " << round;
        ASSERT_GE(p.x, x0 - 3) << "round " << round;
        ASSERT_LE(p.x, x1 + 3) << "round " << round;
        ASSERT_GE(p.y, y0 - 3) << "round " << round;
        ASSERT_LE(p.y, y1 + 3) << "round " << round;
      }
  }
}

}  // namespace
}  // namespace qv::compose::highlight_test
