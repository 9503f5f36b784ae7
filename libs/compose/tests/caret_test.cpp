// Carets, hits and caret movement, on stories composed with the compiled-in fonts (Source Serif 4,
// with Noto Sans Arabic by glyph fallback) and on hand-built lines where a case needs exact numbers.
#include "compose/caret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/compose.hpp"
#include "compose/tests/composed_fixtures.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;

struct Layout {
  bool rtl = false;       // paragraphs set right to left
  bool vertical = false;  // the story in vertical writing
  std::uint32_t columns = 1;
  double space_after = 0;  // below every paragraph
};

// `text` composed through the frames `frames` (one spread) with the compiled-in fonts.
ComposedStory composed(std::string_view text, std::vector<Rect> frames, Layout layout = {}) {
  Document doc;
  doc.settings.glyph_fallback = true;
  std::vector<Item> items;
  std::vector<std::uint64_t> thread;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    TextFrameOptions options;
    options.columns = layout.columns;
    items.push_back(frame_item(10 + i, 1, frames[i], options));
    thread.push_back(10 + i);
  }
  doc.spreads.push_back(share(spread_of(1, std::move(items))));
  Story story = story_of(1, text, thread);
  story.vertical = layout.vertical;
  for (ParaFormat& f : story.paras) {
    if (layout.rtl) f.para.edit().direction = attrs::TextDirection::rightToLeft;
    f.para.edit().space_after = layout.space_after;
  }
  add_story(doc, std::move(story));
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, fonts::FontDb::global());
}

std::vector<std::uint64_t> char_boundaries(std::string_view text) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(i);
    utf8::next_code_point(text, i);
  }
  out.push_back(text.size());
  return out;
}

const std::string kArabicWords = "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8";  // سمك كتب
const std::string kArabic = kArabicWords + " \xD8\xB4\xD9\x85\xD8\xB3 \xD8\xAF\xD8\xB1\xD8\xB3";  // + شمس درس
// One word of 36 letters (سمك twelve times), wider than a frame 90 wide.
const std::string kLongArabicWord = [] {
  std::string w;
  for (int i = 0; i < 12; ++i) w += kArabicWords.substr(0, 6);
  return w;
}();

// ---- Hand-built lines ----

// A glyph of bytes [byte, byte + len) on a line starting at byte 0.
PlacedGlyph glyph(std::uint64_t byte, std::uint64_t len, double x, double advance, bool rtl = false,
                  bool visible = true) {
  PlacedGlyph g;
  g.offset = byte;
  g.len = len;
  g.x = x;
  g.advance = advance;
  g.rtl = rtl;
  g.visible = visible;
  return g;
}

TEST(CaretX, Table) {
  struct Case {
    const char* name;
    std::vector<PlacedGlyph> glyphs;
    double end_x;
    std::uint64_t offset;
    double x;
  };
  const std::vector<Case> cases = {
      {"before a glyph", {glyph(0, 1, 0, 6), glyph(1, 1, 6, 6)}, 12, 1, 6},
      {"a three-character ligature split by bytes", {glyph(0, 3, 0, 9)}, 9, 2, 6},
      {"the end after a visible glyph stands at end_x", {glyph(0, 1, 0, 6)}, 7, 1, 7},
      {"a tab reaching past end_x puts the end after it", {glyph(0, 1, 0, 6), glyph(1, 1, 6, 30, false, false)}, 6, 2,
       36},
      // Right-to-left glyphs stand in display order: the first character's glyph is the rightmost.
      {"right to left: the leading edge is the right side", {glyph(2, 2, 0, 10, true), glyph(0, 2, 10, 10, true)},
       20, 2, 10},
      {"right to left: the end stands at the last glyph's x", {glyph(0, 2, 10, 10, true)}, 20, 2, 10},
      {"generated glyphs are never hit", {glyph(0, 0, 0, 8), glyph(0, 1, 8, 6)}, 14, 0, 8},
      {"a line without text glyphs", {}, 3, 0, 3},
  };
  for (const Case& c : cases) {
    Line line;
    line.glyphs = c.glyphs;
    line.end_x = c.end_x;
    EXPECT_DOUBLE_EQ(caret_x(line, c.offset), c.x) << c.name;
    // The stops, placed in one pass, stand where caret_x puts each of their offsets.
    for (const PlacedGlyph& g : line.glyphs) line.end = std::max(line.end, g.offset + g.len);
    for (const CaretStop& s : caret_stops(line)) EXPECT_DOUBLE_EQ(s.second, caret_x(line, s.first)) << c.name;
  }
}

