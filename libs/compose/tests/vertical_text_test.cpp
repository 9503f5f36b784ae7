// Vertical text, upright blocks, inline notes, ruby and emphasis marks, digit forms and character
// direction, set in Debian's real fonts and checked against HarfBuzz's and FriBidi's own tools.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/tests/std_regex.hpp"
#include "base/tests/tool_util.hpp"
#include "base/utf8.hpp"
#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/highlight.hpp"
#include "compose/shaper.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "compose/vertical_glyph.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/vertical.hpp"

namespace qv::compose {
namespace {

using AttrSet = std::function<void(attrs::CharAttrs&)>;

struct TextRun {
  std::string text;
  AttrSet set = [](attrs::CharAttrs&) {};
};

AttrSet in_font(std::string family, AttrSet more = [](attrs::CharAttrs&) {}) {
  return [family = std::move(family), more = std::move(more)](attrs::CharAttrs& a) {
    a.edit().font_family = family;
    a.edit().size = 12;
    more(a);
  };
}

Story story_of(const std::vector<TextRun>& runs, ParaFormat format = {}) {
  std::string text;
  for (const TextRun& r : runs) text += r.text;
  Story s = Story::with_text(StoryId{1}, text, format);
  s.chars.clear();
  for (const TextRun& r : runs) {
    CharFormat f;
    r.set(f.over);
    s.chars.push_back(CharRun(f, r.text.size()));
  }
  return s;
}

// The process-wide fonts with Debian's Noto Sans CJK collection (fonts-noto-cjk) beside them, whose
// Japanese face is not compiled in.
fonts::ScopedFonts with_noto_cjk() {
  static const std::uint32_t scope = [] {
    const std::filesystem::path dir = qv::test::temp_dir() / "noto_cjk";
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", dir / "NotoSansCJK-Regular.ttc");
    return fonts::FontDb::global().load_document_fonts(dir.string()).scope;
  }();
  return fonts::FontDb::global().scoped(scope);
}

// The paragraph's glyphs as the shaper makes them, in a vertical frame or not.
std::vector<shape::Glyph> shaped(const Story& story, bool vertical) {
  std::vector<shape::Glyph> out;
  const fonts::ScopedFonts fonts = with_noto_cjk();
  const styles::Styles styles;
  const styles::ResolvedPara para =
      styles.resolve_para(story.paras[0].style, story.paras[0].para, story.paras[0].chars);
  shape::SubstCtx ctx;
  ctx.vertical = vertical;
  shape::StyleTable table;
  shape::shape_para(out, fonts, styles, story, 0, 0, story.text.size(), para, ctx, table, {});
  return out;
}

// The story composed with the process-wide fonts in one frame of the given size.
ComposedStory composed(Story story, bool vertical, Rect frame = {0, 0, 400, 300}) {
  Document doc;
  doc.spreads.push_back(share(test::spread_of(1, {test::frame_item(10, 1, frame)})));
  story.frames = {ItemId{10}};
  story.vertical = vertical;
  test::add_story(doc, std::move(story));
  return compose_story(doc, StoryId{1});
}

// One glyph of hb-shape's JSON output.
struct HbGlyph {
  std::uint32_t gid;
  int dx, dy, ax, ay;
};

std::vector<HbGlyph> hb_shape(const fonts::FontFace& face, const std::string& text, const char* direction) {
  const std::filesystem::path font = qv::test::temp_dir() / ("face_" + std::to_string(face.id()));
  if (!std::filesystem::exists(font)) qv::test::write_file(font, face.bytes());
  const std::string out = qv::test::run("hb-shape --output-format=json --no-glyph-names --face-index=" +
                                    std::to_string(face.index()) + " --direction=" + direction +
                                    " --language=en-us '" + font.string() + "' '" + text + "'");
  std::vector<HbGlyph> glyphs;
  static const qv::test::Regex one(R"re(\{"g":(\d+),"cl":\d+,"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+),"ay":(-?\d+)\})re");
  for (const qv::test::Match& m : qv::test::regex_matches(out, one)) {
    glyphs.push_back({std::uint32_t(std::stoul(m[1])), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                      std::stoi(m[5])});
  }
  return glyphs;
}

