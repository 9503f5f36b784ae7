// Paragraph preparation, line setting and glyph positioning, through compose_with_db with the plain
// font database (every glyph half an em wide: 6 pt at 12 pt, 9.6 pt above and 2.4 pt below the
// baseline, 14.4 pt leading) and on the deciding functions directly.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/compose.hpp"
#include "compose/detail/layout.hpp"
#include "compose/detail/lines.hpp"
#include "compose/detail/prepare.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/story/endnote_start.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;
using test::story_of;

// A one-frame document whose story's paragraphs all take `para` (applied by `edit`).
template <class Edit>
Document doc_of(std::string_view text, Rect frame, Edit edit, TextFrameOptions options = {}, std::size_t pages = 1) {
  Document doc;
  doc.spreads.push_back(share(spread_of(pages, {frame_item(10, 1, frame, options)})));
  Story story = story_of(1, text, {10});
  for (ParaFormat& f : story.paras) edit(f.para.edit());
  add_story(doc, std::move(story));
  return doc;
}
Document doc_of(std::string_view text, Rect frame, TextFrameOptions options = {}) {
  return doc_of(text, frame, [](attrs::ParaAttrFields&) {}, options);
}

ComposedStory compose(const Document& doc) {
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, test::plain_fonts());
}

std::vector<const Line*> all_lines(const ComposedStory& c) {
  std::vector<const Line*> out;
  for (const FrameText& f : c.frames)
    for (const Line& l : f.lines) out.push_back(&l);
  return out;
}

// ---- Preparation ----

TEST(Prepare, DropCapLength) {
  using detail::drop_cap_length;
  const std::string e_acute = "e\xCC\x81";  // e + combining acute
  struct Case {
    std::string name;
    std::string text;
    std::uint32_t lines, chars;
    bool vertical;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"three letters", "Hello", 2, 3, false, 3},
      {"no lines", "Hello", 0, 3, false, 0},
      {"no characters", "Hello", 2, 0, false, 0},
      {"vertical frame", "Hello", 2, 3, true, 0},
      {"empty paragraph", "", 2, 3, false, 0},
      {"longer than the text", "Hi", 2, 5, false, 2},
      {"ends inside a cluster", e_acute + "x", 3, 1, false, 3},
      {"trailing line feeds left out", "ab\n\n", 2, 9, false, 2},
      {"200 cut to 150", std::string(300, 'a'), 2, 200, false, 150},
  };
  for (const Case& k : cases)
    EXPECT_EQ(drop_cap_length(k.text, 0, k.text.size(), k.lines, k.chars, k.vertical), k.expected) << k.name;
}