TEST(CharStart, SnapsInsideCharactersOnly) {
  const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80z\x80\x80";  // a € 😀 z, then two stray bytes
  struct Case {
    std::uint64_t offset;
    std::uint64_t start;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 4}, Case{6, 4}, Case{7, 4}, Case{8, 8},
                       Case{9, 9}, Case{10, 10}, Case{11, 11}, Case{50, 50}})
    EXPECT_EQ(char_start(text, c.offset), c.start) << c.offset;
}

TEST(Caret, OffsetInsideACharacterStandsAtItsStart) {
  const std::string text = "a\xE2\x82\xAC b";  // a€ b
  const ComposedStory c = composed(text, {{0, 0, 300, 100}});
  const std::optional<CaretPos> at_char = caret(c, 1, text);
  for (const std::uint64_t inside : {2u, 3u}) {
    const std::optional<CaretPos> p = caret(c, inside, text);
    ASSERT_TRUE(p && at_char);
    EXPECT_DOUBLE_EQ(p->x, at_char->x) << inside;
  }
}

// Ruby over the glyphs of bytes 0 and 1: a row of two small glyphs 10 pt above the base row.
Line ruby_line() {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const double base = 12 / face->units_per_em();
  const double small = 6 / face->units_per_em();
  Line line;
  line.baseline = 100;
  line.ascent = 20;
  line.descent = 4;
  line.start = 0;
  line.end = 4;
  line.last_in_para = true;
  line.end_x = 48;
  std::vector<PlacedGlyph> glyphs;
  const auto add = [&](std::uint64_t byte, double x, double y, double advance, double scale) {
    PlacedGlyph g = glyph(byte, 1, x, advance);
    g.y = y;
    g.sx = g.sy = scale;
    g.face = face;
    glyphs.push_back(g);
  };
  add(0, 0, 0, 12, base);
  add(1, 12, 0, 12, base);
  add(2, 2, -12, 10, small);  // the ruby row, over both base glyphs
  add(3, 12, -12, 10, small);
  line.glyphs = GlyphList(glyphs);
  return line;
}

TEST(StackedRows, AdjacentRowAndCaret) {
  const Line line = ruby_line();
  EXPECT_EQ(adjacent_row(line, true, 5, 100), std::optional<double>(88));
  EXPECT_EQ(adjacent_row(line, false, 5, 88), std::optional<double>(100));
  EXPECT_EQ(adjacent_row(line, true, 5, 88), std::nullopt);  // nothing above the ruby
  EXPECT_EQ(adjacent_row(line, true, 40, 100), std::nullopt);  // right of the ruby row
  ComposedStory story;
  story.frames.emplace_back().lines.push_back(line);
  // The caret before a ruby glyph stands on the ruby's baseline, sized by its face.
  const std::optional<CaretPos> p = caret(story, 2);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->y, 88);
  EXPECT_NEAR(p->ascent + p->descent, 6 * (line.glyphs[2].face->ascent() + line.glyphs[2].face->descent()) /
                                          line.glyphs[2].face->units_per_em(), 1e-9);
  // A point on the ruby row hits inside it; one on the base row hits the base glyphs.
  EXPECT_EQ(hit(story, 0, {3, 86}), std::optional<std::uint64_t>(2));
  EXPECT_EQ(hit(story, 0, {14, 86}), std::optional<std::uint64_t>(3));
  EXPECT_EQ(hit(story, 0, {14, 99}), std::optional<std::uint64_t>(1));
}

