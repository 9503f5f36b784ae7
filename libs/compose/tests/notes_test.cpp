// Footnotes in composition: numbering with restarts, the labels and reference style, note texts
// composed once per run, the fit test with footnote room, and the placing of notes and separator
// rules at the foot of their columns. Composed with the plain font database (every glyph 6 pt wide
// at 12 pt, 9.6 pt above and 2.4 pt below the baseline, 14.4 pt leading), so a one-line note takes
// 16.8 pt (first baseline by leading at 14.4, then the descent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compose/caret.hpp"
#include "compose/compose.hpp"
#include "compose/detail/notes.hpp"
#include "compose/detail/run.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "compose/tests/flow_fixtures.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"

namespace qv::compose::notes_test {
namespace {

using test::add_story;
using test::frame_item;
using test::spread_of;

const std::string kRef = "\xEE\x80\x8A";  // U+E00A

constexpr double kOneLineNote = 14.4 + 2.4;

// A story with one footnote (text `note`) after each word of `words` that ends with '*' (the star
// taken off), threaded through `thread`.
Story story_with_notes(std::uint64_t id, const std::string& text, std::vector<std::uint64_t> thread,
                       const std::string& note = "note") {
  Story s = test::story_of(id, "", thread);
  std::string plain;
  std::vector<std::size_t> at;
  for (char c : text) {
    if (c == '*')
      at.push_back(plain.size());
    else
      plain += c;
  }
  s = test::story_of(id, plain, thread);
  for (std::size_t i = 0; i < s.paras.size(); ++i) s.paras[i].para.edit().hyphenate = false;
  // Inserting from the end keeps the earlier positions.
  for (auto it = at.rbegin(); it != at.rend(); ++it) s.insert_note(*it, note, ParaFormat{});
  return s;
}

// The document: a spread of `pages` pages, frames `rects` with `options` threaded through story 1.
Document doc_of(const std::vector<Rect>& rects, const TextFrameOptions& options, Story story, std::size_t pages = 2) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < rects.size(); ++i) items.push_back(frame_item(10 + i, 1, rects[i], options));
  Document doc;
  doc.spreads.push_back(share(spread_of(pages, std::move(items))));
  add_story(doc, std::move(story));
  return doc;
}

ComposedStory compose(const Document& doc, std::uint64_t id = 1) {
  return compose_with_db(doc, *doc.story(StoryId{id}), frame_specs(doc, StoryId{id}), {}, test::plain_fonts());
}

// ---- Numbering ----

// A story of `count` one-word paragraphs, each ending with a footnote reference.
Story numbered_story(std::uint64_t id, std::size_t count, std::vector<std::uint64_t> thread = {}) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(i ? "\n" : "") + "word*";
  return story_with_notes(id, text, std::move(thread));
}

// Numbers each reference of `story` on its own, on the page `pages` gives it.
std::vector<std::uint32_t> number_each(const Document& doc, const Story& story,
                                       const std::vector<std::optional<std::uint64_t>>& pages,
                                       std::optional<std::uint64_t>* scope = nullptr) {
  notes::Notes n(doc, story);
  for (std::size_t i = 0; i < n.refs.size() && i < pages.size(); ++i) {
    shape::SubstCtx ctx;
    n.number_refs(doc, n.refs[i], n.refs[i] + 3, pages[i], ctx);
  }
  if (scope) *scope = n.scope;
  return n.numbers;
}

TEST(Notes, NumberingRestartsByPageSpreadAndSection) {
  // Two spreads of two pages (pages 0 to 3); sections from pages 2 and 5.
  const struct Case {
    const char* name;
    NoteRestart restart;
    std::vector<std::optional<std::uint64_t>> pages;
    std::vector<std::uint32_t> numbers;
    std::optional<std::uint64_t> scope;
  } cases[] = {
      {"page: two on page 3, then page 4 starts again", NoteRestart::page, {3, 3, 4}, {5, 6, 5}, 4},
      {"spread: pages 0 and 1 share a spread, page 2 starts the next", NoteRestart::spread, {0, 1, 2}, {5, 6, 5}, 1},
      {"spread: beyond the last spread drops the scope and starts again", NoteRestart::spread, {1, 9, 9},
       {5, 5, 6}, std::nullopt},
      {"section: a page before every section is scope 0", NoteRestart::section, {0, 1}, {5, 6}, 0},
      {"section: the governing section's first page", NoteRestart::section, {1, 2, 4, 5}, {5, 5, 6, 5}, 5},
      {"off the pages numbering goes on without a scope", NoteRestart::page, {std::nullopt, std::nullopt},
       {5, 6}, std::nullopt},
      {"never: consecutive whatever the page", NoteRestart::never, {0, 3, 9}, {5, 6, 7}, std::nullopt},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.spreads.push_back(share(spread_of(2, {}, 1)));
    doc.spreads.push_back(share(spread_of(2, {}, 2)));
    Section from2, from5;
    from2.start = 2;
    from5.start = 5;
    doc.sections = {from2, from5};
    doc.footnote_options.start_at = 5;
    doc.footnote_options.restart = c.restart;
    const Story story = numbered_story(1, c.pages.size());
    std::optional<std::uint64_t> scope;
    EXPECT_EQ(number_each(doc, story, c.pages, &scope), c.numbers) << c.name;
    EXPECT_EQ(scope, c.scope) << c.name;
  }
}