// Upright runs take the glyphs, vertical advances and origins HarfBuzz gives top to bottom; sideways
// runs (Latin, digits) are shaped as HarfBuzz shapes them horizontally. Nothing in vertical text
// carries the kashida flag.
TEST(VerticalText, ShapedAsHarfBuzzShapesUprightAndSidewaysRuns) {
  struct Case {
    const char* text;
    bool upright;
  };
  const Case cases[] = {{"「縦書き。」", true}, {"ー", true}, {"Vertical", false}, {"2026", false}};
  for (const char* family : {"BIZ UDMincho", "Noto Sans CJK JP"}) {
    const fonts::FaceRef face = with_noto_cjk().face(family, "Regular");
    ASSERT_EQ(face->family(), family);
    for (const Case& c : cases) {
      const std::string what = std::string(family) + ": " + c.text;
      const std::vector<shape::Glyph> ours = shaped(story_of({{c.text, in_font(family)}}), true);
      const std::vector<HbGlyph> theirs = hb_shape(*face, c.text, c.upright ? "ttb" : "ltr");
      ASSERT_EQ(ours.size(), theirs.size()) << what;
      const fonts::VMetrics& vm = fonts::VerticalFuncs::of(*face).metrics();
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const shape::Glyph& g = ours[i];
        const HbGlyph& h = theirs[i];
        EXPECT_EQ(g.glyph_id, h.gid) << what << " glyph " << i;
        EXPECT_EQ(g.turned, c.upright) << what << " glyph " << i;
        EXPECT_FALSE(g.kashida) << what;
        if (c.upright) {
          EXPECT_NEAR(g.advance / g.metrics().y_scale, -h.ay, 1e-6) << what << " glyph " << i;
          // The origin HarfBuzz gives, from the default one about the vertical origin.
          EXPECT_NEAR(g.y_offset / g.metrics().x_scale - face->advance(g.glyph_id) / 2, h.dx, 1e-6)
              << what << " glyph " << i;
          EXPECT_NEAR(-g.x_offset / g.metrics().y_scale - vm.origin(g.glyph_id), h.dy, 1e-6)
              << what << " glyph " << i;
        } else {
          EXPECT_NEAR(g.advance / g.metrics().x_scale, h.ax, 1e-6) << what << " glyph " << i;
          EXPECT_NEAR(g.x_offset / g.metrics().x_scale, h.dx, 1e-6) << what << " glyph " << i;
        }
      }
    }
  }
  // Horizontal frames shape the same text as before: nothing turned.
  for (const shape::Glyph& g : shaped(story_of({{"「縦書き。」", in_font("BIZ UDMincho")}}), false)) EXPECT_FALSE(g.turned);
}

// A face without vertical metrics of its own sets the characters that would stand upright sideways,
// shaped horizontally: the text still shows.
TEST(VerticalText, FacesWithoutVerticalMetricsLayUprightCharactersSideways) {
  const fonts::FaceRef face = with_noto_cjk().face("Source Sans 3", "Regular");
  ASSERT_FALSE(fonts::VerticalFuncs::of(*face).metrics().has_vertical_metrics());
  const std::vector<shape::Glyph> g = shaped(story_of({{"©§", in_font("Source Sans 3")}}), true);
  ASSERT_EQ(g.size(), 2u);
  for (const shape::Glyph& x : g) {
    EXPECT_EQ(x.face(), face);
    EXPECT_NE(x.glyph_id, 0u);
    EXPECT_EQ(x.glyph_id, face->glyph_for(x.ch));
    EXPECT_FALSE(x.turned);
    EXPECT_NEAR(x.advance, face->advance(x.glyph_id) * x.metrics().x_scale, 1e-9);
  }
}

// The frame's text space is turned a quarter, so a glyph drawn in it as it is lies sideways on the
// page, as Latin letters in vertical text do; an upright glyph takes a quarter turn back.
TEST(VerticalText, UprightGlyphsTurnBackAndSidewaysOnesDoNot) {
  const ComposedStory c = composed(story_of({{"漢A", in_font("BIZ UDMincho")}}), true);
  ASSERT_EQ(c.frames[0].lines.size(), 1u);
  const Line& line = c.frames[0].lines[0];
  ASSERT_EQ(line.glyphs.size(), 2u);
  const PlacedGlyph& kanji = line.glyphs[0];
  const PlacedGlyph& latin = line.glyphs[1];
  EXPECT_TRUE(kanji.shaper_flag);
  EXPECT_FALSE(latin.shaper_flag);
  const std::optional<Affine> turn = vertical_xf(line.glyphs, kanji, line.baseline);
  ASSERT_TRUE(turn.has_value());
  EXPECT_EQ(turn->b, -1.0);
  EXPECT_FALSE(vertical_xf(line.glyphs, latin, line.baseline).has_value());
  // The kanji's em runs one em down the line from its pen; the letter follows it.
  EXPECT_NEAR(kanji.advance, 12, 1e-9);
  EXPECT_NEAR(latin.x, kanji.x + 12, 1e-9);
}