// Two glyphs are stacked when their baselines lie more than a quarter point apart and their spans
// overlap by more than a fifth of a point: only then is the upper one a row of its own to move to.
TEST(StackedRows, OnlyGlyphsApartAndOverlappingStack) {
  const struct {
    double overlap, rise;
    bool stacked;
  } cases[] = {
      {0.3, 12, true}, {0.1, 12, false}, {0.3, 0.3, true}, {0.3, 0.2, false}, {5, 0.2, false}, {0.19, 30, false},
  };
  for (const auto& c : cases) {
    Line line;
    line.baseline = 100;
    line.ascent = 20;
    line.descent = 4;
    line.end = 2;
    line.last_in_para = true;
    line.end_x = 20 - c.overlap;
    line.glyphs = {glyph(0, 1, 0, 10), glyph(1, 1, 10 - c.overlap, 10)};
    line.glyphs.edit()[1].y = -c.rise;
    const std::optional<double> want = c.stacked ? std::optional<double>(100 - c.rise) : std::nullopt;
    EXPECT_EQ(adjacent_row(line, true, 10 - c.overlap / 2, 100), want) << c.overlap << " over, " << c.rise << " up";
  }
}

TEST(DropCap, HitsAndCaret) {
  ComposedStory story;
  Line line;
  line.baseline = 12;
  line.ascent = 10;
  line.descent = 3;
  line.end = 3;
  line.last_in_para = true;
  line.end_x = 60;
  line.drop_cap = DropCap{{0, 0, 30, 36}, 1, 34};
  line.glyphs = {glyph(0, 1, 0, 30), glyph(1, 1, 34, 6), glyph(2, 1, 40, 6)};
  story.frames.emplace_back().lines.push_back(line);
  EXPECT_EQ(hit(story, 0, {5, 20}), std::optional<std::uint64_t>(0));
  EXPECT_EQ(hit(story, 0, {25, 30}), std::optional<std::uint64_t>(1));
  const std::optional<CaretPos> p = caret(story, 0);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->y, 34);
  EXPECT_DOUBLE_EQ(p->ascent, 34);
  EXPECT_EQ(hit_char(story, 0, {25, 30}), std::optional<std::uint64_t>(0));
}

TEST(HitLine, HalfwayBetweenLinesTakesTheUpper) {
  FrameText frame;
  for (const double baseline : {10.0, 30.0}) {
    Line& l = frame.lines.edit().emplace_back();
    l.baseline = baseline;
    l.ascent = 8;
    l.descent = 2;
  }
  EXPECT_EQ(hit_line(frame, {0, 17}), &frame.lines[0]);  // 5 below the first, 5 above the second
  EXPECT_EQ(hit_line(frame, {0, 17.5}), &frame.lines[1]);
  EXPECT_EQ(hit_line(FrameText{}, {0, 0}), nullptr);
}

// ---- Composed stories ----

TEST(Caret, LineStartsAndEnds) {
  const std::string text = "The quick brown fox jumps over the lazy dog\nSecond";
  const ComposedStory c = composed(text, {{0, 0, 100, 300}});
  ASSERT_EQ(c.frames.size(), 1u);
  const LineList& lines = c.frames[0].lines;
  ASSERT_GE(lines.size(), 3u);
  ASSERT_FALSE(lines[0].last_in_para);
  // A soft line end belongs to the start of the next line.
  const std::optional<CaretPos> soft = caret(c, lines[0].end);
  ASSERT_TRUE(soft);
  EXPECT_DOUBLE_EQ(soft->y, lines[1].baseline);
  EXPECT_DOUBLE_EQ(soft->x, caret_x(lines[1], lines[1].start));
  // A paragraph's end stands after its last line's content.
  const Line* last_of_first = nullptr;
  for (const Line& l : lines)
    if (l.last_in_para && !last_of_first) last_of_first = &l;
  ASSERT_TRUE(last_of_first);
  const std::optional<CaretPos> hard = caret(c, last_of_first->end);
  ASSERT_TRUE(hard);
  EXPECT_DOUBLE_EQ(hard->y, last_of_first->baseline);
  EXPECT_DOUBLE_EQ(hard->x, last_of_first->end_x);
  EXPECT_DOUBLE_EQ(hard->ascent, last_of_first->ascent);
  // The story's end, and nothing past it.
  EXPECT_TRUE(caret(c, text.size()));
  EXPECT_FALSE(caret(c, text.size() + 1));
}