TEST(Notes, NeverRestartingNumbersOnFromTheStoriesBefore) {
  // Story 1's first frame is on page 0 with two footnotes, so story 2 (page 1) starts at 3 + 2.
  Document doc;
  doc.spreads.push_back(share(spread_of(2, {test::frame_on(10, 1, 0), test::frame_on(11, 2, 1)})));
  doc.footnote_options.start_at = 3;
  add_story(doc, numbered_story(1, 2, {10}));
  add_story(doc, numbered_story(2, 3, {11}));
  EXPECT_EQ(number_each(doc, *doc.story(StoryId{2}), {1, 1, 1}), (std::vector<std::uint32_t>{5, 6, 7}));
  // Set through the pipeline, the markers of story 2 and its placed notes carry those numbers.
  const ComposedStory c = compose(doc, 2);
  std::vector<std::string> labels;
  for (const FrameText& f : c.frames)
    for (const PlacedNote& n : f.notes) labels.push_back(n.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"5", "6", "7"}));
}

TEST(Notes, AffixesAndTheReferenceStyle) {
  const struct Case {
    AffixIn in;
    const char* ref;
    const char* note;
  } cases[] = {{AffixIn::none, "1", "1"}, {AffixIn::reference, "[1]", "1"}, {AffixIn::text, "1", "[1]"},
               {AffixIn::both, "[1]", "[1]"}};
  for (const Case& c : cases) {
    Document doc = doc_of({{0, 0, 120, 200}}, {}, story_with_notes(1, "abcd*", {10}));
    doc.footnote_options.prefix = "[";
    doc.footnote_options.suffix = "]";
    doc.footnote_options.affix_in = c.in;
    notes::Notes n(doc, *doc.story(StoryId{1}));
    shape::SubstCtx ctx;
    n.number_refs(doc, 0, 100, 0, ctx);
    EXPECT_EQ(ctx.footnote_refs.at(n.refs[0]), c.ref) << debug_name(c.in);
    const ComposedStory composed = compose(doc);
    ASSERT_EQ(composed.frames[0].notes.size(), 1u) << debug_name(c.in);
    EXPECT_EQ(composed.frames[0].notes[0].label, c.note) << debug_name(c.in);
  }
  const struct Style {
    const char* value;
    std::optional<std::string> passed;
  } styles[] = {{"[None]", std::nullopt}, {"", ""}, {"Emphasis", "Emphasis"}, {"[none]", "[none]"}};
  for (const Style& s : styles) {
    Document doc;
    doc.footnote_options.ref_char_style = s.value;
    doc.footnote_options.ref_position = attrs::Position::subscript;
    const Story story = numbered_story(1, 1);
    notes::Notes n(doc, story);
    shape::SubstCtx ctx;
    ctx.footnote_ref_style = "stale";
    // Even a paragraph without references sets the style and position.
    n.number_refs(doc, n.refs[0] + 3, n.refs[0] + 3, std::nullopt, ctx);
    EXPECT_TRUE(ctx.footnote_refs.empty());
    EXPECT_EQ(ctx.footnote_ref_style, s.passed) << s.value;
    EXPECT_EQ(ctx.footnote_ref_position, attrs::Position::subscript);
  }
}

TEST(Notes, MarkersAndRecordsOutOfStepLeaveTheFootnotesAlone) {
  Story story = story_with_notes(1, "abcd* efgh*", {10});
  story.notes.edit().pop_back();
  const Document doc = doc_of({{0, 0, 120, 200}}, {}, story);
  EXPECT_FALSE(notes::Notes(doc, story).active());
  const ComposedStory c = compose(doc);
  EXPECT_TRUE(c.frames[0].notes.empty());
  // The markers show no number: each is one glyph of no width.
  std::size_t markers = 0;
  for (const Line& l : c.frames[0].lines)
    for (const PlacedGlyph& g : l.glyphs)
      if (g.len != 0 && std::string_view(story.text).substr(l.byte_of(g), 3) == kRef) {
        ++markers;
        EXPECT_EQ(g.advance, 0);
      }
  EXPECT_EQ(markers, 2u);
}

// ---- Composing the note texts ----