// A tate-chu-yoko "12" is one upright block: one em along the line, its glyphs side by side across
// it within the em and about the line's middle.
TEST(VerticalText, TateChuYokoIsOneUprightBlock) {
  for (const char* digits : {"12", "123456"}) {
    const ComposedStory c = composed(
        story_of({{"縦", in_font("BIZ UDMincho")},
                  {digits, in_font("BIZ UDMincho", [](attrs::CharAttrs& a) { a.edit().tate_chu_yoko = true; })},
                  {"書", in_font("BIZ UDMincho")}}),
        true);
    ASSERT_EQ(c.frames[0].lines.size(), 1u) << digits;
    const Line& line = c.frames[0].lines[0];
    const std::size_t n = std::string_view(digits).size();
    ASSERT_EQ(line.glyphs.size(), n + 2) << digits;
    const PlacedGlyph& after = line.glyphs[n + 1];
    const double pen = line.glyphs[1].x;
    EXPECT_NEAR(after.x - pen, 12, 1e-9) << digits;  // the block takes one em along the line
    const fonts::FontFace& face = *line.glyphs[1].face;
    const double middle = line.baseline - (face.em_box().top + face.em_box().bottom) / 2 / face.units_per_em() * 12;
    double across0 = INFINITY, across1 = -INFINITY;
    for (std::size_t i = 1; i <= n; ++i) {
      const PlacedGlyph& g = line.glyphs[i];
      ASSERT_TRUE(line.glyphs.block_of(g) && line.glyphs.block_of(g)->upright) << digits;
      EXPECT_FALSE(g.shaper_flag) << digits;
      const std::optional<Affine> turn = vertical_xf(line.glyphs, g, line.baseline);
      ASSERT_TRUE(turn.has_value());
      // The glyph's advance box, turned: its baseline runs across the line.
      const double hadv = face.advance(g.gid) * g.sx;
      const Point a = turn->apply({g.x, line.baseline + g.y});
      const Point b = turn->apply({g.x + hadv, line.baseline + g.y});
      EXPECT_NEAR(a.x, b.x, 1e-9) << digits;
      EXPECT_GT(a.x, pen) << digits;
      EXPECT_LT(a.x, pen + 12) << digits;
      across0 = std::min({across0, a.y, b.y});
      across1 = std::max({across1, a.y, b.y});
    }
    EXPECT_LE(across1 - across0, 12 + 1e-9) << digits;
    EXPECT_NEAR((across0 + across1) / 2, middle, 1e-6) << digits;
  }
}

std::string kanji(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "注";
  return s;
}

AttrSet note(std::uint32_t rows = 2, std::uint32_t before = 1, std::uint32_t after = 1) {
  return in_font("BIZ UDMincho", [=](attrs::CharAttrs& a) {
    a.edit().warichu = true;
    a.edit().warichu_lines = rows;
    a.edit().warichu_chars_before_break = before;
    a.edit().warichu_chars_after_break = after;
  });
}

bool is_note(const PlacedGlyph& g) { return g.sy * g.face->units_per_em() < 9; }

// The rows of the line's note glyphs: glyph count per distinct y, top row first.
std::vector<std::size_t> rows_of(const Line& line) {
  std::map<double, std::size_t> rows;
  for (const PlacedGlyph& g : line.glyphs)
    if (is_note(g)) ++rows[g.y];
  std::vector<std::size_t> out;
  for (const auto& [y, count] : rows) out.push_back(count);
  return out;
}