// Every offset's caret, hit again at its own point, gives the offset back. In a mixed line two
// offsets can share one place (where runs of both directions meet): the hit then gives one of them,
// whose caret stands at the very same point.
TEST(Caret, HitOfCaretRoundTrips) {
  struct Case {
    const char* name;
    std::string text;
    Layout layout;
  };
  const std::vector<Case> cases = {
      {"left to right", "Wrapped lines of plain text\nand a second paragraph", {}},
      {"right to left", kArabic + "\n" + kArabicWords, {.rtl = true}},
      {"mixed in a left-to-right paragraph", "abc " + kArabicWords + " def", {}},
      {"mixed in a right-to-left paragraph", kArabicWords + " abc def " + kArabicWords, {.rtl = true}},
      {"vertical frame", "Vertical text in a frame", {.vertical = true}},
      {"a number wider than the frame, cut", "Call 123456789012345678901234567890123456789 now", {}},
      {"a right-to-left word wider than the frame, cut", kLongArabicWord + " " + kArabicWords, {.rtl = true}},
  };
  for (const Case& k : cases) {
    const ComposedStory c = composed(k.text, {{0, 0, 90, 300}}, k.layout);
    // A cut word runs on over lines that end inside it.
    if (std::string(k.name).ends_with("cut")) {
      std::size_t inside = 0;
      for (const Line& l : c.frames[0].lines) inside += l.end < k.text.size() && k.text[l.end - 1] != ' ' ? 1 : 0;
      EXPECT_GE(inside, 2u) << k.name;
    }
    std::size_t shared_places = 0;
    for (const std::uint64_t i : char_boundaries(k.text)) {
      if (i < k.text.size() && k.text[i] == '\n') continue;  // stands where its paragraph's end does
      const std::optional<CaretPos> p = caret(c, i, k.text);
      ASSERT_TRUE(p) << k.name << " @" << i;
      const std::optional<std::uint64_t> h = hit(c, p->frame, {p->x, p->y});
      ASSERT_TRUE(h) << k.name << " @" << i;
      if (*h == i) continue;
      const std::optional<CaretPos> back = caret(c, *h, k.text);
      ASSERT_TRUE(back) << k.name << " @" << i;
      EXPECT_NEAR(back->x, p->x, 1e-9) << k.name << " @" << i << " hit " << *h;
      EXPECT_DOUBLE_EQ(back->y, p->y) << k.name << " @" << i << " hit " << *h;
      ++shared_places;
    }
    // Only lines of both directions have places shared by two offsets.
    if (std::string(k.name).starts_with("mixed"))
      EXPECT_GT(shared_places, 0u) << k.name;
    else
      EXPECT_EQ(shared_places, 0u) << k.name;
  }
}

TEST(Caret, RightToLeftRuns) {
  const ComposedStory c = composed(kArabicWords, {{0, 0, 300, 100}}, {.rtl = true});
  ASSERT_EQ(c.frames[0].lines.size(), 1u);
  const Line& line = c.frames[0].lines[0];
  EXPECT_TRUE(line_rtl(c, 0));
  // The first character's caret stands at the right of the text, the end at its left.
  const double start_x = caret(c, 0)->x;
  const double end_x = caret(c, kArabicWords.size())->x;
  EXPECT_GT(start_x, end_x);
  for (const PlacedGlyph& g : line.glyphs) EXPECT_LE(std::min(g.x, g.x + g.advance), start_x + 1e-9);
  EXPECT_FALSE(line_rtl(composed("abc", {{0, 0, 300, 100}}), 0));
}

