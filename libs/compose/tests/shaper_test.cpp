#include "compose/shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/line_breaks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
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

// A paragraph holds each run's face and metrics once, not once a glyph: the 100,000 glyphs of one
// word in one run share one record, and a glyph's own part stays small, so that a word of a
// megabyte is shaped in about a hundred megabytes. Mixed runs share a record per run.
TEST(ShapePara, AWordsGlyphsShareTheirRunsMetrics) {
  std::string word;
  for (int i = 0; i < 50'000; ++i) word += "ab";
  const Shaped one = shape_text(word);
  ASSERT_EQ(one.glyphs.size(), word.size());
  std::set<const RunMetrics*> records;
  for (const Glyph& g : one.glyphs) records.insert(g.run.get());
  EXPECT_EQ(records.size(), 1u);
  ASSERT_TRUE(one.glyphs[0].face());
  EXPECT_GT(one.glyphs[0].metrics().size, 0);
  EXPECT_LE(sizeof(Glyph), 112u);

  const Story mixed = story_of({{{"small ", with([](attrs::CharAttrs&) {})},
                                 {"large", with([](attrs::CharAttrs& a) { a.edit().size = 20; })}},
                                {}});
  const Shaped two = shape(mixed);
  records.clear();
  for (const Glyph& g : two.glyphs) records.insert(g.run.get());
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(two.glyphs.back().metrics().size, 20);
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
  EXPECT_EQ(s.glyphs[0].face()->family(), "Noto Sans Arabic");
  EXPECT_EQ(s.glyphs[4].face()->family(), "Source Sans 3");  // Latin fallback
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
  EXPECT_EQ(r.glyphs[0].face()->family(), "Source Sans 3");
  EXPECT_EQ(r.glyphs[0].glyph_id, r.glyphs[0].face()->glyph_for(U')'));
  EXPECT_TRUE(r.glyphs[0].rtl);
  const Shaped l = shape(story_of({{{"a(b)", {}}}, {}}));
  EXPECT_EQ(l.glyphs[1].glyph_id, l.glyphs[1].face()->glyph_for(U'('));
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
  EXPECT_EQ(h.face(), face);
  EXPECT_DOUBLE_EQ(h.metrics().x_scale, 20 * 2 / upem);
  EXPECT_DOUBLE_EQ(h.metrics().y_scale, 20 * 0.5 / upem);
  EXPECT_DOUBLE_EQ(h.advance, face->advance(face->glyph_for(U'H')) * h.metrics().x_scale);
  EXPECT_DOUBLE_EQ(h.metrics().ascent, face->ascent() * h.metrics().y_scale);
  EXPECT_DOUBLE_EQ(h.metrics().cap_height, face->cap_height() * h.metrics().y_scale);
  EXPECT_DOUBLE_EQ(h.metrics().space_width, face->advance(face->glyph_for(U' ')) * h.metrics().x_scale);
  EXPECT_EQ(h.metrics().size, 20);
  EXPECT_EQ(h.metrics().leading, 30);
  EXPECT_EQ(h.metrics().baseline_offset, 3);
  EXPECT_NEAR(h.metrics().em_box_ratio, 1.0, 1e-9);  // no baseline table: 0.88 above, 0.12 below
  EXPECT_EQ(h.text_pos, 0u);
  EXPECT_EQ(h.text_len, 1u);

  // Automatic leading from the settings; superscript from them too.
  ShapingSettings settings;
  settings.auto_leading = 1.5;
  const Story sup = story_of({{{"x", with([](attrs::CharAttrs& a) { a.edit().position = attrs::Position::superscript; })}}, {}});
  const Glyph g = shape(sup, {}, {}, settings).glyphs.at(0);
  EXPECT_DOUBLE_EQ(g.metrics().size, 12 * 0.583);
  EXPECT_DOUBLE_EQ(g.metrics().baseline_offset, 12 * 0.333);
  EXPECT_DOUBLE_EQ(g.metrics().leading, 12 * 1.5);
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
      EXPECT_EQ(g.metrics().size, c.size) << c.name;
      EXPECT_TRUE(std::isfinite(g.advance) && std::isfinite(g.metrics().x_scale) &&
                  std::isfinite(g.metrics().baseline_offset))
          << c.name;
    }
  }
}