// Every case of Unicode's grapheme-cluster test data (unicode-data): a drop cap of n characters ends
// at the first cluster boundary at or after the n-th character.
TEST(Prepare, DropCapsEndOnGraphemeBoundaries) {
  std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "unicode-data is missing: run scripts/setup";
  std::string row;
  std::size_t checked = 0;
  while (std::getline(in, row)) {
    row = row.substr(0, row.find('#'));
    if (row.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream tokens(row);
    std::string tok, text;
    std::vector<std::size_t> char_end;  // byte offset after each character
    std::vector<bool> boundary_after;
    bool has_lf = false;
    while (tokens >> tok) {
      if (tok == "\xC3\xB7" || tok == "\xC3\x97") {  // ÷ or ×
        if (!boundary_after.empty() || !char_end.empty()) boundary_after.back() = tok == "\xC3\xB7";
        continue;
      }
      const char32_t c = static_cast<char32_t>(std::stoul(tok, nullptr, 16));
      has_lf = has_lf || c == 0x0A;
      utf8::append(text, c);
      char_end.push_back(text.size());
      boundary_after.push_back(false);
    }
    if (has_lf || char_end.empty()) continue;
    for (std::size_t n = 1; n <= char_end.size(); ++n) {
      std::size_t k = n - 1;
      while (!boundary_after[k]) ++k;
      EXPECT_EQ(detail::drop_cap_length(text, 0, text.size(), 2, static_cast<std::uint32_t>(n), false), char_end[k])
          << row << " n=" << n;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(Prepare, BreakerChoice) {
  using detail::BreakerKind;
  shape::Glyph letter, tab;
  letter.ch = 'a';
  tab.ch = 0x09;
  struct Case {
    std::string name;
    attrs::Composer composer;
    attrs::Align align;
    bool balance;
    std::vector<shape::Glyph> glyphs;
    BreakerKind expected;
  };
  const std::vector<shape::Glyph> plain(10, letter);
  std::vector<shape::Glyph> with_tab = plain;
  with_tab[4] = tab;
  const std::vector<shape::Glyph> long_para(4001, letter);
  const std::vector<Case> cases = {
      {"paragraph composer", attrs::Composer::paragraph, attrs::Align::left, false, plain, BreakerKind::total_fit},
      {"single-line composer", attrs::Composer::singleLine, attrs::Align::left, false, plain, BreakerKind::first_fit},
      {"a tab", attrs::Composer::paragraph, attrs::Align::left, false, with_tab, BreakerKind::first_fit},
      {"4001 glyphs", attrs::Composer::paragraph, attrs::Align::left, false, long_para, BreakerKind::first_fit},
      {"4000 glyphs", attrs::Composer::paragraph, attrs::Align::left, false,
       std::vector<shape::Glyph>(4000, letter), BreakerKind::total_fit},
      {"balanced ragged", attrs::Composer::paragraph, attrs::Align::center, true, plain, BreakerKind::balanced},
      {"balanced but justified", attrs::Composer::paragraph, attrs::Align::fullyJustified, true, plain,
       BreakerKind::total_fit},
      {"balanced, single line", attrs::Composer::singleLine, attrs::Align::left, true, plain, BreakerKind::first_fit},
  };
  for (const Case& k : cases) {
    attrs::ParaProps p;
    p.composer = k.composer;
    p.align = k.align;
    p.balance_ragged = k.balance;
    EXPECT_EQ(detail::choose_breaker(p, k.glyphs), k.expected) << k.name;
  }
}

TEST(Prepare, BreakerParameters) {
  attrs::ParaProps p;
  p.letter_space_min = 0.1;
  p.letter_space_desired = 0.05;
  p.letter_space_max = std::nan("");
  p.glyph_scale_min = 2;
  p.glyph_scale_desired = 0;
  p.glyph_scale_max = 0.5;
  p.hyph_weight = 1;
  p.hyph_zone = 20;
  breaker::Params b = detail::breaker_params(p, 10);
  EXPECT_DOUBLE_EQ(b.spacing.letter_min, 0.05);
  EXPECT_DOUBLE_EQ(b.spacing.letter_max, 0.05);
  EXPECT_DOUBLE_EQ(b.spacing.glyph_min, 0.01);
  EXPECT_DOUBLE_EQ(b.spacing.glyph_desired, 0.01);
  EXPECT_DOUBLE_EQ(b.spacing.glyph_max, 0.5);
  EXPECT_DOUBLE_EQ(b.hyphen_penalty, 500);
  EXPECT_DOUBLE_EQ(b.penalty_length, 20);
  EXPECT_DOUBLE_EQ(b.hyph_zone, 0);  // the paragraph composer has no zone
  p.composer = attrs::Composer::singleLine;
  EXPECT_DOUBLE_EQ(detail::breaker_params(p, 10).hyph_zone, 20);
  p.align = attrs::Align::leftJustified;
  b = detail::breaker_params(p, 10);
  EXPECT_DOUBLE_EQ(b.hyph_zone, 0);
  EXPECT_TRUE(b.justified);
}

TEST(Prepare, SpanAndSplitMeasures) {
  const std::vector<Rect> cols = {{0, 10, 100, 500}, {110, 10, 210, 500}, {220, 10, 320, 500}};
  EXPECT_EQ(detail::span_measure(cols, 1, 2), (Rect{0, 10, 210, 500}));
  EXPECT_EQ(detail::span_measure(cols, 2, 0), (Rect{0, 10, 320, 500}));
  EXPECT_EQ(detail::span_measure(cols, 0, 9), (Rect{0, 10, 320, 500}));
  // Two sub-columns of (100 - 2×5 - 10) / 2 = 40 inside outside gutters of 5.
  EXPECT_EQ(detail::split_measure(cols[0], 0, 10, 5), (Rect{5, 10, 45, 500}));
  EXPECT_EQ(detail::split_measure(cols[0], 4, 10, 0), (Rect{0, 10, 17.5, 500}));
  EXPECT_EQ(detail::split_measure(cols[0], 100, std::nan(""), -3).x1, 100.0 / 64);
  EXPECT_EQ(detail::split_measure(cols[0], 2, 1000, 0).x1, 1);  // at least 1 wide
}

TEST(Prepare, UnnamedListNumbers) {
  using attrs::ListType;
  struct Case {
    std::string name;
    std::vector<ListType> types;
    std::vector<std::optional<std::uint32_t>> start_at;
    std::vector<std::string> texts;
    std::vector<std::uint32_t> counters;  // after each paragraph
  };
  const std::vector<Case> cases = {
      {"a plain paragraph resets", {ListType::numbers, ListType::none, ListType::numbers}, {}, {"a", "b", "c"}, {1, 0, 1}},
      {"a bulleted one does not", {ListType::numbers, ListType::bullets, ListType::numbers}, {}, {"a", "b", "c"}, {1, 1, 2}},
      {"startAt 0 gives 1", {ListType::numbers, ListType::numbers}, {5, 0}, {"a", "b"}, {5, 1}},
      {"an empty item takes no number", {ListType::numbers, ListType::numbers, ListType::numbers}, {}, {"a", "", "c"}, {1, 1, 2}},
  };
  for (const Case& k : cases) {
    std::string text;
    for (std::size_t i = 0; i < k.texts.size(); ++i) text += (i ? "\n" : "") + k.texts[i];
    Document doc = doc_of(text, {0, 0, 300, 300});
    Story story = *doc.story(StoryId{1});
    for (std::size_t i = 0; i < k.types.size(); ++i) {
      story.paras[i].para.edit().list_type = k.types[i];
      if (i < k.start_at.size()) story.paras[i].para.edit().start_at = k.start_at[i];
    }
    add_story(doc, story);
    const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
    const ComposeOptions options;
    detail::Run run(doc, *doc.story(StoryId{1}), specs, options, test::plain_fonts());
    detail::Prepared prep;
    const styles::Styles styles;
    for (std::size_t p = 0; p < k.types.size(); ++p) {
      const ParaFormat& f = doc.story(StoryId{1})->paras[p];
      detail::prepare_paragraph(run, p, styles.resolve_para(f.style, f.para, f.chars), prep);
      EXPECT_EQ(run.list_counter, k.counters[p]) << k.name << " paragraph " << p;
    }
  }
  attrs::ParaProps numbered;
  numbered.list_type = ListType::numbers;
  numbered.number_style = attrs::NumberStyle::upperRoman;
  EXPECT_EQ(detail::list_label(numbered, 4), "IV.\t");
  EXPECT_EQ(detail::next_list_number(std::nullopt, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// Each paragraph's endnote references number on from the options' start and every earlier marker of
// the story, and its anchored-object markers stand for the story's objects in marker order.
TEST(PrepareParagraph, MarkersNumberOnThroughTheStory) {
  Document doc = doc_of("ab\ncd\nef", {0, 0, 300, 300});
  doc.endnote_options.start_at = 5;
  Story story = *doc.story(StoryId{1});
  story.insert_endnote(8, "z", ParaFormat{});
  story.insert_endnote(7, "y", ParaFormat{});
  story.insert_object(4, AnchoredObject());
  story.insert_object(3, AnchoredObject());
  story.insert_endnote(1, "x", ParaFormat{});
  add_story(doc, story);
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  const ComposeOptions options;
  detail::Run run(doc, *doc.story(StoryId{1}), specs, options, test::plain_fonts());
  const styles::Styles styles;
  std::vector<std::vector<std::string>> refs;
  std::vector<std::vector<std::size_t>> objects;
  for (std::size_t p = 0; p < 3; ++p) {
    const ParaFormat& f = doc.story(StoryId{1})->paras[p];
    detail::Prepared prep;
    detail::prepare_paragraph(run, p, styles.resolve_para(f.style, f.para, f.chars), prep);
    refs.emplace_back();
    for (const auto& [at, text] : prep.subst.endnote_refs) refs.back().push_back(text);
    objects.emplace_back();
    for (const auto& [at, spec] : prep.subst.objects) objects.back().push_back(spec.index);
  }
  EXPECT_EQ(refs, (std::vector<std::vector<std::string>>{{"5"}, {}, {"6", "7"}}));
  EXPECT_EQ(objects, (std::vector<std::vector<std::size_t>>{{}, {0, 1}, {}}));
}

// Endnotes are numbered through the stories in reading order, as the endnote list shows them: a
// story read after another's three endnotes refers to its own first one as the fourth.
TEST(PrepareParagraph, EndnoteReferencesNumberOnFromTheStoriesBefore) {
  Document doc = doc_of("ab\ncd", {0, 0, 300, 300});
  doc.endnote_options.start_at = 5;
  Story first = *doc.story(StoryId{1});
  for (const std::size_t at : {4, 1, 0}) first.insert_endnote(at, "x", ParaFormat{});
  add_story(doc, first);
  Story second = story_of(2, "ef\ngh", {});
  second.insert_endnote(4, "z", ParaFormat{});
  second.insert_endnote(1, "y", ParaFormat{});
  add_story(doc, second);
  ASSERT_EQ(doc.endnote_order().size(), 2u);
  ASSERT_EQ(doc.endnote_order().front()->id, StoryId{1});
  EXPECT_EQ(endnote_start(doc, StoryId{1}), 5u);
  EXPECT_EQ(endnote_start(doc, StoryId{2}), 8u);
  const ComposeOptions options;
  const styles::Styles styles;
  std::vector<std::vector<std::string>> refs;
  for (const StoryId id : {StoryId{1}, StoryId{2}}) {
    const std::vector<FrameSpec> specs = frame_specs(doc, id);
    detail::Run run(doc, *doc.story(id), specs, options, test::plain_fonts());
    for (std::size_t p = 0; p < 2; ++p) {
      const ParaFormat& f = doc.story(id)->paras[p];
      detail::Prepared prep;
      detail::prepare_paragraph(run, p, styles.resolve_para(f.style, f.para, f.chars), prep);
      refs.emplace_back();
      for (const auto& [at, text] : prep.subst.endnote_refs) refs.back().push_back(text);
    }
  }
  EXPECT_EQ(refs, (std::vector<std::vector<std::string>>{{"5", "6"}, {"7"}, {"8"}, {"9"}}));
}

// A paragraph with hyphenation off never hyphenates; with it on the same narrow frame does.
TEST(Prepare, HyphenationFollowsTheParagraph) {
  const std::string text = "extraordinary international communications representatives";
  for (const bool on : {true, false}) {
    const Document doc = doc_of(text, {0, 0, 60, 800}, [&](attrs::ParaAttrFields& p) { p.hyphenate = on; });
    bool any = false;
    const ComposedStory c = compose(doc);
    for (const Line* l : all_lines(c)) any = any || l->hyphenated;
    EXPECT_EQ(any, on);
  }
}

// ---- Line setting ----

shape::Glyph sized_glyph(double size, double ascent, double descent, attrs::CharacterAlignment align) {
  shape::Glyph g;
  g.ch = 'a';
  g.own_run().size = size;
  g.own_run().ascent = ascent;
  g.own_run().descent = descent;
  g.own_run().leading = size * 1.2;
  g.own_run().character_alignment = align;
  return g;
}

TEST(LineSetting, CharacterAlignmentAndLeadingModels) {
  using attrs::CharacterAlignment;
  const shape::Glyph big = sized_glyph(12, 9, 3, CharacterAlignment::baseline);
  struct Case {
    CharacterAlignment align;
    double shift;
  };
  // A 6 pt glyph (ascent 4.5, descent 1.5) against a 12 pt one (9, 3): em boxes [-4.5, 1.5], [-9, 3].
  const std::vector<Case> cases = {{CharacterAlignment::baseline, 0},  {CharacterAlignment::emTop, 4.5},
                                   {CharacterAlignment::emCenter, 1.5}, {CharacterAlignment::emBottom, -1.5},
                                   {CharacterAlignment::icfTop, 4.5},   {CharacterAlignment::icfBottom, -1.5}};
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(detail::alignment_shift(sized_glyph(6, 4.5, 1.5, k.align), big), k.shift) << static_cast<int>(k.align);

  // The icfTop glyph rises 4.5 so its top meets the large glyph's: the line's ascent stays 9.
  const std::vector<shape::Glyph> line = {big, sized_glyph(6, 4.5, 1.5, CharacterAlignment::icfTop)};
  detail::Prepared prep;
  detail::LineMetrics m = detail::line_metrics(line, prep);
  EXPECT_DOUBLE_EQ(m.ascent, 9);
  EXPECT_DOUBLE_EQ(m.descent, 3);
  // ... and is drawn 4.5 above the baseline (y grows down).
  detail::Prepared two;
  two.glyphs = line;
  detail::LineSpec spec;
  spec.end = 2;
  spec.x1 = 100;
  const detail::LaidLine laid = detail::layout_line(two, attrs::ParaProps{}, spec);
  ASSERT_EQ(laid.glyphs.size(), 2u);
  EXPECT_DOUBLE_EQ(laid.glyphs[0].y, 0);
  EXPECT_DOUBLE_EQ(laid.glyphs[1].y, -4.5);
  // The largest glyph is the last of the largest size.
  EXPECT_EQ(detail::largest_glyph(std::vector<shape::Glyph>{big, sized_glyph(6, 4, 1, {}), big}), 2u);

  struct Model {
    attrs::LeadingModel model;
    double adjust;
  };
  const std::vector<Model> models = {{attrs::LeadingModel::roman, 0},
                                     {attrs::LeadingModel::akiBelow, 3},
                                     {attrs::LeadingModel::akiAbove, -9},
                                     {attrs::LeadingModel::center, -3},
                                     {attrs::LeadingModel::centerDown, -3}};
  for (const Model& k : models) {
    shape::Glyph g = big;
    g.own_run().leading_model = k.model;
    EXPECT_DOUBLE_EQ(detail::line_metrics(std::vector<shape::Glyph>{g}, prep).adjust, k.adjust)
        << static_cast<int>(k.model);
  }
  // An empty line takes the paragraph's values.
  prep.ascent = 7;
  prep.leading = 20;
  m = detail::line_metrics({}, prep);
  EXPECT_DOUBLE_EQ(m.ascent, 7);
  EXPECT_DOUBLE_EQ(m.leading, 20);
}

// Line setting lays lines out one after another into lists the thread keeps: a holder starts empty
// whatever the line before left in them, one taken while another is held (a nested story's line) has
// lists of its own, and a line laid out over another line's lists is the line laid out afresh.
TEST(LineSetting, ReusedLineListsStartEmptyAndNestedOnesAreTheirOwn) {
  using attrs::CharacterAlignment;
  detail::Prepared prep;
  prep.glyphs = {sized_glyph(12, 9, 3, CharacterAlignment::baseline), sized_glyph(6, 4.5, 1.5, CharacterAlignment::icfTop),
                 sized_glyph(12, 9, 3, CharacterAlignment::baseline)};
  detail::LineSpec spec;
  spec.end = 3;
  spec.x1 = 100;
  const detail::LaidLine fresh = detail::layout_line(prep, attrs::ParaProps{}, spec);
  ASSERT_EQ(fresh.glyphs.size(), 3u);
  {
    detail::ReusedLaidLine outer;
    outer->glyphs.resize(40);
    outer->objects.resize(2);
    outer->blocks.resize(1);
    outer->end_x = 7;
    outer->word_space = 2;
    detail::ReusedLaidLine nested;
    EXPECT_EQ(nested->glyphs.capacity(), 0u);
  }
  detail::ReusedLaidLine again;
  EXPECT_TRUE(again->glyphs.empty());
  EXPECT_TRUE(again->objects.empty());
  EXPECT_TRUE(again->blocks.empty());
  EXPECT_EQ(again->end_x, 0);
  EXPECT_EQ(again->word_space, 1);
  EXPECT_GE(again->glyphs.capacity(), 40u);  // the room kept from the line before
  again->glyphs.resize(40);
  again->objects.resize(2);
  detail::layout_line_into(prep, attrs::ParaProps{}, spec, *again);
  ASSERT_EQ(again->glyphs.size(), fresh.glyphs.size());
  for (std::size_t i = 0; i < fresh.glyphs.size(); ++i) EXPECT_EQ(again->glyphs[i], fresh.glyphs[i]) << i;
  EXPECT_TRUE(again->objects.empty());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(again->end_x), std::bit_cast<std::uint64_t>(fresh.end_x));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(again->word_space), std::bit_cast<std::uint64_t>(fresh.word_space));
}

// A glyph that differs from the glyphs around it in any one metric counts, even in the middle of a
// run of glyphs that share theirs.
TEST(LineSetting, LineMetricsCountTheOneGlyphThatDiffers) {
  const shape::Glyph plain = sized_glyph(10, 7.5, 2.5, attrs::CharacterAlignment::baseline);
  struct Case {
    const char* name;
    void (*change)(shape::Glyph&);
    double detail::LineMetrics::*metric;
    double want;
  };
  const std::vector<Case> cases = {
      {"ascent", [](shape::Glyph& g) { g.own_run().ascent = 9; }, &detail::LineMetrics::ascent, 9},
      {"descent", [](shape::Glyph& g) { g.own_run().descent = 4; }, &detail::LineMetrics::descent, 4},
      {"leading", [](shape::Glyph& g) { g.own_run().leading = 20; }, &detail::LineMetrics::leading, 20},
      {"cap height", [](shape::Glyph& g) { g.own_run().cap_height = 8; }, &detail::LineMetrics::cap_height,
       8},
      {"x height", [](shape::Glyph& g) { g.own_run().x_height = 6; }, &detail::LineMetrics::x_height, 6},
      {"raised", [](shape::Glyph& g) { g.own_run().baseline_offset = 2; }, &detail::LineMetrics::ascent, 9.5},
      {"lowered", [](shape::Glyph& g) { g.own_run().baseline_offset = -3; }, &detail::LineMetrics::descent,
       5.5},
      {"em box ratio", [](shape::Glyph& g) { g.own_run().em_box_ratio = 1.5; }, &detail::LineMetrics::em_box,
       15},
      {"size", [](shape::Glyph& g) { g.own_run().size = 20; }, &detail::LineMetrics::em_box, 20 * 0.88},
  };
  const detail::Prepared prep;
  for (const Case& k : cases) {
    shape::Glyph odd = plain;
    k.change(odd);
    const std::vector<shape::Glyph> line = {plain, plain, odd, plain};
    EXPECT_DOUBLE_EQ(detail::line_metrics(line, prep).*k.metric, k.want) << k.name;
  }
  // Only its alignment differs: against a larger glyph it rises 1.5 (9 - 7.5) and lifts the cap height.
  shape::Glyph aligned = plain;
  aligned.own_run().character_alignment = attrs::CharacterAlignment::icfTop;
  const std::vector<shape::Glyph> mixed = {sized_glyph(12, 9, 3, attrs::CharacterAlignment::baseline), plain, plain, aligned};
  EXPECT_DOUBLE_EQ(detail::line_metrics(mixed, prep).cap_height, 1.5);
  // A list label's own ascent counts, but not towards the face ascent of the text.
  shape::Glyph label = plain;
  label.label = true;
  label.own_run().ascent = 9;
  const std::vector<shape::Glyph> labelled = {plain, plain, label, plain};
  const detail::LineMetrics m = detail::line_metrics(labelled, prep);
  EXPECT_DOUBLE_EQ(m.ascent, 9);
  EXPECT_DOUBLE_EQ(m.face_ascent, 7.5);
}

// A hyphenated line ends in a hyphen made for it, after its last glyph and in that glyph's face and
// size, standing for no bytes; justifying the line stretches its word space, not the hyphen. The face
// ascent of a line counts each glyph's own scale.
TEST(LineSetting, HyphenatedLineAndFaceAscent) {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  ASSERT_TRUE(face);
  detail::Prepared prep;
  const std::u32string text = U"ab cd ef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const double size = i < 3 ? 10 : 14;  // "ab " at 10 pt, the rest at 14 pt
    shape::Glyph g = sized_glyph(size, 0.75 * size, 0.25 * size, attrs::CharacterAlignment::baseline);
    g.own_run().face = face;
    g.ch = text[i];
    g.glyph_id = face->glyph_for(g.ch);
    g.own_run().x_scale = g.own_run().y_scale = size / face->units_per_em();
    g.advance = face->advance(g.glyph_id) * g.metrics().x_scale;
    g.own_run().space_width = face->advance(face->glyph_for(U' ')) * g.metrics().x_scale;
    g.text_pos = i;
    g.text_len = 1;
    prep.glyphs.edit().push_back(g);
  }
  EXPECT_DOUBLE_EQ(detail::line_metrics(prep.glyphs, prep).face_ascent, face->ascent() * 14 / face->units_per_em());

  attrs::ParaProps para;
  para.align = attrs::Align::leftJustified;
  detail::LineSpec spec;
  spec.end = 5;  // "ab cd", broken inside "cd-ef"
  spec.x1 = 100;
  spec.hyphenated = true;
  const detail::LaidLine laid = detail::layout_line(prep, para, spec);
  ASSERT_EQ(laid.glyphs.size(), 6u);
  const PlacedGlyph& d = laid.glyphs[4];
  const PlacedGlyph& hyphen = laid.glyphs[5];
  EXPECT_EQ(hyphen.gid, face->glyph_for(U'-'));
  EXPECT_EQ(hyphen.face, face);
  EXPECT_EQ(hyphen.offset, 5u);  // the line starts at byte 0
  EXPECT_EQ(hyphen.len, 0u);
  EXPECT_DOUBLE_EQ(hyphen.sx, d.sx);
  EXPECT_DOUBLE_EQ(hyphen.x, d.x + d.advance);
  EXPECT_DOUBLE_EQ(hyphen.advance, face->advance(hyphen.gid) * prep.glyphs[4].metrics().x_scale);
  EXPECT_NEAR(laid.end_x, 100, 1e-9);
  EXPECT_GT(laid.glyphs[2].advance, prep.glyphs[2].advance);
}

TEST(LineSetting, FirstBaselines) {
  const double size = 12;
  struct Case {
    std::string name;
    FirstBaseline rule;
    double min;
    double expected;  // below the frame top
  };
  const std::vector<Case> cases = {
      {"ascent", FirstBaseline::ascent, 0, 0.8 * size},
      {"leading", FirstBaseline::leading, 0, 1.2 * size},
      {"fixed", FirstBaseline::fixed, 0, 0},
      {"fixed with a minimum", FirstBaseline::fixed, 12, 12},
      {"ascent below its minimum", FirstBaseline::ascent, 30, 30},
      {"em box", FirstBaseline::emboxHeight, 0, size},
  };
  for (const Case& k : cases) {
    TextFrameOptions o;
    o.first_baseline = k.rule;
    o.first_baseline_min = k.min;
    const ComposedStory c = compose(doc_of("Hello", {0, 100, 300, 400}, o));
    ASSERT_EQ(c.frames[0].lines.size(), 1u) << k.name;
    EXPECT_NEAR(c.frames[0].lines[0].baseline, 100 + k.expected, 1e-9) << k.name;
  }
}

// The document's grid (start 36, step 12 from the page top): grid-aligned paragraphs put every
// baseline on it, also when their leading is smaller than the step; firstLineOnly only the first.
TEST(LineSetting, BaselineGrid) {
  const std::string text = "aaaa bbbb cccc dddd eeee ffff";
  for (const attrs::GridAlign grid : {attrs::GridAlign::allLines, attrs::GridAlign::firstLineOnly}) {
    const Document doc = doc_of(text, {0, 0, 60, 400}, [&](attrs::ParaAttrFields& p) {
      p.grid_align = grid;
    });
    Story story = *doc.story(StoryId{1});
    Document d = doc;
    story.paras[0].chars.edit().leading = attrs::Leading{attrs::Leading::Kind::points, 8};
    add_story(d, story);
    const ComposedStory c = compose(d);
    const std::vector<const Line*> lines = all_lines(c);
    ASSERT_EQ(lines.size(), 3u);
    // Grid lines every 12 from 36 (the document's grid), so also at 12: the first lies there.
    EXPECT_DOUBLE_EQ(lines[0]->baseline, 12);
    for (const Line* l : lines) {
      const double steps = (l->baseline - 36) / 12;
      if (grid == attrs::GridAlign::allLines) {
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << l->baseline;
      }
    }
    if (grid == attrs::GridAlign::firstLineOnly) {
      EXPECT_DOUBLE_EQ(lines[1]->baseline, 20);
    }
  }
}

TEST(LineSetting, SpaceBeforeAndAfter) {
  // Two paragraphs with 10 before and 5 after: the first, at the column top, has none before.
  const Document doc = doc_of("one\ntwo", {0, 0, 300, 300}, [](attrs::ParaAttrFields& p) {
    p.space_before = 10;
    p.space_after = 5;
  });
  const ComposedStory composed = compose(doc);
  const std::vector<const Line*> lines = all_lines(composed);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0]->baseline, 9.6);
  EXPECT_DOUBLE_EQ(lines[1]->baseline, 9.6 + 14.4 + 5 + 10);
  // At the top of the second frame a paragraph takes no space before either.
  Document two;
  two.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 300, 20}), frame_item(11, 1, {0, 100, 300, 400})})));
  Story story = story_of(1, "one\ntwo", {10, 11});
  for (ParaFormat& f : story.paras) f.para.edit().space_before = 10;
  add_story(two, story);
  const ComposedStory c = compose(two);
  ASSERT_EQ(c.frames[1].lines.size(), 1u);
  EXPECT_DOUBLE_EQ(c.frames[1].lines[0].baseline, 109.6);
}