// Stepping left from the rightmost stop visits every caret stop of the line in visual order, across
// the direction changes, and then gives nothing (the caller steps logically); stepping right walks
// back.
TEST(VisualStep, AcrossDirectionChanges) {
  for (const bool rtl : {false, true}) {
    const std::string text = rtl ? kArabicWords + " abc " + kArabicWords : "abc " + kArabicWords + " def";
    const ComposedStory c = composed(text, {{0, 0, 400, 100}}, {.rtl = rtl});
    ASSERT_EQ(c.frames[0].lines.size(), 1u);
    const Line& line = c.frames[0].lines[0];
    EXPECT_FALSE(line.caret_form.value) << "a short line's form is learnt on the first question";
    EXPECT_EQ(caret_form(line, line.glyphs.unpacked()), caret_form(line)) << "from the glyphs the list was made of";
    const std::vector<CaretStop> stops = caret_stops(line);
    for (const CaretStop& s : stops) EXPECT_DOUBLE_EQ(s.second, caret_x(line, s.first)) << s.first;
    const auto rightmost = std::max_element(stops.begin(), stops.end(), [](const CaretStop& a, const CaretStop& b) {
      return a.second < b.second;
    });
    std::uint64_t at = rightmost->first;
    double x = rightmost->second;
    std::size_t steps = 0;
    while (const std::optional<std::uint64_t> next = visual_step(c, at, true, text)) {
      const double nx = caret_x(line, *next);
      EXPECT_LT(nx, x) << (rtl ? "rtl" : "ltr") << " from " << at;
      at = *next;
      x = nx;
      ASSERT_LT(++steps, stops.size()) << "the walk does not end";
    }
    // Every distinct place was visited once.
    std::vector<double> places;
    for (const CaretStop& s : stops)
      if (std::none_of(places.begin(), places.end(), [&](double p) { return std::abs(p - s.second) <= 0.01; }))
        places.push_back(s.second);
    EXPECT_EQ(steps + 1, places.size()) << (rtl ? "rtl" : "ltr");
    std::size_t back = 0;
    while (const std::optional<std::uint64_t> next = visual_step(c, at, false, text)) {
      at = *next;
      ++back;
    }
    EXPECT_EQ(back, steps);
    EXPECT_DOUBLE_EQ(caret_x(line, at), rightmost->second);
  }
  // A line without right-to-left glyphs steps logically.
  EXPECT_FALSE(visual_step(composed("abc", {{0, 0, 300, 100}}), 1, true));
}

// Composition records the caret form of a line long enough that learning it on the first click would
// cost a frame, and of no shorter line; the one recorded is the one a pass over the line's glyphs
// gives, and the first click and step on the long line answer as on a copy without it.
TEST(Caret, CompositionRecordsTheFormOfLongLinesOnly) {
  struct Case {
    std::size_t letters;
    bool rtl;
  };
  for (const Case c : {Case{kRecordedFormGlyphs - 100, false}, Case{kRecordedFormGlyphs + 100, false},
                       Case{kRecordedFormGlyphs + 100, true}}) {
    std::string text;
    for (std::size_t i = 0; i < c.letters; ++i) text += c.rtl ? "\u05d0" : "x";
    const ComposedStory story = composed(text, {{0, 0, 1e6, 100}}, {.rtl = c.rtl});
    const std::string name = std::to_string(c.letters) + (c.rtl ? " rtl" : " ltr");
    ASSERT_EQ(story.frames[0].lines.size(), 1u) << name;
    const Line& line = story.frames[0].lines[0];
    ASSERT_EQ(line.glyphs.size(), c.letters) << name;
    ASSERT_EQ(line.caret_form.value.has_value(), records_caret_form(line.glyphs.size())) << name;
    if (!line.caret_form.value) continue;
    EXPECT_EQ(line.caret_form.value, caret_form(line)) << name;
    ComposedStory bare = story;
    bare.frames[0].lines.edit()[0].caret_form.value.reset();
    for (const double x : {-5.0, 0.3, line.end_x / 3, line.end_x + 5})
      EXPECT_EQ(hit(story, 0, {x, 50}), hit(bare, 0, {x, 50})) << name << " at " << x;
    for (const std::uint64_t at : {std::uint64_t{0}, line.end / 2, line.end}) {
      EXPECT_EQ(visual_step(story, at, true), visual_step(bare, at, true)) << name << " from " << at;
      EXPECT_EQ(visual_step(story, at, false), visual_step(bare, at, false)) << name << " from " << at;
    }
  }
}