TEST(ShapePara, GlyphFallbackByScript) {
  const Story story = story_of({{{"a漢", with([](attrs::CharAttrs& a) { a.edit().language = "Japanese"; })}}, {}});
  const Shaped on = shape(story);
  ASSERT_EQ(on.glyphs.size(), 2u);
  EXPECT_EQ(on.glyphs[0].face()->family(), "Source Serif 4");
  EXPECT_EQ(on.glyphs[1].face()->family(), "Shippori Mincho");  // Han in Japanese text
  EXPECT_NE(on.glyphs[1].glyph_id, 0u);
  EXPECT_EQ(on.glyphs[1].metrics().lang, (std::array<char, 4>{'j', 'a', 0, 0}));
  // The same character in a Chinese run of the same paragraph takes the Chinese face.
  const Story mixed = story_of({{{"漢", with([](attrs::CharAttrs& a) { a.edit().language = "Japanese"; })},
                                 {"漢", with([](attrs::CharAttrs& a) { a.edit().language = "Chinese: Simplified"; })}},
                                {}});
  const Shaped both = shape(mixed);
  ASSERT_EQ(both.glyphs.size(), 2u);
  EXPECT_EQ(both.glyphs[0].face()->family(), "Shippori Mincho");
  EXPECT_EQ(both.glyphs[1].face()->family(), "Noto Sans CJK SC");
  ShapingSettings off;
  off.glyph_fallback = false;
  const Shaped without = shape(story, {}, {}, off);
  EXPECT_EQ(without.glyphs[1].face()->family(), "Source Serif 4");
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
    sizes.push_back(g.metrics().size);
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
  EXPECT_EQ(out[0].metrics().size, 9);   // the run's end is moved to the end of é
  EXPECT_EQ(out[1].metrics().size, 12);  // text past the runs takes the default format
  out.clear();
  shape_para(out, fonts, styles, story, 0, 5, 2, para, {}, table, {});
  EXPECT_TRUE(out.empty());
}

// Every value of a glyph, for comparing glyphs whole.
auto values_of(const Glyph& g) {
  return std::tuple(g.face(), g.text_pos, g.text_len, g.ch, g.glyph_id, g.style, g.advance, g.x_offset,
                    g.metrics().x_scale, g.y_offset, g.metrics().y_scale, g.metrics().size,
                    g.metrics().leading, g.metrics().ascent, g.metrics().descent, g.metrics().cap_height,
                    g.metrics().x_height, g.metrics().em_box_ratio, g.metrics().baseline_offset,
                    g.metrics().space_width, g.hang, g.metrics().leading_model,
                    g.metrics().character_alignment, g.break_after, g.as_space, g.no_justify, g.cluster_tail,
                    g.metrics().no_break, g.metrics().allow_kashidas, g.kashida, g.label, g.turned,
                    g.metrics().direction, g.rtl, g.source, g.metrics().lang);
}

TEST(ShapePara, ReshapedOverOtherGlyphsAsIfShapedAnew) {
  // A paragraph with two faces and a run of another size, shaped over what a list held before: nothing,
  // a longer paragraph in another face, a shorter one, and glyphs whose every value was spoiled.
  const auto arabic = [](attrs::CharAttrs& a) { a.edit().font_family = "Noto Sans Arabic"; };
  const Story story = story_of({{{"Plain words, ", with([](attrs::CharAttrs&) {})},
                                 {"سلام", with(arabic)},
                                 {" and larger ﬁne text", with([](attrs::CharAttrs& a) { a.edit().size = 20; })}},
                                {}});
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  const styles::Styles styles;
  const styles::ResolvedPara para = styles.resolve_para(story.paras[0].style, story.paras[0].para, story.paras[0].chars);
  StyleTable table;
  std::vector<Glyph> want;
  shape_para(want, fonts, styles, story, 0, 0, story.text.size(), para, {}, table, {});
  ASSERT_GT(want.size(), 20u);

  const Shaped longer = shape(story_of({{{std::string(80, 'x') + " سلام سلام", with(arabic)}}, {}}));
  const Shaped shorter = shape_text("ab");
  std::vector<Glyph> spoiled = want;
  for (Glyph& g : spoiled) {
    g = Glyph{};
    g.advance = g.own_run().size = g.x_offset = g.hang = 99;
    g.break_after = 3;
    g.cluster_tail = g.label = g.turned = g.rtl = true;
    g.source = UprightBlock{true, 1, 2, 3};
  }
  const std::vector<std::pair<const char*, std::vector<Glyph>>> before = {
      {"empty", {}}, {"longer", longer.glyphs}, {"shorter", shorter.glyphs}, {"spoiled", spoiled}};
  for (const auto& [name, held] : before) {
    std::vector<Glyph> got = held;
    reshape_para(got, fonts, styles, story, 0, 0, story.text.size(), para, {}, table, {});
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(values_of(got[i]) == values_of(want[i])) << name << " " << i;
    // An empty range leaves no glyph of what was held.
    got = held;
    reshape_para(got, fonts, styles, story, 0, 5, 2, para, {}, table, {});
    EXPECT_TRUE(got.empty()) << name;
    // With spare glyphs beside the list, none or spoiled ones: the same glyphs, shaped over those
    // held and spare; an empty range moves every glyph held to the spare ones, and the paragraph
    // shaped over them again is the same.
    for (const bool spoiled_spare : {false, true}) {
      got = held;
      std::vector<Glyph> spare = spoiled_spare ? spoiled : std::vector<Glyph>{};
      reshape_para(got, fonts, styles, story, 0, 0, story.text.size(), para, {}, table, {}, {}, &spare);
      ASSERT_EQ(got.size(), want.size()) << name;
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(values_of(got[i]) == values_of(want[i])) << name << " " << i;
      const std::size_t glyphs_then = got.size() + spare.size();
      reshape_para(got, fonts, styles, story, 0, 5, 2, para, {}, table, {}, {}, &spare);
      EXPECT_TRUE(got.empty()) << name;
      EXPECT_EQ(spare.size(), glyphs_then) << name;
      reshape_para(got, fonts, styles, story, 0, 0, story.text.size(), para, {}, table, {}, {}, &spare);
      ASSERT_EQ(got.size(), want.size()) << name;
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(values_of(got[i]) == values_of(want[i])) << name << " again " << i;
    }
  }
}