TEST(LineSetting, InlineColumnBreak) {
  TextFrameOptions two;
  two.columns = 2;
  two.gutter = 0;
  const std::string text = "aaa bbb\xEE\x80\x82" "ccc ddd";
  const ComposedStory c = compose(doc_of(text, {0, 0, 200, 100}, two));
  const std::vector<const Line*> lines = all_lines(c);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->column, 0u);
  EXPECT_EQ(lines[1]->column, 1u);
  EXPECT_EQ(lines[1]->start, 10u);
  EXPECT_DOUBLE_EQ(lines[1]->baseline, 9.6);
  EXPECT_FALSE(lines[0]->last_in_para);
}

TEST(LineSetting, SpacingClass) {
  struct Case {
    double ws;
    std::uint8_t expected;
  };
  for (const Case& k : std::vector<Case>{{1.0, 0}, {1.33, 0}, {1.4, 1}, {1.5, 2}, {1.7, 3}, {0.75, 1}, {0.7, 2}, {0.6, 3}})
    EXPECT_EQ(detail::spacing_class(k.ws, 0.8, 1.33), k.expected) << k.ws;
}

// A glyph wider than the room still takes a line of its own, and the paragraph goes on.
TEST(LineSetting, OverfullGlyphsAdvance) {
  const Document doc = doc_of("a b c", {0, 0, 3, 300});
  const ComposedStory c = compose(doc);
  EXPECT_FALSE(c.overset);
  EXPECT_EQ(all_lines(c).size(), 3u);
}

