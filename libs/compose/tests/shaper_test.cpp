#include "compose/shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/line_breaks.hpp"
#include "doc/story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace qv::shape {
namespace {

// One paragraph's story with runs of the given formats over the given texts.
struct Para {
  std::vector<std::pair<std::string, CharFormat>> runs;
  ParaFormat format;
};

Story story_of(const Para& p) {
  std::string text;
  for (const auto& r : p.runs) text += r.first;
  Story s = Story::with_text(StoryId{1}, text, p.format);
  s.chars.clear();
  for (const auto& [t, f] : p.runs) s.chars.push_back(CharRun(f, t.size()));
  return s;
}

CharFormat with(std::function<void(attrs::CharAttrs&)> set, std::string style = "[None]") {
  CharFormat f;
  f.style = std::move(style);
  set(f.over);
  return f;
}

struct Shaped {
  std::vector<Glyph> glyphs;
  StyleTable table;
};

Shaped shape(const Story& story, const styles::Styles& styles = {}, const SubstCtx& ctx = {},
             const ShapingSettings& settings = {}, std::span<const overlay::Overlay> line_overlays = {}) {
  Shaped out;
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  const styles::ResolvedPara para = styles.resolve_para(story.paras[0].style, story.paras[0].para, story.paras[0].chars);
  shape_para(out.glyphs, fonts, styles, story, 0, 0, story.text.size(), para, ctx, out.table, settings, line_overlays);
  return out;
}

Shaped shape_text(const std::string& text, std::function<void(attrs::CharAttrs&)> set = [](attrs::CharAttrs&) {}) {
  return shape(story_of({{{text, with(std::move(set))}}, {}}));
}

double total_advance(const std::vector<Glyph>& g) {
  double sum = 0;
  for (const Glyph& x : g) sum += x.advance;
  return sum;
}

TEST(ShapePara, EqualLooksShareOneRunStyle) {
  styles::Styles styles;
  styles::CharacterStyle red;
  red.name = "Red";
  red.chars.edit().fill = "Red";
  styles.character.push_back(red);
  // Local red, then red through the character style: the same resolved attributes.
  const Story story = story_of({{{"ab", with([](attrs::CharAttrs& a) { a.edit().fill = "Red"; })},
                                 {"cd", with([](attrs::CharAttrs&) {}, "Red")},
                                 {"ef", with([](attrs::CharAttrs& a) { a.edit().fill = "Blue"; })}},
                                {}});
  const Shaped s = shape(story, styles);
  ASSERT_EQ(s.glyphs.size(), 6u);
  EXPECT_EQ(s.table.size(), 2u);
  EXPECT_EQ(s.glyphs[0].style, s.glyphs[3].style);
  EXPECT_NE(s.glyphs[0].style, s.glyphs[4].style);
  EXPECT_EQ(s.table[s.glyphs[0].style].fill, "Red");
  EXPECT_EQ(s.table[s.glyphs[5].style].fill, "Blue");
}

TEST(ShapePara, MixedDirectionsInLogicalOrder) {
  ParaFormat rtl;
  rtl.para.edit().direction = attrs::TextDirection::rightToLeft;
  const Story story = story_of({{{"سلام abc", with([](attrs::CharAttrs& a) { a.edit().font_family = "Noto Sans Arabic"; })}}, rtl});
  const Shaped s = shape(story);
  std::vector<std::size_t> pos;
  for (const Glyph& g : s.glyphs) pos.push_back(g.text_pos);
  // Seen, lam-alef, meem, space from Noto Sans Arabic; a, b, c from the fallback face.
  EXPECT_EQ(pos, (std::vector<std::size_t>{0, 2, 6, 8, 9, 10, 11}));
  EXPECT_EQ(s.glyphs[1].text_len, 4u);  // the ligature stands for two letters
  EXPECT_TRUE(s.glyphs[0].rtl);
  EXPECT_FALSE(s.glyphs[4].rtl);
  EXPECT_EQ(s.glyphs[0].face->family(), "Noto Sans Arabic");
  EXPECT_EQ(s.glyphs[4].face->family(), "Source Sans 3");  // Latin fallback
  EXPECT_EQ(s.glyphs[4].ch, U'a');
  EXPECT_EQ(s.glyphs[1].ch, U'ل');
}

TEST(ShapePara, RightToLeftRunsComeMirroredOnce) {
  // In a right-to-left run the shaping engine puts the mirror glyph in for "(": the glyph says so, so
  // bidirectional resolution leaves it alone. Left to right nothing is mirrored.
  const auto arabic = [](attrs::CharAttrs& a) { a.edit().font_family = "Noto Sans Arabic"; };
  ParaFormat rtl;
  rtl.para.edit().direction = attrs::TextDirection::rightToLeft;
  const Shaped r = shape(story_of({{{"(ب)", with(arabic)}}, rtl}));
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_EQ(r.glyphs[0].ch, U'(');
  // The Arabic face has no brackets: they come from the Latin fallback face.
  EXPECT_EQ(r.glyphs[0].face->family(), "Source Sans 3");
  EXPECT_EQ(r.glyphs[0].glyph_id, r.glyphs[0].face->glyph_for(U')'));
  EXPECT_TRUE(r.glyphs[0].rtl);
  const Shaped l = shape(story_of({{{"a(b)", {}}}, {}}));
  EXPECT_EQ(l.glyphs[1].glyph_id, l.glyphs[1].face->glyph_for(U'('));
  EXPECT_FALSE(l.glyphs[1].rtl);
}

TEST(ShapePara, KashidaFlagsAreTheEnginesSafeToInsertTatweel) {
  const std::string text = "بسم الله الرحمن الرحيم";
  const Shaped s = shape_text(text, [](attrs::CharAttrs& a) {
    a.edit().font_family = "Noto Sans Arabic";
    a.edit().language = "Arabic";
  });
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Noto Sans Arabic", "Regular");
  fonts::ShapeContext ctx;
  ctx.language = "ar";
  const std::vector<fonts::ShapedGlyph> want = fonts::shape_with_context(*face, text, {}, ctx);
  ASSERT_EQ(s.glyphs.size(), want.size());
  int kashidas = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.glyphs[i].glyph_id, want[i].glyph_id) << i;
    EXPECT_EQ(s.glyphs[i].kashida, want[i].safe_to_insert_tatweel) << i;
    kashidas += s.glyphs[i].kashida;
  }
  EXPECT_GT(kashidas, 0);
  // Never in a vertical frame.
  SubstCtx vertical;
  vertical.vertical = true;
  for (const Glyph& g : shape(story_of({{{text, with([](attrs::CharAttrs& a) { a.edit().font_family = "Noto Sans Arabic"; })}}, {}}), {}, vertical).glyphs) {
    EXPECT_FALSE(g.kashida);
  }
}