TEST(RunPlace, FoundAlikeFromEveryPlace) {
  // Empty runs between and after the others, and positions past the text.
  std::vector<CharRun> runs;
  for (const std::size_t len : {3, 0, 4, 0, 0, 5, 2}) runs.push_back(CharRun(CharFormat{}, len));
  std::vector<RunPlace> places;  // every place in the runs, their end too
  for (std::size_t i = 0, at = 0;; at += runs[i++].len) {
    places.push_back({i, at});
    if (i == runs.size()) break;
  }
  places.push_back({runs.size() + 5, 3});  // past the runs: taken for the first
  for (std::size_t pos = 0; pos <= 16; ++pos) {
    RunPlace want{runs.size(), 14};
    for (const RunPlace& p : std::span(places).first(runs.size()))
      if (p.start + runs[p.index].len > pos) {
        want = p;
        break;
      }
    for (const RunPlace& from : places)
      EXPECT_EQ(run_place(runs, from, pos), want) << "byte " << pos << " from run " << from.index;
  }
}

TEST(ShapePara, RunsLookedForFromAnyPlace) {
  // The second paragraph, under runs that cross both of its ends: shaped alike wherever the look for
  // its runs starts.
  const auto sized = [](double size) { return with([size](attrs::CharAttrs& a) { a.edit().size = size; }); };
  Story story = story_of({{{"ab", sized(9)}, {" cd\nef", sized(14)}, {" g", sized(20)}, {"h\nij", CharFormat{}}}, {}});
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  const styles::Styles styles;
  const styles::ResolvedPara para = styles.resolve_para("[Basic Paragraph]", {}, {});
  const auto looks = [&](RunPlace from) {
    SubstCtx ctx;
    ctx.runs_from = from;
    StyleTable table;
    std::vector<Glyph> out;
    shape_para(out, fonts, styles, story, 1, 6, 11, para, ctx, table, {});
    std::vector<std::pair<std::size_t, double>> got;
    for (const Glyph& g : out) got.emplace_back(g.text_pos, g.metrics().size);
    return got;
  };
  const std::vector<std::pair<std::size_t, double>> want = {{6, 14}, {7, 14}, {8, 20}, {9, 20}, {10, 12}};
  for (const RunPlace from : {RunPlace{}, RunPlace{1, 2}, RunPlace{2, 8}, RunPlace{3, 10}, RunPlace{4, 14}})
    EXPECT_EQ(looks(from), want) << "from run " << from.index;
}

std::vector<std::uint32_t> glyph_ids(const std::vector<Glyph>& g) {
  std::vector<std::uint32_t> ids;
  for (const Glyph& x : g) ids.push_back(x.glyph_id);
  return ids;
}