// A word wider than the frame even alone is cut at the frame's edge between clusters, without a
// hyphen, by whichever breaker the paragraph takes, set with the compiled-in fonts: no glyph passes
// the end of its line, the lines hold the text in order, a right-to-left word keeps its logical order
// across its lines (each line's first character at its right), and a ligature is never cut. A word
// that may be hyphenated is hyphenated where its syllables fit instead.
TEST(LineSetting, WordsWiderThanTheFrameAreCutAtItsEdge) {
  std::string arabic;  // one word of 36 letters
  for (int i = 0; i < 12; ++i) arabic += "\xD8\xB3\xD9\x85\xD9\x83";  // سمك
  std::string ligatures;  // "ffi" 20 times: a ligature each in Source Serif 4
  for (int i = 0; i < 20; ++i) ligatures += "ffi";
  struct Case {
    const char* name;
    std::string text;
    bool rtl = false;
    bool hyphenate = false;
  };
  const Case cases[] = {
      {"a Latin word", "See Pneumonoultramicroscopicsilicovolcanoconiosis here"},
      {"a URL", "Read https://www.example.org/a-long-path_to/the-page/index.html today"},
      {"a right-to-left word", arabic, true},
      {"ligatures", ligatures},
      {"a hyphenated word", "See Pneumonoultramicroscopicsilicovolcanoconiosis here", false, true},
  };
  const auto in_word = [](unsigned char c) { return c >= 0x80 || std::isalnum(c); };
  struct Breaker {
    const char* name;
    attrs::Composer composer;
    bool balance;
    attrs::Align align;
  };
  const Breaker breakers[] = {
      {"total fit", attrs::Composer::paragraph, false, attrs::Align::left},
      {"total fit, justified", attrs::Composer::paragraph, false, attrs::Align::leftJustified},
      {"first fit", attrs::Composer::singleLine, false, attrs::Align::left},
      {"balanced", attrs::Composer::paragraph, true, attrs::Align::left},
  };
  for (const Case& k : cases) {
    for (const Breaker& b : breakers) {
      const std::string name = std::string(k.name) + ", " + b.name;
      Document doc = doc_of(k.text, {0, 0, 60, 600}, [&](attrs::ParaAttrFields& p) {
        p.composer = b.composer;
        p.balance_ragged = b.balance;
        p.align = k.rtl && b.align == attrs::Align::left ? attrs::Align::right : b.align;
        if (k.rtl) p.direction = attrs::TextDirection::rightToLeft;
        p.hyphenate = k.hyphenate;
      });
      doc.settings.glyph_fallback = true;
      const ComposedStory c =
          compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, fonts::FontDb::global());
      EXPECT_FALSE(c.overset) << name;
      const std::vector<const Line*> lines = all_lines(c);
      ASSERT_GE(lines.size(), 3u) << name;
      std::uint64_t at = 0;
      bool ligature = false, cut = false, hyphenated = false;
      for (const Line* l : lines) {
        EXPECT_EQ(l->start, at) << name;
        at = l->end;
        hyphenated = hyphenated || l->hyphenated;
        cut = cut || (l->end < k.text.size() && !l->hyphenated && in_word(k.text[l->end - 1]) && in_word(k.text[l->end]));
        double rightmost = -1e9;
        std::uint64_t rightmost_byte = 0;
        for (const PlacedGlyph& g : l->glyphs) {
          if (k.text[l->byte_of(g)] == ' ') continue;  // a space at a line's end takes no room
          EXPECT_GE(std::min(g.x, g.x + g.advance), l->left - 0.01) << name << " @" << l->byte_of(g);
          EXPECT_LE(std::max(g.x, g.x + g.advance), l->right + 0.01) << name << " @" << l->byte_of(g);
          ligature = ligature || g.len == 3;
          if (g.x > rightmost) {
            rightmost = g.x;
            rightmost_byte = l->byte_of(g);
          }
        }
        if (k.rtl) {
          EXPECT_EQ(rightmost_byte, l->start) << name;
        }
        if (&k == &cases[3]) {
          EXPECT_EQ(l->end % 3, 0u) << name;
        }
      }
      EXPECT_EQ(at, k.text.size()) << name;
      EXPECT_EQ(cut, !k.hyphenate) << name;
      EXPECT_EQ(hyphenated, k.hyphenate) << name;
      if (&k == &cases[3]) {
        EXPECT_TRUE(ligature) << name;
      }
    }
  }
}