TEST(ShapePara, MetricsInPoints) {
  const Shaped s = shape_text("Hx", [](attrs::CharAttrs& a) {
    a.edit().size = 20;
    a.edit().h_scale = 2;
    a.edit().v_scale = 0.5;
    a.edit().baseline_shift = 3;
    a.edit().leading = attrs::Leading::points(30);
  });
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  const double upem = face->units_per_em();
  const Glyph& h = s.glyphs.at(0);
  EXPECT_EQ(h.face, face);
  EXPECT_DOUBLE_EQ(h.x_scale, 20 * 2 / upem);
  EXPECT_DOUBLE_EQ(h.y_scale, 20 * 0.5 / upem);
  EXPECT_DOUBLE_EQ(h.advance, face->advance(face->glyph_for(U'H')) * h.x_scale);
  EXPECT_DOUBLE_EQ(h.ascent, face->ascent() * h.y_scale);
  EXPECT_DOUBLE_EQ(h.cap_height, face->cap_height() * h.y_scale);
  EXPECT_DOUBLE_EQ(h.space_width, face->advance(face->glyph_for(U' ')) * h.x_scale);
  EXPECT_EQ(h.size, 20);
  EXPECT_EQ(h.leading, 30);
  EXPECT_EQ(h.baseline_offset, 3);
  EXPECT_NEAR(h.em_box_ratio, 1.0, 1e-9);  // no baseline table: 0.88 above, 0.12 below
  EXPECT_EQ(h.text_pos, 0u);
  EXPECT_EQ(h.text_len, 1u);

  // Automatic leading from the settings; superscript from them too.
  ShapingSettings settings;
  settings.auto_leading = 1.5;
  const Story sup = story_of({{{"x", with([](attrs::CharAttrs& a) { a.edit().position = attrs::Position::superscript; })}}, {}});
  const Glyph g = shape(sup, {}, {}, settings).glyphs.at(0);
  EXPECT_DOUBLE_EQ(g.size, 12 * 0.583);
  EXPECT_DOUBLE_EQ(g.baseline_offset, 12 * 0.333);
  EXPECT_DOUBLE_EQ(g.leading, 12 * 1.5);
}