TEST(Notes, ANoteIsComposedOncePerLabelAndWidth) {
  const Document doc = doc_of({{0, 0, 120, 200}}, {}, story_with_notes(1, "abcd*", {10}, "one two three"));
  notes::Notes n(doc, *doc.story(StoryId{1}));
  const ComposeOptions options;
  const notes::ComposeContext with{options, test::plain_fonts(), nullptr, 0};
  const FrameSpec host;
  const notes::NoteText a = n.compose(doc, 0, host, with, 150);
  EXPECT_EQ(n.compose(doc, 0, host, with, 150).composed, a.composed);
  EXPECT_EQ(n.composed_count(), 1u);
  // "1\tone two three": 6 pt glyphs, the tab going to the default stop at 36, 114 pt in all: one line at
  // 150 pt, two at 60.
  EXPECT_DOUBLE_EQ(a.height, kOneLineNote);
  EXPECT_DOUBLE_EQ(n.compose(doc, 0, host, with, 60).height, kOneLineNote + 14.4);
  EXPECT_EQ(n.composed_count(), 2u);
  // Widths that are not finite, or below 1, are the 1 pt column.
  const notes::NoteText nan = n.compose(doc, 0, host, with, std::nan(""));
  EXPECT_EQ(n.compose(doc, 0, host, with, std::numeric_limits<double>::infinity()).composed, nan.composed);
  EXPECT_EQ(n.compose(doc, 0, host, with, -5).composed, nan.composed);
  EXPECT_EQ(n.composed_count(), 3u);
  // A new number is a new label: composed again.
  n.numbers[0] = 7;
  EXPECT_NE(n.compose(doc, 0, host, with, 150).composed, a.composed);
  // Going back to an earlier paragraph keeps what was composed.
  n.rewind(std::nullopt, 1, 0);
  EXPECT_EQ(n.composed_count(), 4u);
  n.numbers[0] = 1;
  EXPECT_EQ(n.compose(doc, 0, host, with, 150).composed, a.composed);
  EXPECT_EQ(n.composed_count(), 4u);
}

TEST(Notes, TextsComposedAheadAreTheTextsComposedInTurn) {
  // Enough footnotes for the helpers, over frames on three pages, the last narrower (the helpers
  // compose for the first request's width), some with a page-number marker or aligned towards the
  // spine (whose texts depend on the page and are left to the run): with helpers or without, the
  // same composition.
  std::string text;
  for (int i = 0; i < 90; ++i) text += std::string(i ? (i % 3 ? " " : "\n") : "") + "word*";
  Story story = story_with_notes(1, text, {10, 11, 12}, "a note of some length to set");
  for (std::size_t i = 0; i < story.notes.size(); i += 7) {
    Footnote& note = *story.note_mut(story.notes[i]->id);
    note.text.insert(0, "\xEE\x80\x80");  // U+E000, the current page number
  }
  for (std::size_t i = 3; i < story.notes.size(); i += 11)
    story.note_mut(story.notes[i]->id)->text.paras[0].para.edit().align = attrs::Align::towardsSpine;
  Document doc = doc_of({{0, 0, 200, 400}, {600, 0, 800, 400}, {1200, 0, 1320, 400}}, {}, story, 3);
  // The second page a left page: a note aligned towards the spine sets right there, left elsewhere.
  Spread spread = *doc.spreads[0];
  spread.pages[1].side = PageSide::left;
  doc.spreads[0] = share(std::move(spread));
  const Story& s = *doc.story(StoryId{1});
  ComposeOptions in_turn;
  in_turn.shape_ahead = false;
  const ComposedStory expected = compose_with_db(doc, s, frame_specs(doc, StoryId{1}), in_turn, test::plain_fonts());
  std::size_t placed = 0;
  for (const FrameText& f : expected.frames) placed += f.notes.size();
  ASSERT_EQ(expected.frames.size(), 3u);
  for (const FrameText& f : expected.frames) EXPECT_FALSE(f.notes.empty());
  ASSERT_GT(placed, 20u);
  const auto first_x = [](const PlacedNote& n) { return n.composed->frames.at(0).lines[0].glyphs[0].x; };
  // The notes aligned towards the spine are every 11th from the fourth; one of them on the left page.
  const auto on_page_1 = std::find_if(expected.frames[1].notes.begin(), expected.frames[1].notes.end(),
                                      [](const PlacedNote& n) { return n.index % 11 == 3; });
  ASSERT_NE(on_page_1, expected.frames[1].notes.end());
  EXPECT_GT(first_x(*on_page_1), 0);
  for (int round = 0; round < 5; ++round) {
    const ComposedStory ahead = compose(doc);
    ASSERT_EQ(ahead.frames.size(), expected.frames.size());
    for (std::size_t f = 0; f < ahead.frames.size(); ++f) EXPECT_TRUE(ahead.frames[f] == expected.frames[f]) << f;
    EXPECT_EQ(ahead.overset, expected.overset);
  }
}

TEST(Notes, NotesPastTheNestingLimitAreNotComposed) {
  const Document doc = doc_of({{0, 0, 120, 200}}, {}, story_with_notes(1, "abcd*", {10}));
  notes::Notes n(doc, *doc.story(StoryId{1}));
  const ComposeOptions options;
  const notes::ComposeContext deep{options, test::plain_fonts(), nullptr, limits::MAX_NESTING};
  const notes::NoteText t = n.compose(doc, 0, FrameSpec{}, deep, 100);
  ASSERT_TRUE(t.composed);
  EXPECT_TRUE(t.composed->frames.empty());
  EXPECT_EQ(t.height, 0);
}