// ---- Glyph positioning ----

// Where a line's text stands in a 66 pt measure: at its start, centred, at its end, or spread over
// all of it (its last visible glyph ending at the measure's end).
enum class Placed { start, centre, end, spread };

// AlignCase::line of the paragraph's last line.
constexpr std::size_t kLastLine = std::numeric_limits<std::size_t>::max();

struct AlignCase {
  std::string name;
  attrs::Align align;
  std::string text;
  std::size_t line;  // or kLastLine
  Placed placed;
  attrs::Align single_word = attrs::Align::fullyJustified;
  bool left_page = false;
};

TEST(GlyphPositioning, AlignmentAndJustification) {
  using attrs::Align;
  // 11 characters of 6 pt a line: "a bb cc dd" (its three spaces stretched by 2 pt each) and "ee ff".
  const std::string two_lines = "a bb cc dd ee ff";
  const std::string lsep = "\xE2\x80\xA8", column_break = "\xEE\x80\x82";
  const std::vector<AlignCase> cases = {
      {"left", Align::left, "aaaa bbbb", 0, Placed::start},
      {"center", Align::center, "aaaa bbbb", 0, Placed::centre},
      {"right", Align::right, "aaaa bbbb", 0, Placed::end},
      {"towards the spine on a right page", Align::towardsSpine, "aaaa bbbb", 0, Placed::start},
      {"towards the spine on a left page", Align::towardsSpine, "aaaa bbbb", 0, Placed::end, {}, true},
      {"away from the spine on a left page", Align::awayFromSpine, "aaaa bbbb", 0, Placed::start, {}, true},
      {"away from the spine on a right page", Align::awayFromSpine, "aaaa bbbb", 0, Placed::end},
      {"justified first line", Align::leftJustified, two_lines, 0, Placed::spread},
      {"left justified last line", Align::leftJustified, two_lines, kLastLine, Placed::start},
      {"center justified last line", Align::centerJustified, two_lines, kLastLine, Placed::centre},
      {"right justified last line", Align::rightJustified, two_lines, kLastLine, Placed::end},
      {"fully justified last line", Align::fullyJustified, two_lines, kLastLine, Placed::spread},
      {"a line ending in a forced line break is justified", Align::leftJustified, "aa bb" + lsep + "cc", 0,
       Placed::spread},
      {"a line ending in a column break is not", Align::leftJustified, "aa bb" + column_break + "cc", 0, Placed::start},
      {"single word, centred", Align::leftJustified, "aaaaaaaaa" + lsep + "b", 0, Placed::centre, Align::center},
      {"single word, right", Align::leftJustified, "aaaaaaaaa" + lsep + "b", 0, Placed::end, Align::right},
      {"single word, spread", Align::leftJustified, "aaaaaaaaa" + lsep + "b", 0, Placed::spread},
      {"one word as a fully justified paragraph's last line stays", Align::fullyJustified, "aaaaaaaaa", 0,
       Placed::start},
  };
  for (const AlignCase& k : cases) {
    Document doc;
    Spread spread = spread_of(2, {frame_item(10, 1, k.left_page ? Rect{0, 0, 66, 300} : Rect{600, 0, 666, 300})});
    spread.pages[0].side = PageSide::left;
    spread.pages[1].side = PageSide::right;
    doc.spreads.push_back(share(std::move(spread)));
    Story story = story_of(1, k.text, {10});
    story.paras[0].para.edit().align = k.align;
    story.paras[0].para.edit().single_word_justify = k.single_word;
    story.paras[0].para.edit().hyphenate = false;
    add_story(doc, story);
    const ComposedStory c = compose(doc);
    const std::vector<const Line*> lines = all_lines(c);
    if (k.text == two_lines) {
      ASSERT_EQ(lines.size(), 2u) << k.name;
    }
    ASSERT_FALSE(lines.empty()) << k.name;
    const std::size_t index = k.line == kLastLine ? lines.size() - 1 : k.line;
    ASSERT_GT(lines.size(), index) << k.name;
    const Line& l = *lines[index];
    EXPECT_TRUE(k.line != kLastLine || l.last_in_para) << k.name;
    const double origin = k.left_page ? 0 : 600;
    // The visible text: from the first glyph to the end of the last visible one.
    double left = 1e9, right = -1e9;
    for (const PlacedGlyph& g : l.glyphs) {
      if (!g.visible || g.len == 0 || k.text[l.byte_of(g)] == ' ') continue;
      left = std::min(left, g.x - origin);
      right = std::max(right, g.x - origin + g.advance);
    }
    ASSERT_LT(left, right) << k.name;
    switch (k.placed) {
      case Placed::start: EXPECT_NEAR(left, 0, 1e-9) << k.name; break;
      case Placed::centre: EXPECT_NEAR(left, (66 - (right - left)) / 2, 1e-9) << k.name; break;
      case Placed::end: EXPECT_NEAR(right, 66, 1e-9) << k.name; break;
      case Placed::spread:
        EXPECT_NEAR(left, 0, 1e-9) << k.name;
        EXPECT_NEAR(right, 66, 1e-9) << k.name;
        break;
    }
  }
}