// Random lines: glyphs in rising byte order with gaps (the lines the caret answers without its full
// index, when their caret x turns back at most a few dozen times), and some that break that form
// (bytes falling, a generated glyph, a glyph past the line's end, a NaN, glyphs off the baseline, x
// turning back at every glyph). On each, every click, step and caret agrees with what the line's
// full index answers; adjacent_row builds that index, and the questions asked after it use it.
TEST(Caret, AnswersWithoutTheFullIndexMatchIt) {
  std::mt19937 rng(7);
  const auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const auto below = [&rng](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
  std::size_t forward_lines = 0, searched_by_form = 0;
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 1 + below(round % 10 == 0 ? 200 : 12);
    const int form = static_cast<int>(below(10));  // 0 to 5: forward; 6 to 9: broken in one way each
    Line line;
    line.baseline = 50;
    line.ascent = 10;
    line.descent = 3;
    line.start = below(3);
    line.last_in_para = below(2) == 0;
    std::uint64_t byte = line.start + below(2);
    double x = uniform(0, 40);
    bool rtl = below(2) == 0;
    std::vector<PlacedGlyph> glyphs;
    for (std::size_t i = 0; i < n; ++i) {
      if (below(6) == 0) rtl = !rtl;  // a direction change
      const std::uint64_t len = 1 + below(3);
      // Widths of zero and ties keep equal x next to each other.
      const double advance = below(5) == 0 ? 0 : static_cast<double>(1 + below(8));
      PlacedGlyph g = glyph(byte - line.start, len, 0, advance, rtl, below(8) != 0);
      if (rtl) {
        x -= advance;
        g.x = x;
      } else {
        g.x = x;
        x += advance;
      }
      if (below(12) == 0) x += uniform(-30, 30);  // a jump, as between runs
      if (form == 9) x = uniform(0, 100);          // turning back at every glyph
      glyphs.push_back(g);
      byte += len + (below(4) == 0 ? below(3) : 0);
    }
    line.end = byte + below(3);
    line.end_x = x + uniform(-2, 6);
    switch (form) {
      case 6: std::swap(glyphs[0], glyphs[n - 1]); break;
      case 7: glyphs[below(n)].len = 0; break;
      case 8: glyphs[below(n)].y = below(2) ? -12 : std::nan(""); break;
      case 9: break;
      default: break;
    }
    line.glyphs = GlyphList(glyphs);
    if (form == 6 && n > 1) line.end = line.byte_of(line.glyphs.front()) + line.glyphs.front().len - 1;  // past the end too
    forward_lines += form < 6 ? 1 : 0;
    ComposedStory fresh;
    fresh.frames.emplace_back().lines.push_back(line);
    fresh.frames[0].end = line.end;
    ComposedStory indexed = fresh;
    (void)adjacent_row(indexed.frames[0].lines[0], true, 0, 0);
    // The form as composition records it; every fifth line's record was taken before a glyph was
    // added, and must be passed over.
    ComposedStory recorded = fresh;
    Line& r = recorded.frames[0].lines.edit()[0];
    if (round % 5 == 4 && n > 1) {
      Line shorter = line;
      shorter.glyphs.edit().pop_back();
      r.caret_form.value = caret_form(shorter);
    } else {
      r.caret_form.value = caret_form(line);
      searched_by_form += r.caret_form.value && r.caret_form.value->runs > 0 ? 1 : 0;
    }
    const Line& a = fresh.frames[0].lines[0];
    const Line& b = indexed.frames[0].lines[0];
    const std::string where = "round " + std::to_string(round) + " form " + std::to_string(form);
    const double left = std::min(line.end_x, 0.0) - 10, right = x + 60;
    for (int q = 0; q < 40; ++q) {
      const Point at{q == 0 ? std::nan("") : q == 1 ? INFINITY : uniform(left, right), 50 + uniform(-4, 4)};
      ASSERT_EQ(hit(fresh, 0, at), hit(indexed, 0, at)) << where << " x " << at.x;
      ASSERT_EQ(hit(recorded, 0, at), hit(indexed, 0, at)) << where << " recorded, x " << at.x;
    }
    for (std::uint64_t o = 0; o <= line.end + 1; ++o) {
      ASSERT_EQ(visual_step(fresh, o, true), visual_step(indexed, o, true)) << where << " left from " << o;
      ASSERT_EQ(visual_step(fresh, o, false), visual_step(indexed, o, false)) << where << " right from " << o;
      ASSERT_EQ(visual_step(recorded, o, true), visual_step(indexed, o, true)) << where << " recorded, left " << o;
      ASSERT_EQ(visual_step(recorded, o, false), visual_step(indexed, o, false)) << where << " recorded, right " << o;
      ASSERT_EQ(caret(recorded, o), caret(indexed, o)) << where << " recorded, caret " << o;
      ASSERT_EQ(caret(fresh, o), caret(indexed, o)) << where << " caret " << o;
      const double xa = caret_x(a, o), xb = caret_x(b, o);
      ASSERT_TRUE(xa == xb || (std::isnan(xa) && std::isnan(xb))) << where << " caret_x " << o;
      const double xr = caret_x(r, o);
      ASSERT_TRUE(xr == xb || (std::isnan(xr) && std::isnan(xb))) << where << " recorded, caret_x " << o;
    }
    for (const CaretStop& s : caret_stops(a)) {
      ASSERT_EQ(hit(fresh, 0, {s.second, 50}), hit(indexed, 0, {s.second, 50})) << where << " at stop " << s.first;
      ASSERT_EQ(hit(recorded, 0, {s.second, 50}), hit(indexed, 0, {s.second, 50})) << where << " recorded, stop " << s.first;
    }
  }
  EXPECT_GT(forward_lines, 200u);
  EXPECT_GT(searched_by_form, 100u);
}