// ---- Placing ----

struct Finished {
  std::vector<FrameText> frames;
  bool added = false;
};

// Footnotes of `heights` assigned to (frame, column) pairs, finished against one frame of `columns`.
Finished finish(const FootnoteOptions& options, const std::vector<Rect>& columns,
                const std::vector<std::tuple<double, std::uint64_t, std::uint64_t>>& assigned) {
  std::string text;
  for (std::size_t i = 0; i < assigned.size(); ++i) text += "w* ";
  Document doc;
  doc.footnote_options = options;
  const Story story = story_with_notes(1, text, {});
  notes::Notes n(doc, story);
  for (std::size_t k = 0; k < assigned.size(); ++k) {
    const auto [height, frame, column] = assigned[k];
    n.assign(k, frame, column, {std::make_shared<const ComposedStory>(), height});
  }
  Finished out;
  out.frames.resize(1);
  out.added = n.finish(doc, std::vector<FrameSpec>(1), {columns}, out.frames);
  return out;
}

TEST(Notes, FootnotesStackFlushWithTheColumnBottom) {
  FootnoteOptions o;
  o.space_between = 4;
  o.rule.on = false;
  const Finished f = finish(o, {{10, 0, 60, 700}, {80, 0, 130, 700}}, {{20, 0, 1}, {30, 0, 1}, {10, 0, 1}});
  std::vector<double> tops;
  for (const PlacedNote& n : f.frames[0].notes) {
    tops.push_back(n.origin.y);
    EXPECT_EQ(n.column, 1u);
    EXPECT_EQ(n.rect.x0, 80);
    EXPECT_EQ(n.rect.x1, 130);
    EXPECT_EQ(n.origin.x, 80);
  }
  EXPECT_EQ(tops, (std::vector<double>{632, 656, 690}));
  EXPECT_EQ(f.frames[0].notes.back().rect.y1, 700);
  EXPECT_TRUE(f.frames[0].decos.empty());
  // Taller than the column: still flush with its bottom, the first starting above its top.
  const Finished tall = finish(o, {{0, 0, 50, 100}}, {{80, 0, 0}, {60, 0, 0}});
  EXPECT_EQ(tall.frames[0].notes[0].origin.y, 100 - 144);
}