TEST(GlyphPositioning, RightIndentTabAndLeader) {
  // "ab" U+E006 "cd" in a 120 pt measure with a right indent of 12: "cd" ends at 108, and the dotted
  // leader of the tab stop at 200 fills the gap at multiples of 6 from the column's edge.
  const Document doc = doc_of("ab\xEE\x80\x86" "cd", {0, 0, 120, 300}, [](attrs::ParaAttrFields& p) {
    p.right_indent = 12;
    p.tabs = std::vector<attrs::TabStop>{attrs::TabStop{200, attrs::TabAlign::left, ".", {}}};
  });
  const ComposedStory composed = compose(doc);
  const std::vector<const Line*> lines = all_lines(composed);
  ASSERT_EQ(lines.size(), 1u);
  const Line& l = *lines[0];
  std::optional<PlacedGlyph> d;
  std::size_t leaders = 0;
  for (const PlacedGlyph& g : l.glyphs) {
    if (l.byte_of(g) == 6 && g.len == 1) d = g;
    if (g.len == 0) {
      ++leaders;
      EXPECT_NEAR(std::fmod(g.x, 6), 0, 1e-9) << g.x;
      EXPECT_GE(g.x, 12 - 1e-9);
      EXPECT_LE(g.x + g.advance, 96 + 0.01);
    }
  }
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->x + d->advance, 108);
  EXPECT_EQ(leaders, 14u);  // copies at 12, 18, ..., 90
  EXPECT_DOUBLE_EQ(l.end_x, 108);
}

