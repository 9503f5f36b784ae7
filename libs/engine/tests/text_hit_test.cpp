// Text hit testing: frames found through groups and parent spreads, the transforms between spread and
// text, and the order of tables, notes and text inside one composed frame.
#include "engine/text/hit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/tests/composed_fixtures.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "geom/shapes.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using cmd::text::hit_byte_with;
using cmd::text::hit_in_frame;
using cmd::text::TextHit;

// The spread point at which the caret of `offset` in `frame`'s story stands, half way down the line.
Point text_hit_caret_point(Session& s, ItemId frame, StoryId story, std::uint64_t offset) {
  const Document& doc = *s.active_doc()->document;
  const compose::ComposedRef composed = s.cache->get(doc, story);
  const std::optional<compose::CaretPos> caret = compose::caret(*composed, offset);
  EXPECT_TRUE(caret) << offset;
  if (!caret) return {};
  const ItemLocation where = *doc.find(frame);
  const Affine xf = doc.parent_xf(where) * doc.text_xf(*doc.item_at(where));
  return xf.apply({caret->x, caret->y - caret->ascent / 2});
}

// Every character boundary of a frame's text, hit at its caret point, gives itself back: for plain,
// nested (two groups deep), rotated, vertical and parent-spread frames.
TEST(TextHit, CaretPointsHitTheirOwnOffsets) {
  struct Case {
    std::uint64_t frame;
    std::uint64_t story;
    std::uint64_t length;
  };
  const Case cases[] = {{10, 1, 11}, {22, 2, 11}, {30, 3, 7}, {50, 5, 8}, {60, 6, 11}};
  auto s = test::text_session();
  for (const Case& c : cases) {
    for (std::uint64_t offset = 0; offset <= c.length; ++offset) {
      const Point at = text_hit_caret_point(*s, ItemId{c.frame}, StoryId{c.story}, offset);
      const std::optional<TextHit> hit = hit_byte_with(*s, ItemId{c.frame}, compose::hit, at);
      ASSERT_TRUE(hit) << c.frame;
      EXPECT_EQ(*hit, (TextHit{StoryId{c.story}, offset, std::nullopt})) << c.frame << " at " << offset;
    }
  }
}

// The numbers by hand: the nested frame's text starts at (50 + 10 + 5, 400 + 10 + 5), 6 pt a
// character; the rotated frame's text runs down the page from (300, 500), its lines leftwards.
TEST(TextHit, TransformsByHand) {
  auto s = test::text_session();
  const auto at = [&](std::uint64_t frame, Point p) { return hit_byte_with(*s, ItemId{frame}, compose::hit, p); };
  EXPECT_EQ(at(22, {65 + 6 * 3 + 1, 420})->byte, 3u);
  EXPECT_EQ(at(22, {65 + 6 * 3 + 4, 420})->byte, 4u);
  EXPECT_EQ(at(10, {100 + 6 * 3 + 4, 110})->byte, 4u);
  // Rotated a quarter clockwise: text x runs along +y of the spread, text y along −x.
  EXPECT_EQ(at(30, {295, 500 + 6 * 2 + 1})->byte, 2u);
  EXPECT_EQ(at(30, {295, 500 + 6 * 2 + 4})->byte, 3u);
  // Far off the frame the nearest caret place is taken, never an offset outside the text.
  EXPECT_EQ(at(10, {-5000, -5000})->byte, 0u);
  EXPECT_EQ(at(10, {5000, 5000})->byte, 11u);
}

TEST(TextHit, WhatIsNoTextFrameGivesNoHit) {
  auto s = test::text_session();
  const std::uint64_t no_text_frames[] = {40, 41, 20, 21, 999, std::numeric_limits<std::uint64_t>::max()};
  for (const std::uint64_t id : no_text_frames) {
    EXPECT_FALSE(hit_byte_with(*s, ItemId{id}, compose::hit, {450, 150})) << id;
  }
  // No document, no hit.
  Session empty(test::text_registry());
  EXPECT_FALSE(hit_byte_with(empty, ItemId{10}, compose::hit, {150, 110}));
}

// A frame whose transform collapses the plane has no inverse and no hit; points at the edge of the
// doubles give a finite offset or none, never one past the text.
TEST(TextHit, DegenerateTransformsAndHugePoints) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  Document flat = *d.document;
  flat.item_mut(ItemId{10})->xf = Affine::scale(0, 1);
  flat.item_mut(ItemId{30})->xf = Affine::scale(1e-10, 1e-10);
  d.document = std::make_shared<const Document>(std::move(flat));
  EXPECT_FALSE(hit_byte_with(*s, ItemId{10}, compose::hit, {150, 110}));
  const double big = std::numeric_limits<double>::max();
  for (const Point p : {Point{1e308, 1e308}, Point{-1e308, 1e308}, Point{big, -big}, Point{1e-308, 0}}) {
    for (const std::uint64_t frame : {std::uint64_t{22}, std::uint64_t{30}, std::uint64_t{50}}) {
      const std::optional<TextHit> hit = hit_byte_with(*s, ItemId{frame}, compose::hit, p);
      if (hit) {
        EXPECT_LE(hit->byte, 11u) << frame;
      }
    }
  }
  // Shrunk to 1e-10, the frame's inverse carries a point of 1e308 past the doubles: no hit.
  EXPECT_FALSE(hit_byte_with(*s, ItemId{30}, compose::hit, {1e308, 1e308}));
}