TEST(Notes, TheSeparatorRule) {
  const struct Case {
    const char* name;
    bool on;
    double weight;
    double width;
    double left_indent;
    std::optional<Rect> rule;
  } cases[] = {
      {"a 72 pt rule in a 50 pt column ends at its edge", true, 1, 72, 0, Rect{10, 679, 60, 680}},
      {"a short rule keeps its width", true, 2, 20, 5, Rect{15, 678, 35, 680}},
      {"weight 0 draws none", true, 0, 72, 0, std::nullopt},
      {"off draws none", false, 1, 72, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    FootnoteOptions o;
    o.rule.on = c.on;
    o.rule.weight = c.weight;
    o.rule.width = c.width;
    o.rule.left_indent = c.left_indent;
    o.rule.color = "Red";
    const Finished f = finish(o, {{10, 0, 60, 700}}, {{20, 0, 0}});
    if (!c.rule) {
      EXPECT_TRUE(f.frames[0].decos.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(f.frames[0].decos.size(), 1u) << c.name;
    EXPECT_EQ(f.frames[0].decos[0].rect, *c.rule) << c.name;
    EXPECT_EQ(f.frames[0].decos[0].color, "Red") << c.name;
  }
}

TEST(Notes, ANoteOfAColumnThatIsGoneIsNotPlaced) {
  const Finished f = finish(FootnoteOptions{}, {{0, 0, 50, 700}}, {{20, 0, 3}, {20, 4, 0}, {10, 0, 0}});
  ASSERT_EQ(f.frames[0].notes.size(), 1u);
  EXPECT_EQ(f.frames[0].notes[0].index, 2u);
  EXPECT_EQ(f.frames[0].decos.size(), 1u);  // the one column's rule
  EXPECT_FALSE(finish(FootnoteOptions{}, {{0, 0, 50, 700}}, {{20, 0, 1}}).added);
}

// ---- The fit test ----

TEST(Notes, ALineWhoseNoteDoesNotFitMovesWithIt) {
  // Two columns 120 pt wide and 60 pt tall hold four lines each (the fourth ends at 55.2); a note of
  // 16.8 pt leaves room above it down to 43.2 only.
  TextFrameOptions two;
  two.columns = 2;
  two.gutter = 12;
  std::string text = test::lines_of(3) + " abcd efgh ijkl* mnop qrst";
  const Document doc = doc_of({{0, 0, 252, 60}}, two, story_with_notes(1, text, {10}));
  const ComposedStory c = compose(doc);
  const FrameText& f = c.frames[0];
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0].column, 1u);
  EXPECT_DOUBLE_EQ(f.notes[0].rect.x0, 132);
  EXPECT_DOUBLE_EQ(f.notes[0].rect.y0, 60 - kOneLineNote);
  // Column 0 keeps its three lines; the line with the reference opens column 1.
  std::size_t in_first = 0;
  for (const Line& l : f.lines) in_first += l.column == 0;
  EXPECT_EQ(in_first, 3u);
  const std::size_t ref = doc.story(StoryId{1})->text.find(kRef);
  const auto holder = std::find_if(f.lines.begin(), f.lines.end(),
                                   [&](const Line& l) { return l.start <= ref && ref < l.end; });
  ASSERT_NE(holder, f.lines.end());
  EXPECT_EQ(holder->column, 1u);
  EXPECT_DOUBLE_EQ(holder->baseline, 9.6);
  // Later lines of column 1 stay above its note.
  for (const Line& l : f.lines)
    if (l.column == 1) {
      EXPECT_LE(l.baseline + l.descent, 60 - kOneLineNote + 0.01);
    }
}

TEST(Notes, AParagraphMovedOnToAnotherPageNumbersItsReferencesThere) {
  // Frames on pages 0 and 1, 60 pt tall (four lines). The first paragraph (three lines) holds note 1;
  // the second's first line holds another, which with its note does not fit below them and goes to
  // page 1: numbered there, where numbering restarts, it is 1 again.
  const std::string text = "abcd* " + test::lines_of(3).substr(5) + "\nabcd* efgh";
  Document doc = doc_of({{0, 0, 120, 60}, {600, 0, 720, 60}}, {}, story_with_notes(1, text, {10, 11}));
  doc.footnote_options.restart = NoteRestart::page;
  const ComposedStory c = compose(doc);
  ASSERT_EQ(c.frames.size(), 2u);
  ASSERT_EQ(c.frames[0].notes.size(), 1u);
  ASSERT_EQ(c.frames[1].notes.size(), 1u);
  EXPECT_EQ(c.frames[0].notes[0].label, "1");
  EXPECT_EQ(c.frames[1].notes[0].label, "1");
  EXPECT_EQ(c.frames[1].lines.front().paragraph, 1u);
  // Never restarting, the same layout numbers on.
  doc.footnote_options.restart = NoteRestart::never;
  EXPECT_EQ(compose(doc).frames[1].notes[0].label, "2");
}

TEST(Notes, TheFirstLineOfAnEmptyColumnTakesItsNoteWhateverItTakes) {
  // A 20 pt column: the note (16.8) leaves 3.2 pt, less than the line's 12, yet the line is the
  // column's first, so it stays with its note below it, overlapping.
  const Document doc = doc_of({{0, 0, 120, 20}}, {}, story_with_notes(1, "abcd* efgh", {10}));
  const ComposedStory c = compose(doc);
  ASSERT_EQ(c.frames[0].lines.size(), 1u);
  ASSERT_EQ(c.frames[0].notes.size(), 1u);
  EXPECT_NEAR(c.frames[0].notes[0].rect.y0, 20 - kOneLineNote, 1e-9);
  EXPECT_FALSE(c.overset);
}

TEST(Notes, TheSpacesReservedAboveAndBetweenTheNotes) {
  // Each one-line note 16.8 pt; spaceBefore 10, spaceBetween 5. A 100 pt column with two lines
  // holding a note each reserves 16.8 × 2 + 5 + 10 = 48.6, leaving 51.4: lines end at 12, 26.4,
  // 40.8 and then 55.2 would not fit.
  Document doc = doc_of({{0, 0, 120, 100}, {200, 0, 320, 100}}, {},
                        story_with_notes(1, "abcd* efgh ijkl mnop abcd* efgh ijkl mnop " + test::lines_of(4), {10, 11}));
  doc.footnote_options.space_before = 10;
  doc.footnote_options.space_between = 5;
  const ComposedStory c = compose(doc);
  EXPECT_EQ(c.frames[0].lines.size(), 3u);
  ASSERT_EQ(c.frames[0].notes.size(), 2u);
  // Placed flush with the bottom, spaceBetween apart; spaceBefore is not used for placing.
  EXPECT_DOUBLE_EQ(c.frames[0].notes[1].rect.y0, 100 - kOneLineNote);
  EXPECT_DOUBLE_EQ(c.frames[0].notes[0].rect.y0, 100 - 2 * kOneLineNote - 5);
}

TEST(Notes, CellAndNoteTextsPlaceNoNotes) {
  // A footnote whose own text holds a footnote: the inner one is composed in the note's tall frame
  // and would stand a million points down; it is neither numbered nor placed.
  Story story = story_with_notes(1, "abcd*", {10});
  story.note_mut(story.notes[0]->id)->text.insert_note(2, "inner", ParaFormat{});
  const Document doc = doc_of({{0, 0, 120, 200}}, {}, story);
  const ComposedStory c = compose(doc);
  ASSERT_EQ(c.frames[0].notes.size(), 1u);
  const ComposedRef& inner = c.frames[0].notes[0].composed;
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->frames.size(), 1u);
  EXPECT_TRUE(inner->frames[0].notes.empty());
}