TEST(VerticalText, InlineNotesStandInRowsInsideOneLine) {
  struct Case {
    std::size_t chars;
    std::uint32_t rows;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {{20, 2, {10, 10}}, {21, 2, {11, 10}}, {21, 3, {7, 7, 7}}, {2, 3, {1, 1}}};
  for (const bool vertical : {false, true}) {
    for (const Case& k : cases) {
      const std::string what = std::to_string(k.chars) + " in " + std::to_string(k.rows) + (vertical ? " vertical" : "");
      const ComposedStory c = composed(
          story_of({{"本文", in_font("BIZ UDMincho")}, {kanji(k.chars), note(k.rows)}, {"本文", in_font("BIZ UDMincho")}}),
          vertical);
      ASSERT_EQ(c.frames[0].lines.size(), 1u) << what;
      const Line& line = c.frames[0].lines[0];
      EXPECT_EQ(rows_of(line), k.expected) << what;
      // The note is as wide as its longest row of 6 pt characters; what follows it comes after that.
      const double note_width = 6.0 * double(k.expected.front());
      EXPECT_NEAR(line.end_x - line.glyphs[0].x, 48 + note_width, 1e-6) << what;
      EXPECT_NEAR(line.glyphs.back().x - line.glyphs[0].x, 36 + note_width, 1e-6) << what;
      // Two rows stay within the line's em box.
      for (const PlacedGlyph& g : line.glyphs) {
        if (k.expected.size() > 2) break;
        EXPECT_GE(g.y, -10.56 - 1e-6) << what;
        EXPECT_LE(g.y, 1.44 + 1e-6) << what;
      }
    }
  }
}

TEST(VerticalText, InlineNoteBreaksLeaveItsCountsOnEitherSide) {
  // 3 pt a character in the line (6 pt in two rows): a frame of 54 pt holds 本文 and two of them.
  for (const std::uint32_t least : {1u, 5u}) {
    const ComposedStory c =
        composed(story_of({{"本文本文", in_font("BIZ UDMincho")}, {kanji(20), note(2, least, least)}}), false,
                 {0, 0, 54.5, 300});
    std::vector<std::size_t> per_line;
    for (const Line& l : c.frames[0].lines) {
      std::size_t notes = 0;
      for (const PlacedGlyph& g : l.glyphs) notes += is_note(g) ? 1 : 0;
      if (notes > 0) per_line.push_back(notes);
    }
    ASSERT_GE(per_line.size(), 2u) << least;
    for (const std::size_t n : per_line) EXPECT_GE(n, least) << least;
    if (least == 1) {
      EXPECT_EQ(per_line.front(), 2u);
    }
  }
}

TEST(VerticalText, RubyCentredOverItsBaseAndBesideItInVerticalText) {
  const auto with_ruby = [](std::string reading) {
    return in_font("BIZ UDMincho", [reading](attrs::CharAttrs& a) { a.edit().ruby = reading; });
  };
  for (const bool vertical : {false, true}) {
    const ComposedStory c =
        composed(story_of({{"本", in_font("BIZ UDMincho")}, {"漢字", with_ruby("かんじ")}, {"本", in_font("BIZ UDMincho")}}),
                 vertical);
    const Line& line = c.frames[0].lines[0];
    std::vector<PlacedGlyph> ruby;
    for (const PlacedGlyph& g : line.glyphs)
      if (g.len == 0) ruby.push_back(g);
    ASSERT_EQ(ruby.size(), 3u) << vertical;
    const double base0 = line.glyphs[1].x, base1 = line.glyphs[2].x + line.glyphs[2].advance;
    const double ruby0 = ruby.front().x, ruby1 = ruby.back().x + ruby.back().advance;
    EXPECT_NEAR((ruby0 + ruby1) / 2, (base0 + base1) / 2, 1e-6) << vertical;
    for (const PlacedGlyph& r : ruby) {
      EXPECT_EQ(r.shaper_flag, vertical);
      EXPECT_NEAR(r.sy * r.face->units_per_em(), 6, 1e-9);
      // Above the base's em box (beside it to the right in vertical text: −y is the page's right).
      EXPECT_LT(r.y, -10.5) << vertical;
    }
    // The base row keeps its own glyphs: the caret at the base stays on the baseline.
    EXPECT_EQ(line.glyphs[1].y, 0.0);
  }
  // A reading much longer than its base is narrowed to overhang by one ruby character at each side.
  const ComposedStory c = composed(story_of({{"字", with_ruby("ながいながいよみ")}}), false);
  const Line& line = c.frames[0].lines[0];
  double r0 = INFINITY, r1 = -INFINITY;
  for (const PlacedGlyph& g : line.glyphs)
    if (g.len == 0) r0 = std::min(r0, g.x), r1 = std::max(r1, g.x + g.advance);
  EXPECT_NEAR(r1 - r0, 12 + 2 * 6, 1e-6);
  EXPECT_NEAR((r0 + r1) / 2, line.glyphs[0].x + 6, 1e-6);
}

// A run cut into pieces of two styles (here by their tracking) that carry one reading gets it once,
// centred on all of them, and not once a piece.
TEST(VerticalText, AReadingPiecesShareIsSetOnceOverThemAll) {
  const auto piece = [](double tracking) {
    return in_font("BIZ UDMincho", [tracking](attrs::CharAttrs& a) {
      a.edit().ruby = std::string("かんじ");
      a.edit().tracking = tracking;
    });
  };
  const ComposedStory c =
      composed(story_of({{"漢", piece(0)}, {"字", piece(50)}, {"漢", piece(0)}, {"字", piece(50)}}), false);
  const Line& line = c.frames[0].lines[0];
  std::vector<PlacedGlyph> ruby;
  for (const PlacedGlyph& g : line.glyphs)
    if (g.len == 0) ruby.push_back(g);
  ASSERT_EQ(ruby.size(), 3u);
  const double base0 = line.glyphs[0].x, base1 = line.glyphs[3].x + line.glyphs[3].advance;
  EXPECT_NEAR((ruby.front().x + ruby.back().x + ruby.back().advance) / 2, (base0 + base1) / 2, 1e-6);
}

// Carets and the highlight keep to their rows: a selection of ruby'd text is drawn on the base row
// below the reading, the caret stands on the base's baseline, and the rows of an inline note are rows
// of their own that the caret reaches one after the other.
TEST(VerticalText, CaretsAndHighlightKeepToTheirRows) {
  const AttrSet reading = in_font("BIZ UDMincho", [](attrs::CharAttrs& a) { a.edit().ruby = std::string("かんじ"); });
  const ComposedStory c = composed(story_of({{"本", in_font("BIZ UDMincho")}, {"漢字", reading}}), false);
  const Line& line = c.frames[0].lines[0];
  double ruby_baseline = INFINITY;
  for (const PlacedGlyph& g : line.glyphs)
    if (g.len == 0) ruby_baseline = std::min(ruby_baseline, line.baseline + g.y);
  ASSERT_TRUE(std::isfinite(ruby_baseline));
  const std::vector<Quad> quads = highlight_frame(c.frames[0], 3, 9);
  ASSERT_FALSE(quads.empty());
  for (const Quad& q : quads) EXPECT_GT(q[0].y, ruby_baseline);
  const std::optional<CaretPos> at = caret(c, 3);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->y, line.baseline);

  const ComposedStory n = composed(story_of({{"本文", in_font("BIZ UDMincho")}, {kanji(8), note(2)}}), false);
  const Line& noted = n.frames[0].lines[0];
  std::set<double> rows;
  for (const PlacedGlyph& g : noted.glyphs)
    if (is_note(g)) rows.insert(noted.baseline + g.y);
  ASSERT_EQ(rows.size(), 2u);
  const double x = noted.glyphs[3].x + 1;
  const std::optional<double> next = adjacent_row(noted, false, x, *rows.begin());
  ASSERT_TRUE(next.has_value());
  EXPECT_NEAR(*next, *rows.rbegin(), 1e-9);
}