TEST(ShapePara, SpacingKerningLigaturesAndFeatures) {
  const auto advances = [](const std::string& text, std::function<void(attrs::CharAttrs&)> set) {
    return total_advance(shape_text(text, std::move(set)).glyphs);
  };
  const auto none = [](attrs::CharAttrs&) {};
  // Tracking of 100 at 12 points adds 1.2 points after every character.
  EXPECT_NEAR(advances("abc", [](attrs::CharAttrs& a) { a.edit().tracking = 100; }), advances("abc", none) + 3 * 1.2, 1e-9);
  // Kerning: the font's pairs by default; none and a manual amount switch them off.
  const double av = advances("AV", none);
  const double av_none = advances("AV", [](attrs::CharAttrs& a) { a.edit().kerning = attrs::Kerning{attrs::Kerning::Kind::none, 0}; });
  EXPECT_LT(av, av_none);
  EXPECT_NEAR(advances("AV", [](attrs::CharAttrs& a) { a.edit().kerning = attrs::Kerning::manual(-50); }), av_none - 2 * 0.6, 1e-9);
  EXPECT_EQ(advances("AV", [](attrs::CharAttrs& a) { a.edit().kerning = attrs::Kerning{attrs::Kerning::Kind::optical, 0}; }), av);

  // Ligatures: "fi" is one glyph standing for two characters unless the run turns them off.
  const Shaped lig = shape_text("fi");
  ASSERT_EQ(lig.glyphs.size(), 1u);
  EXPECT_EQ(lig.glyphs[0].text_len, 2u);
  EXPECT_EQ(shape_text("fi", [](attrs::CharAttrs& a) { a.edit().ligatures = false; }).glyphs.size(), 2u);
  EXPECT_EQ(shape_text("fi", [](attrs::CharAttrs& a) { a.edit().otf_features = std::vector<std::string>{"-liga"}; }).glyphs.size(), 2u);

  // OpenType features from the run's list: small capitals change the glyph.
  const std::uint32_t plain = shape_text("a").glyphs.at(0).glyph_id;
  EXPECT_NE(shape_text("a", [](attrs::CharAttrs& a) { a.edit().otf_features = std::vector<std::string>{"smcp"}; }).glyphs.at(0).glyph_id, plain);
  EXPECT_NE(shape_text("a", [](attrs::CharAttrs& a) { a.edit().capitalization = attrs::Capitalization::smallCaps; }).glyphs.at(0).glyph_id, plain);
  // Figures: old-style one.
  EXPECT_NE(shape_text("1", [](attrs::CharAttrs& a) { a.edit().otf_features = std::vector<std::string>{"onum"}; }).glyphs.at(0).glyph_id,
            shape_text("1").glyphs.at(0).glyph_id);
}