TEST(GlyphPositioning, ParagraphRules) {
  const auto rules = [](bool column_width, std::string color) {
    return [=](attrs::ParaAttrFields& p) {
      attrs::Rule r;
      r.on = true;
      r.weight = 2;
      r.offset = 3;
      r.column_width = column_width;
      r.color = color;
      r.tint = 0.5f;
      r.left_indent = 1;
      r.right_indent = 4;
      p.rule_above = r;
      p.rule_below = r;
    };
  };
  // Two lines at 60 pt; the rule above sits over the first (ascent 9.6), the rule below under the last.
  const Document doc = doc_of("aaaa bbbb cc", {0, 0, 60, 300}, rules(true, "Red"));
  const ComposedStory c = compose(doc);
  const std::vector<Deco>& decos = c.frames[0].decos;
  ASSERT_EQ(decos.size(), 2u);
  EXPECT_EQ(decos[0].color, "Red");
  EXPECT_FLOAT_EQ(decos[0].tint, 0.5f);
  EXPECT_EQ(decos[0].rect, (Rect{1, 9.6 - 9.6 - 3 - 2, 56, -3}));
  const double last = 9.6 + 14.4;
  EXPECT_EQ(decos[1].rect, (Rect{1, last + 3, 56, last + 5}));
  // Without column width a rule ends at its line's text; "Text Color" is the text's fill.
  const ComposedStory narrow = compose(doc_of("aaaa bbbb cc", {0, 0, 60, 300}, rules(false, "Text Color")));
  ASSERT_EQ(narrow.frames[0].decos.size(), 2u);
  EXPECT_EQ(narrow.frames[0].decos[0].color, "[Black]");
  EXPECT_FLOAT_EQ(narrow.frames[0].decos[0].tint, 1);
  EXPECT_DOUBLE_EQ(narrow.frames[0].decos[0].rect.x1, 60 - 4);  // the pen after "aaaa bbbb "
  EXPECT_DOUBLE_EQ(narrow.frames[0].decos[1].rect.x1, 12 - 4);
}

TEST(GlyphPositioning, RightToLeftLines) {
  // Hebrew "אבג" then " abc" in a right-to-left paragraph: visually "abc גבא" read from the left,
  // so the Latin run comes first and the Hebrew letters run right to left.
  const std::string text = "\xD7\x90\xD7\x91\xD7\x92 abc";
  const Document doc = doc_of(text, {0, 0, 300, 300}, [](attrs::ParaAttrFields& p) {
    p.direction = attrs::TextDirection::rightToLeft;
  });
  const ComposedStory composed = compose(doc);
  const std::vector<const Line*> lines = all_lines(composed);
  ASSERT_EQ(lines.size(), 1u);
  const Line& l = *lines[0];
  ASSERT_EQ(l.glyphs.size(), 7u);
  const auto x_of = [&](std::uint64_t byte) {
    for (const PlacedGlyph& g : l.glyphs)
      if (l.byte_of(g) == byte) return g.x;
    return -1.0;
  };
  EXPECT_LT(x_of(7), x_of(8));  // a before b
  EXPECT_LT(x_of(9), x_of(4));  // c left of ג
  EXPECT_LT(x_of(4), x_of(2));
  EXPECT_LT(x_of(2), x_of(0));  // ב left of א
  // The space between the two runs takes the paragraph's direction.
  for (const PlacedGlyph& g : l.glyphs) EXPECT_EQ(g.rtl, l.byte_of(g) <= 6) << l.byte_of(g);
}