// ---- Footnotes in table cells ----

constexpr std::uint64_t kTable = 7;

// A table of `rows` body rows of `row_height` pt (atLeast) and two 50 pt columns, insets 0; the cells
// `noted` (row, column) hold "x" followed by a footnote reference, the others "y".
Table noted_table(std::uint32_t rows, double row_height, const std::vector<std::pair<std::size_t, std::size_t>>& noted) {
  Table t = Table::new_(kTable, rows, 2, 0, 0, 100);
  for (Column& c : t.columns) c.width = 50;
  for (Row& r : t.rows) r.height = row_height;
  for (std::size_t slot = 0; slot < t.cells.size(); ++slot) {
    Cell& cell = t.cells[slot];
    const bool has_note = std::find(noted.begin(), noted.end(), std::pair{slot / 2, slot % 2}) != noted.end();
    cell.text = Cell::with_text(has_note ? "x" : "y", ParaFormat{}).text;
    cell.insets = {0, 0, 0, 0};
    if (has_note) cell.text.mut().insert_note(1, "cell note", ParaFormat{});
  }
  return t;
}

// The story "ab*", the table, then `after` (each * a footnote), threaded through `thread`.
Story story_around_table(Table t, std::vector<std::uint64_t> thread, const std::string& after = "cd*") {
  Story s = story_with_notes(1, "ab*\n" + after, std::move(thread));
  s.insert_table(s.text.find('\n') + 1, std::move(t));
  for (ParaFormat& p : s.paras) p.para.edit().hyphenate = false;
  return s;
}

// The width of what the marker of the cell text shows (0 when unnumbered).
double marker_width(const ComposedStory& cell) {
  double w = 0;
  for (const Line& l : cell.frames.at(0).lines)
    for (const PlacedGlyph& g : l.glyphs)
      if (l.byte_of(g) == 1) w += g.advance;
  return w;
}