TEST(ShapePara, ValuesFromFilesAreClamped) {
  struct Case {
    const char* name;
    std::function<void(attrs::CharAttrs&)> set;
    double size;
  };
  const Case cases[] = {
      {"NaN size", [](attrs::CharAttrs& a) { a.edit().size = std::nan(""); }, 12},
      {"huge size", [](attrs::CharAttrs& a) { a.edit().size = 1e300; }, 1296},
      {"negative size", [](attrs::CharAttrs& a) { a.edit().size = -5; }, 0.1},
      {"infinite scale", [](attrs::CharAttrs& a) { a.edit().h_scale = INFINITY; a.edit().tracking = std::nan(""); a.edit().baseline_shift = -INFINITY; }, 12},
  };
  for (const Case& c : cases) {
    const Shaped s = shape_text("Ab", c.set);
    ASSERT_EQ(s.glyphs.size(), 2u) << c.name;
    for (const Glyph& g : s.glyphs) {
      EXPECT_EQ(g.size, c.size) << c.name;
      EXPECT_TRUE(std::isfinite(g.advance) && std::isfinite(g.x_scale) && std::isfinite(g.baseline_offset)) << c.name;
    }
  }
}

TEST(ShapePara, GlyphFallbackByScript) {
  const Story story = story_of({{{"a漢", with([](attrs::CharAttrs& a) { a.edit().language = "Japanese"; })}}, {}});
  const Shaped on = shape(story);
  ASSERT_EQ(on.glyphs.size(), 2u);
  EXPECT_EQ(on.glyphs[0].face->family(), "Source Serif 4");
  EXPECT_EQ(on.glyphs[1].face->family(), "Shippori Mincho");  // Han in Japanese text
  EXPECT_NE(on.glyphs[1].glyph_id, 0u);
  EXPECT_EQ(on.glyphs[1].lang, (std::array<char, 4>{'j', 'a', 0, 0}));
  // The same character in a Chinese run of the same paragraph takes the Chinese face.
  const Story mixed = story_of({{{"漢", with([](attrs::CharAttrs& a) { a.edit().language = "Japanese"; })},
                                 {"漢", with([](attrs::CharAttrs& a) { a.edit().language = "Chinese: Simplified"; })}},
                                {}});
  const Shaped both = shape(mixed);
  ASSERT_EQ(both.glyphs.size(), 2u);
  EXPECT_EQ(both.glyphs[0].face->family(), "Shippori Mincho");
  EXPECT_EQ(both.glyphs[1].face->family(), "Noto Sans CJK SC");
  ShapingSettings off;
  off.glyph_fallback = false;
  const Shaped without = shape(story, {}, {}, off);
  EXPECT_EQ(without.glyphs[1].face->family(), "Source Serif 4");
  EXPECT_EQ(without.glyphs[1].glyph_id, 0u);
}