TEST(ShapePara, MarkersShowTheirTexts) {
  // Each marker kind with its text: the marker's glyphs are those of the text, set as one unit that
  // stands for the marker's three bytes, which breaks inside as the text typed does: its clusters,
  // break classes and spaces are the typed text's (the unit's first glyph keeps the marker).
  SubstCtx ctx;
  ctx.page_name = "12";
  ctx.variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Ch. 3", "x"});
  ctx.endnote_refs[1] = "iv";
  ctx.xrefs[1] = "see p. 9";
  ctx.footnote_refs[1] = "7";
  struct Case {
    const char* name;
    std::string marker;
    std::string shown;  // what the marker shows; empty: nothing
  };
  const Case cases[] = {
      {"current page", "\uE000", "12"},
      {"variable 0", "\uE100", "Ch. 3"},
      {"variable past the list", "\uE102", ""},
      {"endnote", "\uE00F", "iv"},
      {"cross-reference", "\uE00C", "see p. 9"},
      {"section marker (no text)", "\uE001", ""},
      {"text anchor", "\uE00B", ""},
      {"index entry", "\uE00D", ""},
      {"anchored object without a box", "\uE00E", ""},
  };
  for (const Case& c : cases) {
    const Shaped got = shape(story_of({{{"a" + c.marker + "b", {}}}, {}}), {}, ctx);
    const Shaped want = shape_text("a" + (c.shown.empty() ? std::string() : c.shown) + "b");
    std::size_t pos = 0;
    const char32_t mark = utf8::next_code_point(c.marker, pos);
    ASSERT_GE(got.glyphs.size(), 3u) << c.name;
    const std::vector<Glyph> middle(got.glyphs.begin() + 1, got.glyphs.end() - 1);
    for (std::size_t i = 0; i < middle.size(); ++i) {
      const Glyph& g = middle[i];
      const bool last = i + 1 == middle.size();
      const Glyph* typed = c.shown.empty() ? nullptr : &want.glyphs[i + 1];
      EXPECT_EQ(g.ch, i > 0 && typed->ch == U' ' ? U' ' : mark) << c.name;
      EXPECT_EQ(g.text_pos, 1u) << c.name;
      EXPECT_EQ(g.text_len, 3u) << c.name;
      EXPECT_EQ(g.cluster_tail, typed && typed->cluster_tail) << c.name;
      // "b" follows: no break after the last.
      EXPECT_EQ(g.break_after, last ? NO_BREAK : typed->break_after) << c.name << ", glyph " << i;
    }
    if (std::string(c.name) == "cross-reference") {
      EXPECT_EQ(middle[3].break_after, MAY_BREAK);  // "see |p. 9"
    }
    EXPECT_EQ(got.glyphs.back().text_pos, 4u) << c.name;
    if (c.shown.empty()) {
      ASSERT_EQ(middle.size(), 1u) << c.name;
      EXPECT_EQ(middle[0].advance, 0) << c.name;
      EXPECT_EQ(middle[0].glyph_id, middle[0].face()->glyph_for(U' ')) << c.name;  // draws nothing
    } else {
      EXPECT_EQ(glyph_ids(got.glyphs), glyph_ids(want.glyphs)) << c.name;
      EXPECT_NEAR(total_advance(got.glyphs), total_advance(want.glyphs), 1e-9) << c.name;
    }
  }
  // The same markers without a context's texts show nothing; a page name's line feed shows as a space.
  const Shaped bare = shape(story_of({{{"\uE000\uE00A\uE00F\uE00C\uE100", {}}}, {}}));
  ASSERT_EQ(bare.glyphs.size(), 5u);
  EXPECT_EQ(total_advance(bare.glyphs), 0);
  SubstCtx two_lines;
  two_lines.page_name = "a\nb";
  EXPECT_EQ(glyph_ids(shape(story_of({{{"\uE000", {}}}, {}}), {}, two_lines).glyphs), glyph_ids(shape_text("a b").glyphs));
}