TEST(Notes, ACellsFootnotesAreNumberedInTextOrderAndPlacedInTheHostColumn) {
  const Document doc =
      doc_of({{0, 0, 200, 300}}, {}, story_around_table(noted_table(2, 20, {{0, 1}, {1, 0}}), {10}));
  const ComposedStory c = compose(doc);
  const FrameText& f = c.frames.at(0);
  ASSERT_EQ(f.notes.size(), 4u);
  // Text order: the paragraph before the table, the cells row by row, the paragraph after.
  std::vector<std::string> labels;
  for (const PlacedNote& n : f.notes) labels.push_back(n.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_FALSE(f.notes[0].cell);
  ASSERT_TRUE(f.notes[1].cell);
  EXPECT_EQ(*f.notes[1].cell, (PlacedNote::Cell{kTable, 0, 1}));
  ASSERT_TRUE(f.notes[2].cell);
  EXPECT_EQ(*f.notes[2].cell, (PlacedNote::Cell{kTable, 1, 0}));
  EXPECT_EQ(f.notes[1].index, 0u);  // the first footnote of its cell's text
  EXPECT_FALSE(f.notes[3].cell);
  // Stacked at the foot of the host column, not a million points down.
  EXPECT_DOUBLE_EQ(f.notes.back().rect.y1, 300);
  for (const PlacedNote& n : f.notes) {
    EXPECT_EQ(n.rect.x0, 0);
    EXPECT_EQ(n.rect.x1, 200);
  }
  // The cells' compositions show the numbers and place nothing themselves.
  ASSERT_EQ(f.tables.size(), 1u);
  for (const table::PlacedCell& cell : f.tables[0].cells) {
    ASSERT_TRUE(cell.text);
    EXPECT_TRUE(cell.text->frames.at(0).notes.empty());
    const bool noted = (cell.row == 0 && cell.col == 1) || (cell.row == 1 && cell.col == 0);
    EXPECT_EQ(marker_width(*cell.text) > 0, noted) << cell.row << "," << cell.col;
  }
  // A click in a cell's note is not taken for the story's footnote of the same key: it names the cell.
  const HitFn none = [](const ComposedStory&, std::size_t, Point) { return std::optional<std::uint64_t>(); };
  const Point in_cell_note{10, (f.notes[1].rect.y0 + f.notes[1].rect.y1) / 2};
  EXPECT_EQ(notes::hit_note_with(c, 0, none, in_cell_note),
            (notes::NoteHit{f.notes[1].key, 0, PlacedNote::Cell{kTable, 0, 1}}));
  EXPECT_EQ(notes::hit_note_with(c, 0, none, Point{10, (f.notes[0].rect.y0 + f.notes[0].rect.y1) / 2}),
            (notes::NoteHit{f.notes[0].key, 0}));
  // Keys are the texts' own: the cell's note shares its key with the story's "cd" note; a caret for
  // that key goes to the story's, and with the cell to the cell's.
  ASSERT_EQ(f.notes[1].key, f.notes[3].key);
  const std::optional<CaretPos> caret = notes::note_caret(c, f.notes[1].key, 0);
  ASSERT_TRUE(caret);
  EXPECT_GE(caret->y, f.notes[3].rect.y0);
  EXPECT_LE(caret->y, f.notes[3].rect.y1);
  const std::optional<CaretPos> in_cell = notes::note_caret(c, f.notes[2].key, 0, PlacedNote::Cell{kTable, 1, 0});
  ASSERT_TRUE(in_cell);
  EXPECT_GE(in_cell->y, f.notes[2].rect.y0);
  EXPECT_LE(in_cell->y, f.notes[2].rect.y1);
  EXPECT_FALSE(notes::note_caret(c, f.notes[2].key, 0, PlacedNote::Cell{kTable, 1, 1}));
}

TEST(Notes, ACellsFootnoteGoesWithItsRow) {
  // Two frames on two pages, 60 pt tall; rows of 20 pt. "ab" takes the first line; rows 0 and 1
  // follow from 16 to 56, but row 1's note (16.8) leaves room down to 43.2 only: row 1 moves on to
  // the second frame with its note. "cd" then fits above that note.
  Document doc = doc_of({{0, 0, 200, 60}, {600, 0, 800, 60}}, {},
                        story_around_table(noted_table(2, 20, {{1, 0}}), {10, 11}, "cd"));
  doc.footnote_options.restart = NoteRestart::page;
  const ComposedStory c = compose(doc);
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_FALSE(c.overset);
  ASSERT_EQ(c.frames[0].notes.size(), 1u);
  EXPECT_FALSE(c.frames[0].notes[0].cell);
  ASSERT_EQ(c.frames[1].notes.size(), 1u);
  EXPECT_TRUE(c.frames[1].notes[0].cell);
  EXPECT_DOUBLE_EQ(c.frames[1].notes[0].rect.y0, 60 - kOneLineNote);
  ASSERT_EQ(c.frames[1].tables.size(), 1u);
  EXPECT_EQ(c.frames[1].tables[0].cells.front().row, 1u);
  // Numbered for the page its row goes on to, where numbering restarts.
  EXPECT_EQ(c.frames[1].notes[0].label, "1");
  // The table's rows stay above the note's room in the first frame: row 0 alone there.
  ASSERT_EQ(c.frames[0].tables.size(), 1u);
  for (const table::PlacedCell& cell : c.frames[0].tables[0].cells) EXPECT_EQ(cell.row, 0u);
  // The same note in a last paragraph that cannot fit above the cell's note runs over.
  const Document over = doc_of({{0, 0, 200, 60}, {600, 0, 800, 60}}, {},
                               story_around_table(noted_table(2, 20, {{1, 0}}), {10, 11}));
  EXPECT_TRUE(compose(over).overset);
}

TEST(Notes, ACellWhoseMarkersAndRecordsDifferKeepsItsNotesOut) {
  Table t = noted_table(1, 20, {{0, 0}, {0, 1}});
  t.cells[1].text.mut().notes.clear();
  const ComposedStory c = compose(doc_of({{0, 0, 200, 300}}, {}, story_around_table(std::move(t), {10})));
  std::vector<std::string> labels;
  for (const PlacedNote& n : c.frames.at(0).notes) labels.push_back(n.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(c.frames[0].tables.size(), 1u);
  for (const table::PlacedCell& cell : c.frames[0].tables[0].cells)
    EXPECT_EQ(marker_width(*cell.text) > 0, cell.col == 0) << cell.col;
}

// ---- Seeded random stories ----

// After each composition: every placed note lies in a column of its frame, no note is placed twice,
// and the note of every reference in the set text is placed in the column of its line.
::testing::AssertionResult notes_where_their_references_are(const ComposedStory& c, const Story& story) {
  std::vector<std::size_t> refs;
  for (std::size_t at = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK); at != std::string_view::npos;
       at = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK, at + 3))
    refs.push_back(at);
  // Markers and records out of step: the story's own notes are not set.
  if (refs.size() != story.notes.size()) refs.clear();
  // Notes by cell (the story's own under a table key no table has) and index.
  using Owner = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  const auto cell_order = [](const std::optional<PlacedNote::Cell>& a) {
    return a ? Owner{a->table, a->row, a->col} : Owner{~std::uint64_t{0}, 0, 0};
  };
  std::set<std::pair<Owner, std::uint64_t>> placed_once;
  for (std::size_t f = 0; f < c.frames.size(); ++f) {
    const FrameText& frame = c.frames[f];
    for (const PlacedNote& n : frame.notes) {
      if (n.column >= frame.columns.size())
        return ::testing::AssertionFailure() << "note " << n.index << " in column " << n.column << " of frame " << f;
      const Rect& col = frame.columns[n.column];
      if (n.rect.x0 != col.x0 || !(n.rect.x1 == col.x1 || (std::isnan(n.rect.x1) && std::isnan(col.x1))))
        return ::testing::AssertionFailure() << "note " << n.index << " outside its column in frame " << f;
      if (!placed_once.emplace(cell_order(n.cell), n.index).second)
        return ::testing::AssertionFailure() << "note " << n.index << (n.cell ? " of a cell" : "") << " placed twice";
    }
    // A cell's notes stand in the column its row went to first.
    for (const table::TableFrag& t : frame.tables) {
      const auto found = story.tables.find(t.table);
      if (found == story.tables.end() || !found->second) continue;
      for (const table::PlacedCell& cell : t.cells) {
        const Cell& record = found->second->cells[cell.row * found->second->columns.size() + cell.col];
        if (cell.repeated || record.text->notes.empty()) continue;
        const PlacedNote::Cell at{t.table, cell.row, cell.col};
        const auto note = std::find_if(frame.notes.begin(), frame.notes.end(),
                                       [&](const PlacedNote& n) { return n.cell == at; });
        if (note == frame.notes.end() || note->column != t.column)
          return ::testing::AssertionFailure() << "the note of cell " << cell.row << "," << cell.col << " (frame " << f
                                               << ", column " << t.column << ") is not at the foot of its column";
      }
    }
  }
  for (std::size_t f = 0; f < c.frames.size(); ++f)
    for (const Line& l : c.frames[f].lines)
      for (const PlacedGlyph& g : l.glyphs) {
        if (g.len == 0) continue;
        const auto found = std::lower_bound(refs.begin(), refs.end(), l.byte_of(g));
        if (found == refs.end() || *found != l.byte_of(g)) continue;
        const auto k = static_cast<std::uint64_t>(found - refs.begin());
        const auto placed = std::find_if(c.frames[f].notes.begin(), c.frames[f].notes.end(),
                                         [&](const PlacedNote& n) { return !n.cell && n.index == k; });
        if (placed == c.frames[f].notes.end() || placed->column != l.column)
          return ::testing::AssertionFailure() << "the note of reference " << k << " (frame " << f << ", column "
                                               << l.column << ") is not at the foot of its column";
      }
  return ::testing::AssertionSuccess();
}