TEST(ShapePara, ClustersAndBreaks) {
  // Thai: a consonant with two marks is one cluster of three glyphs; the cluster's last glyph carries
  // the break class of the cluster's end.
  const Shaped thai = shape_text("ที่นี่", [](attrs::CharAttrs& a) { a.edit().font_family = "Noto Sans Thai"; });
  ASSERT_GE(thai.glyphs.size(), 3u);
  EXPECT_FALSE(thai.glyphs[0].cluster_tail);
  EXPECT_TRUE(thai.glyphs[1].cluster_tail);
  EXPECT_TRUE(thai.glyphs[2].cluster_tail);
  EXPECT_EQ(thai.glyphs[1].text_pos, 0u);
  EXPECT_EQ(thai.glyphs[1].text_len, 9u);
  EXPECT_EQ(thai.glyphs[0].break_after, NO_BREAK);  // only the cluster's last glyph carries its break
  EXPECT_EQ(thai.glyphs[2].break_after, line_breaks("ที่นี่")[9]);
  EXPECT_EQ(thai.glyphs.back().break_after, MAY_BREAK);

  const Shaped latin = shape_text("fine day\u2028x");
  std::vector<std::uint8_t> got;
  for (const Glyph& g : latin.glyphs) got.push_back(g.break_after);
  // fi (ligature), n, e, space, d, a, y, line separator, x
  EXPECT_EQ(got, (std::vector<std::uint8_t>{NO_BREAK, NO_BREAK, NO_BREAK, MAY_BREAK, NO_BREAK, NO_BREAK, NO_BREAK,
                                            MUST_BREAK, MAY_BREAK}));
  // A run that forbids breaks keeps them inside it, not at its end.
  const Story nb = story_of({{{"a b ", with([](attrs::CharAttrs& a) { a.edit().no_break = true; })}, {"c d", {}}}, {}});
  std::vector<std::uint8_t> nb_got;
  for (const Glyph& g : shape(nb).glyphs) nb_got.push_back(g.break_after);
  EXPECT_EQ(nb_got, (std::vector<std::uint8_t>{NO_BREAK, NO_BREAK, NO_BREAK, MAY_BREAK, NO_BREAK, MAY_BREAK, MAY_BREAK}));
}

TEST(ShapePara, HiddenConditionsAndLineOverlays) {
  styles::Styles styles;
  styles::CharacterStyle big;
  big.name = "Big";
  big.chars.edit().size = 20;
  styles.character.push_back(big);
  const Story story = story_of({{{"ab", {}}, {"cd", with([](attrs::CharAttrs& a) { a.edit().conditions = std::vector<std::string>{"Draft"}; })}, {"ef", {}}}, {}});
  SubstCtx ctx;
  ctx.hidden_conditions = {"Draft"};
  const overlay::Overlay line[] = {{1, 5, "Big"}};
  const Shaped s = shape(story, styles, ctx, {}, line);
  std::string shown;
  std::vector<double> sizes;
  for (const Glyph& g : s.glyphs) {
    utf8::append(shown, g.ch);
    sizes.push_back(g.size);
  }
  EXPECT_EQ(shown, "abef");
  EXPECT_EQ(sizes, (std::vector<double>{12, 20, 20, 12}));
}

TEST(ShapePara, DamagedRunsAndRanges) {
  // Runs that do not cover the text, a run ending inside a character, a range past the text.
  Story story = Story::with_text(StoryId{1}, "éa漢", {});
  story.chars = {CharRun(with([](attrs::CharAttrs& a) { a.edit().size = 9; }), 1)};
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  const styles::Styles styles;
  const styles::ResolvedPara para = styles.resolve_para("[Basic Paragraph]", {}, {});
  StyleTable table;
  std::vector<Glyph> out;
  shape_para(out, fonts, styles, story, 0, 0, 999, para, {}, table, {});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].size, 9);   // the run's end is moved to the end of é
  EXPECT_EQ(out[1].size, 12);  // text past the runs takes the default format
  out.clear();
  shape_para(out, fonts, styles, story, 0, 5, 2, para, {}, table, {});
  EXPECT_TRUE(out.empty());
}

TEST(ShapePara, HyphenAfterAGlyph) {
  const Shaped s = shape_text("ab", [](attrs::CharAttrs& a) { a.edit().size = 10; });
  const Glyph h = hyphen_after(s.glyphs[0]);
  EXPECT_EQ(h.ch, U'-');
  EXPECT_EQ(h.text_len, 0u);
  EXPECT_EQ(h.text_pos, 1u);
  EXPECT_EQ(h.glyph_id, h.face->glyph_for(U'-'));
  EXPECT_DOUBLE_EQ(h.advance, h.face->advance(h.glyph_id) * s.glyphs[0].x_scale);
  EXPECT_EQ(h.style, s.glyphs[0].style);
  EXPECT_EQ(h.size, 10);
}

}  // namespace
}  // namespace qv::shape