TEST(VerticalText, OneEmphasisMarkPerBaseCharacter) {
  for (const bool vertical : {false, true}) {
    const ComposedStory c = composed(
        story_of({{"強調 文字", in_font("BIZ UDMincho", [](attrs::CharAttrs& a) { a.edit().kenten = true; })}}), vertical);
    const Line& line = c.frames[0].lines[0];
    std::vector<PlacedGlyph> base, marks;
    for (const PlacedGlyph& g : line.glyphs) (g.len == 0 ? marks : base).push_back(g);
    ASSERT_EQ(base.size(), 5u);
    ASSERT_EQ(marks.size(), 4u) << vertical;  // none for the space
    const fonts::FontFace& face = *marks[0].face;
    const std::uint32_t sesame = face.glyph_for(0xFE45);
    for (std::size_t i = 0, b = 0; i < marks.size(); ++i, ++b) {
      if (b == 2) ++b;  // the space
      const double centre = base[b].x + base[b].advance / 2;
      const double mark = vertical ? marks[i].x + marks[i].advance / 2
                                   : marks[i].x + face.advance(marks[i].gid) * marks[i].sx / 2;
      EXPECT_NEAR(mark, centre, 0.5) << vertical << " mark " << i;
      if (!vertical) {
        EXPECT_EQ(marks[i].gid, sesame);
      }
      EXPECT_EQ(marks[i].offset, base[b].offset);
    }
  }
}