TEST(Notes, RandomStoriesPlaceEveryNoteUnderItsReference) {
  std::mt19937_64 rng(20261228);
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  for (int round = 0; round < 60; ++round) {
    TextFrameOptions o;
    o.columns = 1 + static_cast<std::uint32_t>(rng() % 3);
    o.gutter = 12;
    std::vector<Rect> rects;
    const int frames = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < frames; ++i) {
      const double x = 600.0 * (i % 2) + 20, w = 130 + static_cast<double>(rng() % 300);
      rects.push_back({x, 20, x + w, 20 + 40 + static_cast<double>(rng() % 300)});
    }
    std::string text;
    const int paras = 1 + static_cast<int>(rng() % 20);
    for (int p = 0; p < paras; ++p) {
      if (p) text += '\n';
      const int words = 1 + static_cast<int>(rng() % 40);
      for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + (chance(0.15) ? "note*" : "word");
    }
    std::vector<std::uint64_t> thread;
    for (int i = 0; i < frames; ++i) thread.push_back(10 + static_cast<std::uint64_t>(i));
    Story story = story_with_notes(1, text, thread, chance(0.3) ? "a longer note of several words" : "n");
    const bool out_of_step = chance(0.1) && !story.notes.empty();
    if (out_of_step) story.notes.edit().pop_back();
    // Now and then a table whose cells hold notes, at a paragraph start.
    if (chance(0.3)) {
      std::vector<std::pair<std::size_t, std::size_t>> noted;
      const auto rows = 1 + static_cast<std::uint32_t>(rng() % 6);
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t col = 0; col < 2; ++col)
          if (chance(0.4)) noted.emplace_back(r, col);
      std::vector<std::size_t> starts{0};
      for (std::size_t i = 0; i < story.text.size(); ++i)
        if (story.text[i] == '\n') starts.push_back(i + 1);
      story.insert_table(starts[rng() % starts.size()], noted_table(rows, 10 + static_cast<double>(rng() % 30), noted));
    }
    for (ParaFormat& p : story.paras) {
      attrs::ParaAttrFields& a = p.para.edit();
      if (chance(0.2)) a.keep_lines_together = true;
      if (chance(0.2)) a.keep_with_next = 1;
      if (chance(0.1)) a.span_columns = attrs::SpanColumns::span(0);
      if (chance(0.1)) a.space_before = 8;
    }
    Document doc = doc_of(rects, o, story, 2);
    doc.footnote_options.restart = static_cast<NoteRestart>(rng() % 4);
    doc.footnote_options.space_between = static_cast<double>(rng() % 6);
    doc.footnote_options.space_before = static_cast<double>(rng() % 6);
    const ComposedStory c = compose(doc);
    const Story& s = *doc.story(StoryId{1});
    if (out_of_step) {
      for (const FrameText& f : c.frames)
        for (const PlacedNote& n : f.notes) EXPECT_TRUE(n.cell) << "round " << round;
    }
    EXPECT_TRUE(notes_where_their_references_are(c, s)) << "round " << round;
  }
}

}  // namespace
}  // namespace qv::compose::notes_test