TEST(ShapePara, FootnoteReferencesTakeTheirStyleAndPosition) {
  styles::Styles styles;
  styles::CharacterStyle ref;
  ref.name = "Ref";
  ref.chars.edit().fill = "Red";
  styles.character.push_back(ref);
  SubstCtx ctx;
  ctx.footnote_refs[3] = "12";
  ctx.footnote_ref_style = "Ref";
  const Shaped s = shape(story_of({{{"end\uE00A.", {}}}, {}}), styles, ctx);
  ASSERT_EQ(s.glyphs.size(), 6u);
  const Glyph& one = s.glyphs[3];
  EXPECT_EQ(one.ch, story::FOOTNOTE_MARK);
  EXPECT_DOUBLE_EQ(one.metrics().size, 12 * 0.583);  // superscript by default
  EXPECT_DOUBLE_EQ(one.metrics().baseline_offset, 12 * 0.333);
  EXPECT_TRUE(s.glyphs[4].cluster_tail);
  EXPECT_EQ(s.table[one.style].fill, "Red");
  EXPECT_EQ(s.table[s.glyphs[0].style].fill, "[Black]");
  EXPECT_EQ(s.glyphs[5].metrics().size, 12);  // the text after it is untouched
  // No style, and the reference position from the options.
  ctx.footnote_ref_style.reset();
  ctx.footnote_ref_position = attrs::Position::normal;
  const Shaped plain = shape(story_of({{{"end\uE00A.", {}}}, {}}), styles, ctx);
  EXPECT_EQ(plain.glyphs[3].metrics().size, 12);
  EXPECT_EQ(plain.glyphs[3].style, plain.glyphs[0].style);
}

TEST(ShapePara, AnchoredObjectBoxes) {
  SubstCtx ctx;
  ctx.objects[1] = ObjectSpec{30, 40, true, 5, 0, false, 0};    // inline, raised by 5
  ctx.objects[4] = ObjectSpec{50, 20, false, 0, 6, false, 1};   // above the line, 6 points around it
  ctx.objects[7] = ObjectSpec{70, 80, false, 0, 0, true, 2};    // custom
  const Shaped s = shape(story_of({{{"a\uE00E\uE00E\uE00Eb", {}}}, {}}), {}, ctx);
  ASSERT_EQ(s.glyphs.size(), 5u);
  const Glyph& in = s.glyphs[1];
  EXPECT_EQ(in.ch, story::OBJECT_MARK);
  EXPECT_EQ(in.advance, 30);
  EXPECT_EQ(in.metrics().ascent, 40);
  EXPECT_EQ(in.metrics().descent, 0);
  EXPECT_EQ(in.metrics().baseline_offset, 5);
  EXPECT_DOUBLE_EQ(in.metrics().leading, 45 * 1.2);  // automatic leading grows with the box
  const Glyph& above = s.glyphs[2];
  EXPECT_EQ(above.advance, 0);
  EXPECT_DOUBLE_EQ(above.metrics().leading, 12 * 1.2 + 20 + 6);
  const Glyph& custom = s.glyphs[3];
  EXPECT_EQ(custom.advance, 0);
  EXPECT_DOUBLE_EQ(custom.metrics().leading, 12 * 1.2);
  for (const Glyph& g : {in, above, custom}) EXPECT_EQ(g.glyph_id, g.face()->glyph_for(U' '));
}

TEST(ShapePara, CapitalsInTheRunsLanguage) {
  const auto caps = [](const char* language) {
    return [language](attrs::CharAttrs& a) {
      a.edit().capitalization = attrs::Capitalization::allCaps;
      a.edit().language = language;
    };
  };
  // ß becomes two capitals standing for its two bytes; the first carries the unit, the second
  // continues it.
  const Shaped s = shape_text("straße", caps("English: USA"));
  EXPECT_EQ(glyph_ids(s.glyphs), glyph_ids(shape_text("STRASSE").glyphs));
  ASSERT_EQ(s.glyphs.size(), 7u);
  EXPECT_EQ(s.glyphs[4].text_pos, 4u);
  EXPECT_EQ(s.glyphs[5].text_pos, 4u);
  EXPECT_EQ(s.glyphs[4].text_len, 2u);
  EXPECT_FALSE(s.glyphs[4].cluster_tail);
  EXPECT_TRUE(s.glyphs[5].cluster_tail);
  EXPECT_EQ(s.glyphs[4].ch, U'ß');  // the stored text keeps its case
  EXPECT_EQ(s.glyphs[6].text_pos, 6u);
  // Turkish capitals dot the i.
  EXPECT_EQ(glyph_ids(shape_text("i", caps("Turkish")).glyphs), glyph_ids(shape_text("İ").glyphs));
  EXPECT_EQ(glyph_ids(shape_text("i", caps("English: USA")).glyphs), glyph_ids(shape_text("I").glyphs));
  // Substituted texts are set in capitals too.
  SubstCtx ctx;
  ctx.xrefs[0] = "see";
  EXPECT_EQ(glyph_ids(shape(story_of({{{"\uE00C", with(caps("English: USA"))}}, {}}), {}, ctx).glyphs),
            glyph_ids(shape_text("SEE").glyphs));
}