TEST(Hit, MarginsBetweenAndBeyondLines) {
  // Lines of a paragraph touch; paragraphs 20 pt apart leave a gap between their lines.
  const std::string text = "The quick brown fox\njumps over the lazy dog";
  const ComposedStory c = composed(text, {{0, 0, 100, 300}}, {.space_after = 20});
  const LineList& lines = c.frames[0].lines;
  ASSERT_GE(lines.size(), 3u);
  const Line& first = lines.front();
  ASSERT_FALSE(first.last_in_para);
  const auto upper = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.last_in_para; });
  ASSERT_TRUE(upper != lines.end() && upper + 1 != lines.end());
  const Line& lower = *(upper + 1);
  const Line& last = lines.back();
  const double gap_top = upper->baseline + upper->descent;
  const double gap_bottom = lower.baseline - lower.ascent;
  ASSERT_GT(gap_bottom - gap_top, 10);
  struct Case {
    const char* name;
    Point at;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"left margin of the first line", {-40, first.baseline}, first.start},
      {"right margin of a soft-wrapped line", {400, first.baseline}, first.end},
      {"right margin of a paragraph's last line", {400, upper->baseline}, upper->end},
      {"above the first line", {-40, -500}, first.start},
      {"beyond the last line, right", {400, 900}, last.end},
      {"beyond the last line, left", {-5, 900}, last.start},
      {"between lines, nearer the upper", {-40, gap_top + 0.1 * (gap_bottom - gap_top)}, upper->start},
      {"between lines, nearer the lower", {-40, gap_bottom - 0.1 * (gap_bottom - gap_top)}, lower.start},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(hit(c, 0, k.at), std::optional<std::uint64_t>(k.expected)) << k.name;
    const std::optional<std::uint64_t> ch = hit_char(c, 0, k.at);
    ASSERT_TRUE(ch) << k.name;
    EXPECT_LE(*ch, text.size()) << k.name;
  }
  // Points that are not numbers, or very far away, still give an offset of the text.
  for (const Point p : {Point{NAN, NAN}, Point{1e300, -1e300}, Point{-INFINITY, INFINITY}}) {
    const std::optional<std::uint64_t> h = hit(c, 0, p);
    ASSERT_TRUE(h);
    EXPECT_LE(*h, text.size());
  }
  EXPECT_FALSE(hit(c, 1, {0, 0}));  // no such frame
  EXPECT_FALSE(hit_char(c, 7, {0, 0}));
}

TEST(Hit, ColumnsTakeTheNearestColumn) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word ";
  const ComposedStory c = composed(text, {{0, 0, 220, 60}}, {.columns = 2});
  const LineList& lines = c.frames[0].lines;
  ASSERT_GE(lines.size(), 4u);
  const Line* right_column = nullptr;
  for (const Line& l : lines)
    if (l.column == 1 && !right_column) right_column = &l;
  ASSERT_TRUE(right_column);
  // Far right of the right-hand column: its line at that height, not the frame's first line.
  const std::optional<std::uint64_t> h = hit(c, 0, {500, right_column->baseline});
  ASSERT_TRUE(h);
  EXPECT_GE(*h, right_column->start);
  EXPECT_LE(*h, right_column->end);
}