// Kashidas on a justified right-to-left line, "سمك كتب بلا" shaped with the compiled-in Noto Sans
// Arabic. Each word takes one, after its last letter that can take one, preferring a seen or sad group
// letter: after seen (not meem) in the first word, teh in the second, beh in the third, never between
// lam and alef (shown by splitting the lam-alef ligature into two glyphs that could otherwise take
// one). They share min(slack, 1.5 em each); a tatweel stretched over each gap fills it.
TEST(GlyphPositioning, Kashidas) {
  const std::string text = "\xD8\xB3\xD9\x85\xD9\x83 \xD9\x83\xD8\xAA\xD8\xA8 \xD8\xA8\xD9\x84\xD8\xA7";
  const std::vector<std::uint64_t> seen_teh_beh = {0, 9, 14};  // the glyphs that take them, by byte
  struct Case {
    const char* name;
    std::string method;  // arabicJustification
    bool kashidas;
    double slack;        // room beyond the words' natural width
    bool split_lam_alef;
    std::vector<std::uint64_t> after;
  };
  const Case cases[] = {
      {"default settings", "", true, 200, false, seen_teh_beh},
      {"a named method", "Naskh", true, 200, false, seen_teh_beh},
      {"slack below 1.5 em each", "", true, 30, false, seen_teh_beh},
      {"lam then alef as two glyphs", "", true, 200, true, seen_teh_beh},
      {"DefaultJustification", "DefaultJustification", true, 200, false, {}},
      {"kashidas off", "", false, 200, false, {}},
  };
  for (const Case& c : cases) {
    Document doc = doc_of(text, {0, 0, 300, 100}, [&](attrs::ParaAttrFields& p) {
      p.direction = attrs::TextDirection::rightToLeft;
      p.align = attrs::Align::fullyJustified;
      p.kashidas = c.kashidas;
      p.arabic_justification = c.method;
    });
    Story story = *doc.story(StoryId{1});
    story.chars[0].over.edit().font_family = "Noto Sans Arabic";
    add_story(doc, std::move(story));
    const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
    const ComposeOptions options;
    detail::Run run(doc, *doc.story(StoryId{1}), specs, options, fonts::FontDb::global());
    const ParaFormat& f = doc.story(StoryId{1})->paras[0];
    const styles::ResolvedPara resolved = styles::Styles().resolve_para(f.style, f.para, f.chars);
    detail::Prepared prep;
    detail::prepare_paragraph(run, 0, resolved, prep);
    std::vector<shape::Glyph>& glyphs = prep.glyphs.edit();
    ASSERT_EQ(glyphs.size(), 10u) << c.name;
    ASSERT_EQ(glyphs.back().text_len, 4u) << c.name;  // the lam-alef ligature
    ASSERT_EQ(glyphs.back().face()->family(), "Noto Sans Arabic") << c.name;
    if (c.split_lam_alef) {
      shape::Glyph alef = glyphs.back();
      glyphs.back().text_len = 2;
      glyphs.back().advance /= 2;
      alef.ch = 0x0627;
      alef.text_pos += 2;
      alef.text_len = 2;
      alef.advance = glyphs.back().advance;
      alef.kashida = true;
      glyphs.push_back(alef);
    }
    double natural = 0;
    for (const shape::Glyph& g : glyphs) natural += g.advance;
    const detail::LaidLine laid = detail::layout_line(
        prep, resolved.para, {.first = 0, .end = glyphs.size(), .x0 = 0, .x1 = natural + c.slack, .first_line = true,
                              .last_line = true});

    const double each = c.after.empty() ? 0 : std::min(c.slack, 18.0 * c.after.size()) / c.after.size();
    std::vector<std::uint64_t> took;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const PlacedGlyph& g = laid.glyphs[i];
      // A glyph that takes a kashida keeps its natural advance; the gap lies before it in the pen.
      if (std::abs(g.advance - glyphs[i].advance) > 1e-9 && glyphs[i].ch != 0x20) ADD_FAILURE() << c.name << i;
    }
    for (std::size_t t = glyphs.size(); t < laid.glyphs.size(); ++t) {
      const PlacedGlyph& tatweel = laid.glyphs[t];
      ASSERT_EQ(tatweel.len, 0u) << c.name;
      const auto src = std::find_if(glyphs.begin(), glyphs.end(), [&](const shape::Glyph& g) {
        return g.text_pos + g.text_len == tatweel.offset;  // the line starts at byte 0
      });
      ASSERT_NE(src, glyphs.end()) << c.name;
      const std::size_t i = static_cast<std::size_t>(src - glyphs.begin());
      took.push_back(src->text_pos);
      EXPECT_EQ(tatweel.gid, src->face()->glyph_for(0x0640)) << c.name;
      EXPECT_EQ(tatweel.advance, 0) << c.name;
      // Stretched over the gap and 0.2 pt past each side of it, the gap ending where its glyph starts.
      EXPECT_NEAR(src->face()->advance(tatweel.gid) * tatweel.sx, each + 0.4, 1e-9) << c.name;
      EXPECT_NEAR(tatweel.x + each + 0.2, laid.glyphs[i].x - src->x_offset, 1e-9) << c.name;
      EXPECT_TRUE(tatweel.rtl) << c.name;
    }
    std::sort(took.begin(), took.end());
    EXPECT_EQ(took, c.after) << c.name;
  }
}

TEST(GlyphPositioning, AnchoredObjectsOfALine) {
  Document doc = doc_of("ab\xEE\x80\x8E" "cd", {0, 0, 300, 300});
  Story story = *doc.story(StoryId{1});
  ASSERT_EQ(story.objects.size(), 1u);  // the marker's own object, made with the text
  story.objects.edit()[0] = share(AnchoredObject(test::shape_item(50, {0, 0, 20, 30}), AnchorPosition::Inline{}));
  add_story(doc, story);
  const ComposedStory c = compose(doc);
  ASSERT_EQ(c.frames[0].objects.size(), 1u);
  const PlacedObject& o = c.frames[0].objects[0];
  EXPECT_EQ(o.index, 0u);
  EXPECT_EQ(o.line, 0u);
  EXPECT_DOUBLE_EQ(o.width, 20);
  EXPECT_DOUBLE_EQ(o.height, 30);
  EXPECT_DOUBLE_EQ(o.anchor_x, 12);
}

}  // namespace
}  // namespace qv::compose