// Visual order of a line as the placed glyphs stand from left to right, as characters.
std::u32string visual(const Line& line, std::string_view text) {
  std::vector<std::pair<double, char32_t>> at;
  for (const PlacedGlyph& g : line.glyphs) {
    if (g.len == 0) continue;
    std::size_t pos = line.byte_of(g);
    char32_t c = utf8::next_code_point(text, pos);
    // A mirrored character shows its mirror's glyph.
    const char32_t mirror = char32_t(u_charMirror(UChar32(c)));
    if (mirror != c && g.gid != g.face->glyph_for(c) && g.gid == g.face->glyph_for(mirror)) c = mirror;
    at.emplace_back(g.x, c);
  }
  std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::u32string out;
  for (const auto& [x, c] : at) out.push_back(c);
  return out;
}

std::u32string decoded(std::string_view s) {
  std::u32string out;
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t c = utf8::next_code_point(s, pos);
    if (c != '\n' && c != 0x202B && c != 0x202A && c != 0x202C) out.push_back(c);
  }
  return out;
}

TEST(VerticalText, CharacterDirectionEmbedsTheRunForTheBidiAlgorithm) {
  const AttrSet rtl = [](attrs::CharAttrs& a) { a.edit().character_direction = attrs::CharacterDirection::rightToLeft; };
  const AttrSet ltr = [](attrs::CharAttrs& a) { a.edit().character_direction = attrs::CharacterDirection::leftToRight; };
  struct Case {
    std::vector<TextRun> runs;
    std::string fribidi_input;  // the same text with the run between embedding marks
  };
  const Case cases[] = {
      {{{"start "}, {"one two", rtl}, {" end"}}, "start \u202Bone two\u202C end"},
      {{{"ab "}, {"cd אבג (ef)", rtl}, {" gh"}}, "ab \u202Bcd אבג (ef)\u202C gh"},
      {{{"אב "}, {"cd ef", ltr}, {" גד"}}, "אב \u202Acd ef\u202C גד"},
  };
  for (const Case& k : cases) {
    const Story story = story_of(k.runs);
    const std::string text = story.text;
    const ComposedStory c = composed(story, false, {0, 0, 500, 100});
    ASSERT_EQ(c.frames[0].lines.size(), 1u) << text;
    const std::string theirs = qv::test::run("printf '%s' '" + k.fribidi_input + "' | fribidi --nopad --nobreak --ltr");
    EXPECT_EQ(visual(c.frames[0].lines[0], text), decoded(theirs)) << text << " / fribidi: " << theirs;
  }
}

TEST(VerticalText, DigitFormsAreTheMatchingDigitsHandedToTheShaper) {
  const std::vector<shape::Glyph> ours = shaped(
      story_of({{"0123456789", in_font("Noto Sans Arabic", [](attrs::CharAttrs& a) { a.edit().digits = attrs::Digits::arabic; })}}),
      false);
  ASSERT_EQ(ours.size(), 10u);
  const std::vector<HbGlyph> theirs = hb_shape(*ours[0].face(), "٠١٢٣٤٥٦٧٨٩", "ltr");
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].glyph_id, theirs[i].gid) << i;
    EXPECT_EQ(ours[i].ch, U'0' + char32_t(i));  // the glyph still stands for the story's digit
    EXPECT_EQ(ours[i].text_pos, i);
  }
  // Farsi and Hindi digits: the Extended Arabic-Indic and Devanagari characters.
  for (const auto& [digits, zero] : {std::pair{attrs::Digits::farsi, U'\u06F0'}, std::pair{attrs::Digits::hindi, U'\u0966'}}) {
    const std::vector<shape::Glyph> g =
        shaped(story_of({{"7", in_font("Noto Sans Arabic", [d = digits](attrs::CharAttrs& a) { a.edit().digits = d; })}}), false);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].glyph_id, g[0].face()->glyph_for(zero + 7));
  }
}

}  // namespace
}  // namespace qv::compose