TEST(Caret, EmptyFramesAndOverset) {
  // The text fits the first frame: the second is empty and answers its start for any point.
  const std::string text = "Short";
  const ComposedStory two = composed(text, {{0, 0, 200, 100}, {0, 200, 200, 300}});
  ASSERT_EQ(two.frames.size(), 2u);
  ASSERT_TRUE(two.frames[1].lines.empty());
  EXPECT_EQ(hit(two, 1, {50, 250}), std::optional<std::uint64_t>(text.size()));
  EXPECT_EQ(hit_char(two, 1, {50, 250}), std::optional<std::uint64_t>(text.size()));
  // The story's end stands in the first frame, after the text.
  const std::optional<CaretPos> end = caret(two, text.size());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->frame, 0u);

  // An empty story still shows one empty line with a caret.
  const ComposedStory empty = composed("", {{0, 0, 200, 100}});
  const std::optional<CaretPos> at = caret(empty, 0);
  ASSERT_TRUE(at);
  EXPECT_GT(at->ascent, 0);
  EXPECT_EQ(hit(empty, 0, {150, 80}), std::optional<std::uint64_t>(0));

  // Overset text has no caret; hits stay within what the frame shows.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "overset ";
  const ComposedStory over = composed(long_text, {{0, 0, 100, 40}});
  ASSERT_TRUE(over.overset);
  EXPECT_FALSE(caret(over, *over.overset + 1));
  EXPECT_FALSE(caret(over, long_text.size()));
  const std::optional<std::uint64_t> below = hit(over, 0, {400, 900});
  ASSERT_TRUE(below);
  EXPECT_LE(*below, *over.overset);
}

// Footnotes placed at the foot of a frame answer points inside their boxes, half open, the first
// note first; the offset is the note's own, found at the point less the note's origin.
TEST(NoteHit, BoxesAreHalfOpenAndTheFirstWins) {
  // A note text of one line "abcd" whose glyphs are 6 pt wide from x 0, baseline 10.
  const ComposedRef note_text = test::one_line_text(4);
  ComposedStory host;
  host.frames.emplace_back();
  const auto place = [&](std::uint64_t key, Rect rect, ComposedRef text) {
    PlacedNote n;
    n.key = key;
    n.rect = rect;
    n.origin = {rect.x0, rect.y0};
    n.composed = std::move(text);
    host.frames[0].notes.push_back(n);
  };
  place(7, {100, 500, 300, 520}, note_text);
  place(9, {100, 520, 300, 540}, note_text);  // shares the first note's bottom edge
  place(11, {100, 520, 300, 560}, nullptr);  // under the second, never reached there; no text
  place(12, {100, 560, 300, 580}, nullptr);

  struct Case {
    Point at;
    std::optional<notes::NoteHit> want;
  };
  const Case cases[] = {
      {{100, 500}, notes::NoteHit{7, 0}},   // the top left corner belongs
      {{115, 510}, notes::NoteHit{7, 3}},   // x 15 in the note: the middle of "c"
      {{299.9, 519.9}, notes::NoteHit{7, 4}},
      {{300, 510}, std::nullopt},           // the right edge does not
      {{110, 520}, notes::NoteHit{9, 2}},   // the shared edge is the lower note's
      {{110, 545}, notes::NoteHit{11, 0}},  // a note without composed text answers 0
      {{110, 560}, notes::NoteHit{12, 0}},
      {{110, 580}, std::nullopt},
      {{99.99, 510}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notes::hit_note_with(host, 0, hit, c.at), c.want) << c.at.x << ", " << c.at.y;
  }
  EXPECT_EQ(notes::hit_note_with(host, 0, hit_char, {115, 510}), (notes::NoteHit{7, 2}));
  EXPECT_FALSE(notes::hit_note_with(host, 1, hit, {110, 510}));  // no such frame

  // The caret of a note's offset: its own text's caret moved by its origin, in the frame of the first
  // placement met; a note without text stands it at its origin; one placed nowhere has none.
  host.frames.emplace_back();
  PlacedNote later;
  later.key = 7;
  later.origin = {0, 0};
  later.composed = note_text;
  host.frames[1].notes = {later};
  later.key = 13;
  later.origin = {50, 60};
  host.frames[1].notes.push_back(later);
  const std::optional<CaretPos> own = caret(*note_text, 2);
  ASSERT_TRUE(own);
  EXPECT_EQ(notes::note_caret(host, 7, 2), (CaretPos{0, own->x + 100, own->y + 500, own->ascent, own->descent}));
  EXPECT_EQ(notes::note_caret(host, 13, 2), (CaretPos{1, own->x + 50, own->y + 60, own->ascent, own->descent}));
  EXPECT_EQ(notes::note_caret(host, 11, 0), (CaretPos{0, 100, 530, 9, 3}));
  EXPECT_FALSE(notes::note_caret(host, 8, 0));
}

}  // namespace
}  // namespace qv::compose