// ---- One composed frame, made by hand ----

compose::table::PlacedCell text_hit_cell(std::uint64_t row, std::uint64_t col, Rect rect, bool with_text = true) {
  compose::table::PlacedCell c;
  c.row = row;
  c.col = col;
  c.rect = rect;
  c.origin = {rect.x0 + 2, rect.y0};
  if (with_text) c.text = compose::test::one_line_text(4);
  return c;
}

// A host frame whose own text is one line of 40 characters; a table of two fragments (the second
// without cells), cells 30 wide and 20 high sharing their edges, a footnote under the table and a
// cell's footnote lower down.
compose::ComposedStory text_hit_host() {
  compose::ComposedStory host = *compose::test::one_line_text(40);
  compose::FrameText& f = host.frames[0];
  compose::table::TableFrag empty;
  empty.table = 8;
  empty.bounds = {0, 100, 300, 200};  // no cells: passed over
  compose::table::TableFrag grid;
  grid.table = 7;
  grid.bounds = {0, 50, 90, 90};
  grid.cells = {text_hit_cell(1, 0, {0, 50, 30, 70}), text_hit_cell(1, 1, {30, 50, 60, 70}),
                text_hit_cell(1, 2, {60, 50, 90, 70}, false), text_hit_cell(2, 0, {0, 70, 30, 90})};
  f.tables = {empty, grid};
  compose::PlacedNote note;
  note.key = 4;
  note.rect = {0, 120, 300, 140};
  note.origin = {0, 120};
  note.composed = compose::test::one_line_text(4);
  f.notes.push_back(note);
  // Below it a footnote of cell (1, 1)'s text, with the same key among that cell's notes.
  note.rect = {0, 240, 300, 260};
  note.origin = {0, 240};
  note.cell = compose::PlacedNote::Cell{7, 1, 1};
  f.notes.push_back(note);
  return host;
}

TEST(TextHit, TablesThenNotesThenTextWithHalfOpenBoxes) {
  const compose::ComposedStory host = text_hit_host();
  const Item item = compose::test::frame_item(9, 3, {0, 0, 300, 300});
  const StoryId story{3};
  const std::uint64_t kNote = CellAddr::kFootnote;
  struct Case {
    Point at;
    TextHit want;
  };
  const Case cases[] = {
      {{2, 60}, {story, 0, CellAddr{7, 1, 0}}},    // the cell's origin is 2 in: offset 0
      {{2 + 6 * 2 + 4, 60}, {story, 3, CellAddr{7, 1, 0}}},
      {{30, 60}, {story, 0, CellAddr{7, 1, 1}}},   // the shared edge belongs to the right-hand cell
      {{29.999, 60}, {story, 4, CellAddr{7, 1, 0}}},
      {{15, 70}, {story, 2, CellAddr{7, 2, 0}}},   // the shared bottom edge belongs to the cell below
      {{61, 60}, {story, 0, CellAddr{7, 1, 2}}},   // a cell without composed text answers 0
      {{40, 80}, {story, 7, std::nullopt}},        // in the table's box but in no cell: the text
      {{90, 60}, {story, 15, std::nullopt}},       // the fragment's right edge is outside it
      {{150, 150}, {story, 25, std::nullopt}},     // the empty fragment holds no cell
      {{7, 130}, {story, 1, CellAddr{kNote, 4, 0}}},
      {{7, 140}, {story, 1, std::nullopt}},        // the note's bottom edge is the text's
      {{7, 250}, {story, 1, CellAddr{7, 1, 1, 4}}},  // a cell's note of the same key names the cell
      {{7, 260}, {story, 1, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hit_in_frame(host, 0, item, story, c.at, compose::hit), c.want) << c.at.x << ", " << c.at.y;
  }
  EXPECT_EQ(hit_in_frame(host, 0, item, story, {2 + 6 * 2 + 4, 60}, compose::hit_char),
            (TextHit{story, 2, CellAddr{7, 1, 0}}));
}

// Text on a straight path: points beside the same spot of the path, at any distance, give one offset.
TEST(TextHit, TextOnAPathHitsAlongThePath) {
  Item item(ItemId{9}, LayerId{1}, Shape::graphicLine, shapes::line(0, 200, 300, 200));
  TextFrameOptions options;
  options.path = PathType{12, std::nullopt, false, PathAlign::baseline};
  item.content = TextFrame{StoryId{3}, options};
  const compose::ComposedStory text = *compose::test::one_line_text(40);
  const StoryId story{3};
  for (const double off : {0.0, 5.0, -30.0, 400.0, -1e9}) {
    // 12 + 6 × 3 + 1 along the path: just into the fourth character.
    EXPECT_EQ(hit_in_frame(text, 0, item, story, {31, 200 + off}, compose::hit), (TextHit{story, 3, std::nullopt}))
        << off;
    EXPECT_EQ(hit_in_frame(text, 0, item, story, {35, 200 + off}, compose::hit), (TextHit{story, 4, std::nullopt}))
        << off;
  }
}

}  // namespace
}  // namespace qv