TEST(ShapePara, CompositeFontsChooseTheirEntries) {
  styles::Styles styles;
  attrs::CompositeFont font;
  font.name = "Mixed";
  attrs::CompositeFontEntry base;
  base.family = "Source Sans 3";
  attrs::CompositeFontEntry kanji;
  kanji.characters = "漢字";
  kanji.family = "Shippori Mincho";
  kanji.relative_size = 1.5;
  kanji.baseline_shift = 0.1;
  kanji.scale_option = false;
  attrs::CompositeFontEntry later = kanji;  // claims 字 again: the later entry wins
  later.characters = "字";
  later.family = "Noto Sans CJK SC";
  later.relative_size = 0;  // clamped to 0.01
  later.vertical_scale = 2;
  later.scale_option = true;
  font.entries = {base, kanji, later};
  styles.composite_fonts = {font};
  const auto in = [](const char* family) { return [family](attrs::CharAttrs& a) { a.edit().font_family = family; }; };

  for (const char* family : {"Mixed", "CompositeFont/Mixed"}) {
    const Shaped s = shape(story_of({{{"a漢字b", with(in(family))}}, {}}), styles);
    ASSERT_EQ(s.glyphs.size(), 4u) << family;
    EXPECT_EQ(s.glyphs[0].face()->family(), "Source Sans 3") << family;
    EXPECT_EQ(s.glyphs[3].face()->family(), "Source Sans 3") << family;
    EXPECT_EQ(s.glyphs[1].face()->family(), "Shippori Mincho") << family;
    EXPECT_EQ(s.glyphs[1].metrics().size, 18) << family;
    EXPECT_DOUBLE_EQ(s.glyphs[1].metrics().baseline_offset, 0.1 * 12) << family;
    const Glyph& zi = s.glyphs[2];
    EXPECT_EQ(zi.face()->family(), "Noto Sans CJK SC") << family;
    EXPECT_DOUBLE_EQ(zi.metrics().size, 12 * 0.01) << family;
    // Scaled, so moved to keep its em box's middle: by the change of height (size × vertical scale)
    // times the middle of the face's em box.
    const fonts::EmBox em = zi.face()->em_box();
    EXPECT_NEAR(zi.metrics().baseline_offset,
                0.1 * 12 + (12 - 0.12 * 2) * (em.top + em.bottom) / 2 / zi.face()->units_per_em(), 1e-9)
        << family;
    EXPECT_FALSE(s.table[s.glyphs[0].style].font_missing) << family;
  }
  // A family that names no composite font is an ordinary (missing) family.
  const Shaped other = shape(story_of({{{"漢", with(in("Mixed2"))}}, {}}), styles);
  EXPECT_TRUE(other.table[other.glyphs[0].style].font_missing);
}

TEST(ShapePara, LabelsAreGeneratedGlyphs) {
  const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
  attrs::CharProps chars;
  chars.size = 10;
  StyleTable table;
  const std::vector<Glyph> label = shape_label(fonts, "1.\uE005", 42, chars, table, {});
  ASSERT_EQ(label.size(), 3u);
  EXPECT_EQ(label[0].ch, U'1');
  EXPECT_EQ(label[2].ch, 0xE005u);  // indent to here stays itself, of no width
  EXPECT_EQ(label[2].advance, 0);
  for (const Glyph& g : label) {
    EXPECT_EQ(g.text_pos, 42u);
    EXPECT_EQ(g.text_len, 0u);
    EXPECT_EQ(g.metrics().size, 10);
    EXPECT_FALSE(g.label);  // composition marks list labels itself
  }
}

TEST(ShapePara, HyphenAfterAGlyph) {
  const Shaped s = shape_text("ab", [](attrs::CharAttrs& a) { a.edit().size = 10; });
  const Glyph h = hyphen_after(s.glyphs[0]);
  EXPECT_EQ(h.ch, U'-');
  EXPECT_EQ(h.text_len, 0u);
  EXPECT_EQ(h.text_pos, 1u);
  EXPECT_EQ(h.glyph_id, h.face()->glyph_for(U'-'));
  EXPECT_DOUBLE_EQ(h.advance, h.face()->advance(h.glyph_id) * s.glyphs[0].metrics().x_scale);
  EXPECT_EQ(h.style, s.glyphs[0].style);
  EXPECT_EQ(h.metrics().size, 10);
}

}  // namespace
}  // namespace qv::shape
