// Table composition: widths, row heights, breaking across columns with repeated headers and
// footers, fragments with their cells, fills, cut texts and boundary strokes, carets and hits in
// cells; composed with the plain font database (every glyph 6 pt wide at 12 pt, 9.6 pt above and
// 2.4 pt below the baseline, 14.4 pt leading): a one-line cell needs 9.6 pt of text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "compose/detail/table.hpp"
#include "compose/table.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/limits.hpp"

namespace qv::compose::table_test {
namespace {

using test::add_story;
using test::frame_item;
using test::plain_fonts;
using test::spread_of;
using test::story_of;

constexpr std::uint64_t kTable = 7;

// `body` body rows of `row_height` pt (atLeast) and `cols` columns of `col_width` pt, with `header`
// header and `footer` footer rows; every cell empty with insets 0 unless changed.
Table grid(std::uint32_t header, std::uint32_t body, std::uint32_t footer, std::uint32_t cols,
           double col_width, double row_height) {
  Table t = Table::new_(kTable, body, cols, header, footer, col_width * cols);
  for (Column& c : t.columns) c.width = col_width;
  for (Row& r : t.rows) r.height = row_height;
  for (Cell& c : t.cells) c.insets = {0, 0, 0, 0};
  return t;
}

Cell& cell(Table& t, std::size_t r, std::size_t c) {
  return t.cells[r * t.columns.size() + c];
}

void set_text(Table& t, std::size_t r, std::size_t c, std::string_view text) {
  Cell& at = cell(t, r, c);
  const auto insets = at.insets;
  at.text = Cell::with_text(text, ParaFormat{}).text;
  at.insets = insets;
}

struct Layout {
  std::vector<Rect> frames{{0, 0, 300, 200}};
  TextFrameOptions options;
  std::string before;  // a paragraph of text before the table; empty for none
  std::function<void(attrs::ParaAttrFields&)> table_para = [](attrs::ParaAttrFields&) {};
  // For the paragraphs after the table (the empty one the table's insertion leaves).
  std::function<void(attrs::ParaAttrFields&)> after = [](attrs::ParaAttrFields&) {};
  // For paragraph i of `before`.
  std::function<void(std::size_t, attrs::ParaAttrFields&)> before_para = [](std::size_t, attrs::ParaAttrFields&) {};
};

// The frames of `s` threaded through story 1, which holds `s.before` (if any) and then `t`.
Document with_table(Table t, const Layout& s = {}) {
  std::vector<Item> items;
  std::vector<std::uint64_t> thread;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    items.push_back(frame_item(10 + i, 1, s.frames[i], s.options));
    thread.push_back(10 + i);
  }
  Document doc;
  doc.spreads.push_back(share(spread_of(2, std::move(items))));
  Story story = story_of(1, s.before, thread);
  story.insert_table(story.text.size(), std::move(t));
  bool past_table = false;
  for (std::size_t i = 0; i < story.paras.size(); ++i) {
    ParaFormat& p = story.paras[i];
    p.para.edit().hyphenate = false;
    if (p.table) s.table_para(p.para.edit());
    if (past_table) s.after(p.para.edit());
    past_table = past_table || p.table.has_value();
    if (!past_table) s.before_para(i, p.para.edit());
  }
  add_story(doc, std::move(story));
  return doc;
}

ComposedStory compose(const Document& doc) {
  return compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, plain_fonts());
}

// Every fragment of the composition, in thread order.
std::vector<const table::TableFrag*> fragments(const ComposedStory& c) {
  std::vector<const table::TableFrag*> out;
  for (const FrameText& f : c.frames)
    for (const table::TableFrag& t : f.tables) out.push_back(&t);
  return out;
}

// The table rows a fragment shows, in order, each once (with whether it is repeated).
std::vector<std::pair<std::uint64_t, bool>> rows_of(const table::TableFrag& f) {
  std::vector<std::pair<std::uint64_t, bool>> out;
  for (const table::PlacedCell& c : f.cells)
    if (out.empty() || out.back().first != c.row) out.emplace_back(c.row, c.repeated);
  return out;
}

const table::PlacedCell* placed(const table::TableFrag& f, std::uint64_t row, std::uint64_t col) {
  for (const table::PlacedCell& c : f.cells)
    if (c.row == row && c.col == col) return &c;
  return nullptr;
}

TEST(TableWidths, ScaledDownToTheRoomAndPlacedByTheAlignment) {
  struct Case {
    const char* name;
    double width;  // of each of two columns
    attrs::Align align;
    double left_indent;
    double x0, x1;
  } cases[] = {
      {"500 in 300 is scaled to 300", 250, attrs::Align::left, 0, 0, 300},
      {"200 centred, not widened", 100, attrs::Align::center, 0, 50, 250},
      {"200 to the right", 100, attrs::Align::rightJustified, 0, 100, 300},
      {"indent narrows the room", 250, attrs::Align::left, 50, 50, 300},
  };
  for (const Case& c : cases) {
    Layout s;
    s.table_para = [&](attrs::ParaAttrFields& p) {
      p.align = c.align;
      p.left_indent = c.left_indent;
    };
    const ComposedStory out = compose(with_table(grid(0, 1, 0, 2, c.width, 20), s));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), 1u) << c.name;
    EXPECT_NEAR(frags[0]->bounds.x0, c.x0, 1e-9) << c.name;
    EXPECT_NEAR(frags[0]->bounds.x1, c.x1, 1e-9) << c.name;
    EXPECT_NEAR(placed(*frags[0], 0, 1)->rect.x1, c.x1, 1e-9) << c.name;
    EXPECT_FALSE(out.overset) << c.name;
  }
}

TEST(TableRows, ExactRowsStayAndTheirTextIsCut) {
  Table t = grid(0, 1, 0, 1, 100, 20);
  t.rows[0].mode = RowHeightMode::exactly;
  cell(t, 0, 0).insets = {4, 4, 4, 4};
  set_text(t, 0, 0, "one\ntwo\nthree\nfour\nfive");
  const Document doc = with_table(t);
  const ComposedStory out = compose(doc);
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 1u);
  const table::PlacedCell& c = frags[0]->cells.at(0);
  EXPECT_DOUBLE_EQ(c.rect.y1 - c.rect.y0, 20);
  EXPECT_DOUBLE_EQ(frags[0]->bounds.y1, 20);
  EXPECT_TRUE(c.overset);
  // 12 pt inside the insets: only the first line (9.6 pt) fits.
  ASSERT_TRUE(c.text);
  ASSERT_EQ(c.text->frames[0].lines.size(), 1u);
  EXPECT_EQ(c.text->overset, std::optional<std::uint64_t>(4));
  EXPECT_EQ(c.text->frames[0].end, 3u);
  EXPECT_FALSE(out.overset);

  // A caret in the dropped text stands at the cell's origin, 10 pt down.
  const std::optional<CaretPos> dropped = table::cell_caret(out, kTable, 0, 0, 9);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(*dropped, (CaretPos{0, c.origin.x, c.origin.y + 10, 9, 3}));
  const std::optional<CaretPos> kept = table::cell_caret(out, kTable, 0, 0, 1);
  ASSERT_TRUE(kept);
  EXPECT_NEAR(kept->y, c.origin.y + 9.6, 1e-9);
  EXPECT_FALSE(table::cell_caret(out, kTable, 3, 0, 0));
}

TEST(TableRows, ACellOverSeveralRowsGrowsTheLastAtLeastRow) {
  struct Case {
    const char* name;
    RowHeightMode last_mode;
    std::vector<double> heights;
  } cases[] = {
      {"last row atLeast", RowHeightMode::atLeast, {20, 20, 60}},
      {"last row exact: the one before", RowHeightMode::exactly, {20, 60, 20}},
  };
  for (const Case& k : cases) {
    Table t = grid(0, 3, 0, 2, 50, 20);
    t.rows[2].mode = k.last_mode;
    cell(t, 0, 0).row_span = 3;
    // One line of 9.6 pt between insets that make 100 pt.
    cell(t, 0, 0).insets = {45.2, 0, 45.2, 0};
    set_text(t, 0, 0, "x");
    const ComposedStory out = compose(with_table(t));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), 1u) << k.name;
    EXPECT_NEAR(placed(*frags[0], 0, 0)->rect.y1, 100, 1e-9) << k.name;
    double y = 0;
    for (std::size_t r = 0; r < 3; ++r) {
      const table::PlacedCell* c = placed(*frags[0], r, 1);
      EXPECT_NEAR(c->rect.y0, y, 1e-9) << k.name << " row " << r;
      EXPECT_NEAR(c->rect.y1 - c->rect.y0, k.heights[r], 1e-9) << k.name << " row " << r;
      y += k.heights[r];
    }
  }
}

// Three columns of 100 pt height in one frame.
Layout three_columns() {
  Layout s;
  s.frames = {{0, 0, 320, 100}};
  s.options.columns = 3;
  s.options.gutter = 10;
  return s;
}

TEST(TableBreaking, RowsJoinedByASpanningCellMoveTogether) {
  Table t = grid(0, 6, 0, 2, 40, 30);
  cell(t, 2, 0).row_span = 3;  // rows 2 to 4
  const ComposedStory out = compose(with_table(t, three_columns()));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 3u);
  using R = std::vector<std::pair<std::uint64_t, bool>>;
  EXPECT_EQ(rows_of(*frags[0]), (R{{0, false}, {1, false}}));
  EXPECT_EQ(rows_of(*frags[1]), (R{{2, false}, {3, false}, {4, false}}));
  EXPECT_EQ(rows_of(*frags[2]), (R{{5, false}}));
  EXPECT_NEAR(placed(*frags[1], 2, 0)->rect.y1, 90, 1e-9);
  EXPECT_TRUE(frags[0]->first && !frags[0]->last);
  EXPECT_TRUE(!frags[2]->first && frags[2]->last);
}

TEST(TableBreaking, HeadersAndFootersRepeatAsAsked) {
  using R = std::vector<std::pair<std::uint64_t, bool>>;
  struct Case {
    const char* name;
    std::uint32_t header, footer;
    bool repeat_header, repeat_footer;
    std::vector<R> rows;
  } cases[] = {
      {"repeated header",
       1,
       0,
       true,
       false,
       {R{{0, false}, {1, false}, {2, false}, {3, false}}, R{{0, true}, {4, false}, {5, false}, {6, false}},
        R{{0, true}, {7, false}}}},
      {"header once",
       1,
       0,
       false,
       false,
       {R{{0, false}, {1, false}, {2, false}, {3, false}},
        R{{4, false}, {5, false}, {6, false}, {7, false}}}},
      {"repeated footer",
       0,
       1,
       false,
       true,
       {R{{0, false}, {1, false}, {2, false}, {7, true}}, R{{3, false}, {4, false}, {5, false}, {7, true}},
        R{{6, false}, {7, false}}}},
      // The footer's room is kept in every column even when it is not repeated.
      {"footer once",
       0,
       1,
       false,
       false,
       {R{{0, false}, {1, false}, {2, false}}, R{{3, false}, {4, false}, {5, false}},
        R{{6, false}, {7, false}}}},
  };
  for (const Case& c : cases) {
    Table t = grid(c.header, 8 - c.header - c.footer, c.footer, 2, 40, 25);
    t.options.repeat_header = c.repeat_header;
    t.options.repeat_footer = c.repeat_footer;
    const ComposedStory out = compose(with_table(t, three_columns()));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), c.rows.size()) << c.name;
    for (std::size_t i = 0; i < frags.size(); ++i) {
      EXPECT_EQ(rows_of(*frags[i]), c.rows[i]) << c.name << " fragment " << i;
      EXPECT_EQ(frags[i]->column, i) << c.name;
      EXPECT_NEAR(frags[i]->bounds.y0, 0, 1e-9) << c.name;
    }
  }
}

TEST(TableBreaking, BelowTextTheFirstBlockMovesWithItsHeader) {
  Layout s = three_columns();
  s.before = "text";
  Table t = grid(1, 2, 0, 2, 40, 42.5);
  const ComposedStory out = compose(with_table(t, s));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 2u);
  EXPECT_EQ(frags[0]->column, 1u);
  using R = std::vector<std::pair<std::uint64_t, bool>>;
  EXPECT_EQ(rows_of(*frags[0]), (R{{0, false}, {1, false}}));
  EXPECT_TRUE(frags[0]->first);
  EXPECT_EQ(rows_of(*frags[1]), (R{{0, true}, {2, false}}));
  EXPECT_FALSE(out.overset);
}

// A table whose first rows do not fit below the text moves on whole, and the paragraphs before it
// that keep with the next go along: a heading, a chain of them, or the last line of a paragraph that
// may break.
TEST(TableBreaking, ParagraphsKeptWithTheTableMoveWithIt) {
  const struct Case {
    const char* name;
    std::string before;
    std::vector<std::size_t> keeping;  // the paragraphs of `before` that keep with the next
    std::size_t first_lines;           // lines left in the first frame
    std::size_t moved;                 // the paragraph of the second frame's first line
    bool moved_whole;                  // that line is its paragraph's first
  } cases[] = {
      {"a heading", "text\nheading", {1}, 1, 1, true},
      {"a chain of headings", "text\nheading\nsubheading", {1, 2}, 1, 1, true},
      {"a paragraph that may break", "text\n" + std::string(140, 'x').insert(50, " ").insert(100, " "), {1}, 3, 1,
       false},
  };
  for (const Case& c : cases) {
    Layout s;
    s.frames = {{0, 0, 300, 100}, {600, 0, 900, 200}};
    s.before = c.before;
    s.before_para = [&](std::size_t i, attrs::ParaAttrFields& p) {
      if (std::find(c.keeping.begin(), c.keeping.end(), i) != c.keeping.end()) p.keep_with_next = 1;
    };
    // One row 80 pt tall, which does not fit below the text.
    const ComposedStory out = compose(with_table(grid(0, 1, 0, 1, 100, 80), s));
    ASSERT_EQ(out.frames.size(), 2u) << c.name;
    EXPECT_EQ(out.frames[0].lines.size(), c.first_lines) << c.name;
    EXPECT_TRUE(out.frames[0].tables.empty()) << c.name;
    ASSERT_EQ(out.frames[1].tables.size(), 1u) << c.name;
    ASSERT_FALSE(out.frames[1].lines.empty()) << c.name;
    EXPECT_EQ(out.frames[1].lines[0].paragraph, c.moved) << c.name;
    EXPECT_EQ(out.frames[1].lines[0].first_in_para, c.moved_whole) << c.name;
    EXPECT_FALSE(out.overset) << c.name;
  }
}

// A table in a region of paragraphs that split the column stands in its sub-column, scaled to its
// width, and goes on in the next sub-column: the region's text before it, or the table alone.
TEST(TableBreaking, ATableInASplitColumnStaysInItsSubColumn) {
  const struct Case {
    const char* name;
    std::string before;       // split paragraphs before the table
    std::uint32_t body_rows;  // of 60 pt
    std::vector<Rect> bounds;  // of the fragments, x only
  } cases[] = {
      // Balanced: the text in the first sub-column, the table beside it.
      {"below split text", "text", 1, {{155, 0, 300, 0}}},
      {"opening the region", "", 1, {{0, 0, 145, 0}}},
      {"going on in the next sub-column", "", 4, {{0, 0, 145, 0}, {155, 0, 300, 0}}},
  };
  for (const Case& c : cases) {
    Layout s;
    s.frames = {{0, 0, 300, 200}, {600, 0, 900, 400}};
    s.before = c.before;
    const auto split = [](attrs::ParaAttrFields& p) {
      p.span_columns = attrs::SpanColumns::split(2);
      p.split_inside_gutter = 10;
    };
    s.before_para = [&](std::size_t, attrs::ParaAttrFields& p) { split(p); };
    s.table_para = split;
    const ComposedStory out = compose(with_table(grid(0, c.body_rows, 0, 1, 200, 60), s));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), c.bounds.size()) << c.name;
    EXPECT_EQ(out.frames[0].tables.size(), c.bounds.size()) << c.name;  // all in the first frame
    for (std::size_t i = 0; i < frags.size(); ++i) {
      EXPECT_NEAR(frags[i]->bounds.x0, c.bounds[i].x0, 1e-9) << c.name << ", fragment " << i;
      EXPECT_NEAR(frags[i]->bounds.x1, c.bounds[i].x1, 1e-9) << c.name << ", fragment " << i;
    }
    EXPECT_FALSE(out.overset) << c.name;
  }
}

// Footnotes in table cells: the rows that go on to a page where numbering restarts number their
// notes there, and a footer row's note has its room at the column's foot, as the footer has.
TEST(TableNotes, CellNotesNumberOnTheirPageAndHaveTheirRoom) {
  const struct Case {
    const char* name;
    NoteRestart restart;
    std::uint32_t body_rows;
    double row_height;
    bool footer_note;          // a footer row with a note; else a note in every body row
    const char* second_label;  // the label of the second frame's first note ("": none expected)
  } cases[] = {
      {"restarting on each page", NoteRestart::page, 2, 60, false, "1"},
      {"restarting in each section", NoteRestart::section, 2, 60, false, "1"},
      {"restarting on each page, the whole table moved on", NoteRestart::page, 1, 60, false, "1"},
      {"a footer row's note", NoteRestart::never, 2, 35, true, ""},
  };
  for (const Case& c : cases) {
    Table t = grid(0, c.body_rows, c.footer_note ? 1 : 0, 1, 100, c.row_height);
    if (c.footer_note) t.rows.back().height = 20;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      set_text(t, r, 0, "cell");
      if (!c.footer_note || r + 1 == t.rows.size()) cell(t, r, 0).text.mut().insert_note(4, "note", ParaFormat{});
    }
    Layout s;
    s.frames = {{0, 0, 300, 100}, {600, 0, 900, 100}};  // on pages 1 and 2
    // Lines of text before the table when it is to move on whole ...
    if (c.body_rows == 1) s.before = "text\ntext\ntext";
    Document doc = with_table(std::move(t), s);
    // ... with a note of its own, numbered 1 on the first page.
    if (c.body_rows == 1) doc.story_mut(StoryId{1})->insert_note(2, "note", ParaFormat{});
    doc.footnote_options.restart = c.restart;
    doc.sections.resize(2);
    doc.sections[1].start = 1;
    const ComposedStory out = compose(doc);
    ASSERT_EQ(out.frames.size(), 2u) << c.name;
    // No table reaches into the footnotes at its column's foot.
    for (const FrameText& f : out.frames)
      for (const table::TableFrag& frag : f.tables)
        for (const PlacedNote& note : f.notes) EXPECT_LE(frag.bounds.y1, note.rect.y0 + 1e-9) << c.name;
    if (*c.second_label) {
      ASSERT_FALSE(out.frames[1].notes.empty()) << c.name;
      EXPECT_EQ(out.frames[1].notes.front().label, c.second_label) << c.name;
    }
    EXPECT_FALSE(out.overset) << c.name;
  }
}

TEST(TableBreaking, ANarrowerFrameKeepsTheWidths) {
  Layout s;
  s.frames = {{0, 0, 300, 50}, {600, 0, 700, 50}};
  s.table_para = [](attrs::ParaAttrFields& p) { p.align = attrs::Align::center; };
  const ComposedStory out = compose(with_table(grid(0, 4, 0, 2, 100, 20), s));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 2u);
  // Centred in the first frame's 300 pt, 50 pt in from its left edge, and so in the second.
  EXPECT_NEAR(frags[0]->bounds.x0, 50, 1e-9);
  EXPECT_NEAR(frags[1]->bounds.x0, 650, 1e-9);
  EXPECT_NEAR(frags[1]->bounds.x1, 850, 1e-9);
}

// The columns above a spanning paragraph are balanced: the table is placed again under each limit the
// search tries (its cells composed once) and ends up spread evenly.
TEST(TableBreaking, ColumnsAboveASpanAreBalanced) {
  Layout s = three_columns();
  s.frames = {{0, 0, 320, 300}};
  s.after = [](attrs::ParaAttrFields& a) { a.span_columns = attrs::SpanColumns::span(0); };
  const ComposedStory out = compose(with_table(grid(0, 12, 0, 1, 40, 20), s));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 3u);
  for (const table::TableFrag* f : frags) EXPECT_EQ(rows_of(*f).size(), 4u);
  EXPECT_NEAR(frags[2]->bounds.y1, 80, 1e-9);
  const Line& span = out.frames[0].lines.back();
  EXPECT_GT(span.baseline - span.ascent, 80 - 1e-9);
  EXPECT_FALSE(out.overset);
}

TEST(TableBreaking, SpaceBeforeOnlyBelowText) {
  for (const bool text : {false, true}) {
    Layout s;
    if (text) s.before = "text";
    Table t = grid(0, 1, 0, 1, 40, 20);
    t.options.space_before = 4;
    t.options.space_after = 6;
    const ComposedStory out = compose(with_table(t, s));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), 1u);
    // Below a line of text: its baseline 9.6 and descent 2.4, then the space before.
    EXPECT_NEAR(frags[0]->bounds.y0, text ? 16 : 0, 1e-9) << text;
    const Line& line = out.frames[0].lines[frags[0]->line];
    EXPECT_NEAR(line.baseline, frags[0]->bounds.y1, 1e-9);
    EXPECT_EQ(line.end - line.start, 3u);
    EXPECT_EQ(line.start, frags[0]->marker);
  }
}

TEST(TableBreaking, ARowTallerThanAnEmptyColumnFails) {
  struct Case {
    const char* name;
    Layout setup;
  } cases[] = {{"one column", {}}, {"three columns", three_columns()}};
  for (Case& c : cases) {
    Layout s = c.setup;
    s.before = "text";
    Table t = grid(0, 2, 0, 1, 40, 20);
    t.rows[1].height = 500;
    const Document doc = with_table(t, s);
    const ComposedStory out = compose(doc);
    // The table paragraph starts after "text\n"; the row that fits nowhere stops the run there, and
    // the fragment already emitted stays.
    EXPECT_EQ(out.overset, std::optional<std::uint64_t>(5)) << c.name;
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), 1u) << c.name;
    EXPECT_TRUE(frags[0]->first && !frags[0]->last) << c.name;
  }
}

// ---- Strokes, fills, carets and hits ----

std::vector<table::StrokeSeg> at_y(const table::TableFrag& f, double y) {
  std::vector<table::StrokeSeg> out;
  for (const table::StrokeSeg& s : f.strokes)
    if (s.y0 == y && s.y1 == y) out.push_back(s);
  return out;
}
std::vector<table::StrokeSeg> at_x(const table::TableFrag& f, double x) {
  std::vector<table::StrokeSeg> out;
  for (const table::StrokeSeg& s : f.strokes)
    if (s.x0 == x && s.x1 == x && s.y0 != s.y1) out.push_back(s);
  return out;
}

CellStroke stroke(std::string color, double weight = 1) {
  CellStroke s;
  s.color = std::move(color);
  s.weight = weight;
  return s;
}

TEST(TableStrokes, ASharedBoundaryIsDrawnOnceFromTheChosenSide) {
  struct Case {
    const char* name;
    std::int32_t above_priority;  // 0: undefined unless `above_defined`
    bool above_defined;
    std::int32_t below_priority;
    bool below_defined;
    std::string expected;
  } cases[] = {
      {"equal undefined strokes: the lower cell's", 0, false, 0, false, "Below"},
      {"priority 5 over 0", 5, true, 0, true, "Above"},
      {"defined −1 against an undefined 0", -1, true, 0, false, "Below"},
      {"equal priorities: the defined side", 0, true, 0, false, "Above"},
  };
  for (const Case& c : cases) {
    Table t = grid(0, 2, 0, 1, 100, 20);
    cell(t, 0, 0).strokes[2] = stroke("Above");
    cell(t, 0, 0).stroke_priorities[2] = c.above_priority;
    cell(t, 0, 0).stroke_defined[2] = c.above_defined;
    cell(t, 1, 0).strokes[0] = stroke("Below");
    cell(t, 1, 0).stroke_priorities[0] = c.below_priority;
    cell(t, 1, 0).stroke_defined[0] = c.below_defined;
    const ComposedStory out = compose(with_table(t));
    const auto frags = fragments(out);
    ASSERT_EQ(frags.size(), 1u) << c.name;
    const std::vector<table::StrokeSeg> mid = at_y(*frags[0], 20);
    ASSERT_EQ(mid.size(), 1u) << c.name;
    EXPECT_EQ(mid[0].color, c.expected) << c.name;
    EXPECT_EQ(mid[0].x0, 0) << c.name;
    EXPECT_EQ(mid[0].x1, 100) << c.name;
  }
}

TEST(TableStrokes, MergedCellsAndUniformRowStrokes) {
  Table t = grid(0, 3, 0, 2, 50, 20);
  cell(t, 0, 0).col_span = 2;
  AltStrokes rows;
  rows.first = 1;
  rows.next = 1;
  rows.first_stroke = rows.next_stroke = stroke("Green", 0.5);
  t.options.row_strokes = rows;
  const ComposedStory out = compose(with_table(t));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 1u);
  const table::TableFrag& f = *frags[0];
  // The merged cell's top: one segment over both columns.
  ASSERT_EQ(at_y(f, 0).size(), 1u);
  EXPECT_EQ(at_y(f, 0)[0].x1, 100);
  // Between body rows the table's uniform stroke, one segment per line.
  for (const double y : {20.0, 40.0}) {
    ASSERT_EQ(at_y(f, y).size(), 1u) << y;
    EXPECT_EQ(at_y(f, y)[0].color, "Green") << y;
    EXPECT_EQ(at_y(f, y)[0].x1 - at_y(f, y)[0].x0, 100) << y;
  }
  // No inner vertical line beside the merged cell; below it, one per row (each from its own cell).
  const std::vector<table::StrokeSeg> inner = at_x(f, 50);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0].y0, 20);
  EXPECT_EQ(inner[1].y1, 60);
  for (const table::StrokeSeg& s : f.strokes) {
    EXPECT_TRUE(s.x0 <= s.x1 && s.y0 <= s.y1);
  }
}

TEST(TableStrokes, HigherPrioritiesAreDrawnLast) {
  std::vector<table::PendingSeg> segs;
  std::optional<table::StrokeSource> prev;
  table::push_boundary_stroke(segs, prev, stroke("A"), 3, {false, 0, 0}, 0, 0, 10, 0);
  table::push_boundary_stroke(segs, prev, stroke("A"), 3, {false, 0, 0}, 10, 0, 20, 0);  // extends
  table::push_boundary_stroke(segs, prev, stroke("B"), -2, {false, 1, 0}, 20, 0, 30, 0);
  table::push_boundary_stroke(segs, prev, CellStroke::none(), 0, {false, 2, 0}, 30, 0, 40, 0);  // breaks
  table::push_boundary_stroke(segs, prev, stroke("B"), -2, {false, 1, 0}, 40, 0, 50, 0);
  table::push_boundary_stroke(segs, prev, stroke("C"), 0, {true, 0, 0}, 50, 0, 60, 0);
  const std::vector<table::StrokeSeg> out = table::fragment_strokes(segs);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].color + out[1].color + out[2].color + out[3].color, "BBCA");
  EXPECT_EQ(out[0].x0, 20);
  EXPECT_EQ(out[3].x0, 0);
  EXPECT_EQ(out[3].x1, 20);
}

TEST(TableFills, RightToLeftAndAlternatingRows) {
  Table t = grid(1, 3, 0, 2, 50, 20);
  t.options.direction = attrs::TextDirection::rightToLeft;
  AltFills alt;
  alt.first = 1;
  alt.next = 1;
  alt.first_color = "Grey";
  alt.next_color = "Blue";
  t.options.alt_rows = alt;
  cell(t, 3, 1).fill = "Red";
  const ComposedStory out = compose(with_table(t));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 1u);
  const table::TableFrag& f = *frags[0];
  // Column 0 on the right.
  EXPECT_EQ(placed(f, 0, 0)->rect.x0, 50);
  EXPECT_EQ(placed(f, 0, 1)->rect.x0, 0);
  EXPECT_FALSE(placed(f, 0, 0)->fill);  // a header row gets no alternating fill
  EXPECT_EQ(placed(f, 1, 0)->fill, std::optional<std::string>("Grey"));
  EXPECT_EQ(placed(f, 2, 0)->fill, std::optional<std::string>("Blue"));
  EXPECT_EQ(placed(f, 3, 0)->fill, std::optional<std::string>("Grey"));
  EXPECT_EQ(placed(f, 3, 1)->fill, std::optional<std::string>("Red"));
}

TEST(TableHits, EdgesBelongToTheNextCellAndRepeatedHeadersToTheFirst) {
  Table t = grid(1, 7, 0, 2, 40, 25);
  set_text(t, 0, 1, "head");
  const ComposedStory out = compose(with_table(t, three_columns()));
  const auto frags = fragments(out);
  ASSERT_EQ(frags.size(), 3u);
  // The right edge of cell (1, 0) is the left edge of cell (1, 1).
  EXPECT_EQ(table::hit_cell(out, 0, {40, 30}), (table::CellHit{kTable, 1, 1, 0}));
  EXPECT_EQ(table::hit_cell(out, 0, {39.9, 30}), (table::CellHit{kTable, 1, 0, 0}));
  EXPECT_EQ(table::hit_cell(out, 0, {80, 30}), std::nullopt);
  EXPECT_EQ(table::hit_cell(out, 0, {200, 500}), std::nullopt);
  EXPECT_EQ(table::hit_cell(out, 5, {10, 10}), std::nullopt);
  // Inside the header's text: "he|ad".
  EXPECT_EQ(table::hit_cell(out, 0, {40 + 12.5, 8}), (table::CellHit{kTable, 0, 1, 2}));
  // The header shows in the second column too, but its caret is the first column's.
  const table::PlacedCell* repeat = placed(*frags[1], 0, 1);
  ASSERT_TRUE(repeat && repeat->repeated);
  const std::optional<CaretPos> caret = table::cell_caret(out, kTable, 0, 1, 2);
  ASSERT_TRUE(caret);
  EXPECT_NEAR(caret->x, 52, 1e-9);
  EXPECT_NEAR(caret->y, 9.6, 1e-9);
}

// An edit in a cell leaves the host story's text and paragraph formats as they were: composing it
// again from the earlier composition must still see the new cell text, also when the earlier one
// placed no fragment (the cell was too tall for any column).
TEST(TableRecompose, ACellEditIsSeen) {
  Layout s;
  s.before = "text";
  s.frames = {{0, 0, 300, 40}, {600, 0, 900, 40}};
  Table t = grid(0, 2, 0, 2, 60, 10);
  set_text(t, 0, 0, "a\nb\nc\nd");
  const Document before = with_table(t, s);
  const Story& old_story = *before.story(StoryId{1});
  const ComposedStory first = compose(before);
  ASSERT_TRUE(fragments(first).empty());
  ASSERT_TRUE(first.overset);
  Document after = before;
  Story& story = *after.story_mut(StoryId{1});
  make_mut(story.tables.edit().at(kTable)).cells[0].text.mut().delete_(1, 7);
  const std::vector<FrameSpec> specs = frame_specs(after, StoryId{1});
  const ComposedStory again = recompose_with_db(after, story, specs, {}, plain_fonts(), old_story, first);
  EXPECT_EQ(again, compose(after));
  const auto frags = fragments(again);
  ASSERT_EQ(frags.size(), 1u);
  const table::PlacedCell* c = placed(*frags[0], 0, 0);
  ASSERT_TRUE(c && c->source);
  EXPECT_EQ(*c->source, "a");
}

// A note taken out of a cell and one put into a cell after it, in one edit: the cell between them
// keeps its text but its note's number, and the run of the table's note numbers stays as it was. The
// cell between is set again with its new number (one digit where it showed two), not taken over from
// the earlier composition as it was laid out.
TEST(TableRecompose, ACellWhoseNoteNumberChangedIsSetAgain) {
  Layout s;
  s.before = "text";
  s.frames = {{0, 0, 300, 600}};
  Table t = grid(0, 1, 0, 3, 60, 20);
  for (const auto& [c, text] : {std::pair{0, "a"}, {1, "b"}, {2, "c"}}) set_text(t, 0, c, text);
  cell(t, 0, 0).text.mut().insert_note(1, "note", ParaFormat{});
  cell(t, 0, 1).text.mut().insert_note(1, "note", ParaFormat{});
  Document before = with_table(std::move(t), s);
  // Eight notes of the story's own before the table: the cells' notes are numbered 9 and 10.
  for (int n = 0; n < 8; ++n) before.story_mut(StoryId{1})->insert_note(2, "own", ParaFormat{});
  const Story& old_story = *before.story(StoryId{1});
  const ComposedStory first = compose(before);
  const auto glyphs_of = [](const ComposedStory& c, std::uint64_t col) -> std::size_t {
    for (const table::TableFrag* f : fragments(c))
      if (const table::PlacedCell* p = placed(*f, 0, col); p && p->text && !p->text->frames.empty() &&
                                                            !p->text->frames[0].lines.empty())
        return p->text->frames[0].lines[0].glyphs.size();
    return 0;
  };
  ASSERT_EQ(fragments(first).size(), 1u);
  ASSERT_EQ(glyphs_of(first, 1), 3u);  // "b" and its note's "10"

  Document after = before;
  Story& story = *after.story_mut(StoryId{1});
  Table& table = make_mut(story.tables.edit().at(kTable));
  Story& a = table.cells[0].text.mut();
  a.delete_(1, a.text.size());
  table.cells[2].text.mut().insert_note(1, "note", ParaFormat{});
  ASSERT_TRUE(a.notes.empty());
  const std::vector<FrameSpec> specs = frame_specs(after, StoryId{1});
  const ComposedStory again = recompose_with_db(after, story, specs, {}, plain_fonts(), old_story, first);
  const ComposedStory whole = compose(after);
  EXPECT_EQ(glyphs_of(whole, 1), 2u);  // "b" and "9"
  EXPECT_EQ(glyphs_of(again, 1), 2u);
  EXPECT_EQ(again, whole);
}

// Text typed into a table's paragraph, which shows only its table: the paragraph after it starts on
// the next page, so the frame left on the table's page stays empty and stands where the table's
// paragraph ended, at or before what was typed. Composed again from the earlier composition, that
// frame stands where the whole composition puts it, not moved on by what was typed.
TEST(TableRecompose, AnEmptyFrameAfterATableStaysWhereItsTextEnded) {
  const struct Case {
    const char* name;
    const char* held;      // the table paragraph's text after its marker before the edit
    std::size_t typed_at;  // into it
  } cases[] = {
      {"typed right after the marker", "", 0},
      {"typed into text the paragraph held", "held", 2},
  };
  for (const Case& c : cases) {
    Layout s;
    s.before = "text";
    s.frames = {{0, 0, 300, 100}, {0, 150, 300, 250}, {600, 0, 900, 100}};  // on pages 1, 1 and 2
    s.after = [](attrs::ParaAttrFields& p) { p.start_paragraph = attrs::StartParagraph::nextPage; };
    Document before = with_table(grid(0, 1, 0, 2, 60, 20), s);
    Story& held = *before.story_mut(StoryId{1});
    held.insert(held.text.size(), "after");
    const std::size_t marker = held.text.find('\n', 5) - 3;  // the table paragraph's, after "text\n"
    held.insert(marker + 3, c.held);
    const Story& old_story = *before.story(StoryId{1});
    const ComposedStory first = compose(before);
    ASSERT_EQ(first.frames.size(), 3u) << c.name;
    ASSERT_EQ(first.frames[0].tables.size(), 1u) << c.name;
    ASSERT_EQ(first.frames[0].tables[0].marker, marker) << c.name;
    ASSERT_TRUE(first.frames[1].lines.empty()) << c.name;
    ASSERT_FALSE(first.frames[2].lines.empty()) << c.name;

    Document after = before;
    Story& story = *after.story_mut(StoryId{1});
    story.insert(marker + 3 + c.typed_at, "typed");
    const std::vector<FrameSpec> specs = frame_specs(after, StoryId{1});
    const ComposedStory again = recompose_with_db(after, story, specs, {}, plain_fonts(), old_story, first);
    const ComposedStory whole = compose(after);
    EXPECT_EQ(again.frames[1].start, whole.frames[1].start) << c.name;
    EXPECT_EQ(again, whole) << c.name;
  }
}

// ---- Hostile tables ----

TEST(TableHostile, BrokenGridsNonFiniteLengthsAndDeepNesting) {
  // Cells missing from the last row, spans past the grid and NaN lengths.
  Table t = grid(0, 3, 0, 2, 50, 20);
  t.cells.pop_back();
  cell(t, 0, 0).row_span = 40;
  cell(t, 0, 1).col_span = 9;
  t.columns[1].width = std::nan("");
  t.rows[1].height = std::nan("");
  t.rows[1].mode = RowHeightMode::exactly;
  cell(t, 1, 0).insets = {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()};
  t.options.space_before = std::nan("");
  const ComposedStory out = compose(with_table(t));
  for (const table::TableFrag* f : fragments(out)) {
    for (const table::PlacedCell& c : f->cells) {
      EXPECT_TRUE(std::isfinite(c.rect.x0 + c.rect.x1 + c.rect.y0 + c.rect.y1 + c.inner.x0 + c.inner.y1));
      EXPECT_LT(c.row, 2u);  // the grid is the two rows with all their cells
    }
    for (const table::StrokeSeg& s : f->strokes) EXPECT_TRUE(std::isfinite(s.x0 + s.x1 + s.y0 + s.y1));
  }
  EXPECT_FALSE(fragments(out).empty());

  // Tables nested in cells far past the limit: composition stops there.
  Table inner = grid(0, 1, 0, 1, 50, 5);
  set_text(inner, 0, 0, "deep");
  for (int level = 0; level < limits::MAX_NESTING + 5; ++level) {
    Table outer = grid(0, 1, 0, 1, 50, 5);
    Story& s = cell(outer, 0, 0).text.mut();
    s.insert_table(0, std::move(inner));
    inner = std::move(outer);
  }
  Layout tall;
  tall.frames = {{0, 0, 300, 1800}};
  const ComposedStory deep = compose(with_table(std::move(inner), tall));
  int levels = 0;
  const ComposedStory* at = &deep;
  while (at && !at->frames.empty() && !at->frames[0].tables.empty()) {
    ++levels;
    const table::PlacedCell& c = at->frames[0].tables[0].cells.at(0);
    at = c.text.get();
  }
  // The stories nested up to the limit are composed; the cells of the last show no text.
  EXPECT_EQ(levels, limits::MAX_NESTING + 1);
  EXPECT_EQ(at, nullptr);
}

// Seeded random tables in random frames: fragments stay inside their columns, every number is
// finite, and the frames' ranges with the overset cover the story.
TEST(TableRandom, FragmentsStayInTheirColumnsAndTheTextIsCovered) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::uint32_t cols = static_cast<std::uint32_t>(pick(1, 4));
    const std::uint32_t header = static_cast<std::uint32_t>(pick(0, 2)),
                        footer = static_cast<std::uint32_t>(pick(0, 1));
    const std::uint32_t body = static_cast<std::uint32_t>(pick(1, 12));
    Table t = grid(header, body, footer, cols, pick(10, 120), pick(0, 60));
    t.options.repeat_header = pick(0, 1);
    t.options.repeat_footer = pick(0, 1);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      if (pick(0, 3) == 0) t.rows[r].mode = RowHeightMode::exactly;
      for (std::size_t c = 0; c < cols; ++c) {
        Cell& x = cell(t, r, c);
        if (pick(0, 4) == 0) x.row_span = static_cast<std::uint32_t>(pick(0, 4));
        if (pick(0, 4) == 0) x.col_span = static_cast<std::uint32_t>(pick(0, 3));
        if (pick(0, 6) == 0) x.insets[pick(0, 3)] = pick(0, 1) ? 1e7 : -30;
        for (int e = 0; e < 4; ++e) {
          x.stroke_priorities[e] = pick(-3, 3);
          x.stroke_defined[e] = pick(0, 1);
          x.border_overrides[e] = pick(0, 3) == 0;
          x.strokes[e].weight = pick(0, 3);
        }
        if (pick(0, 2) == 0) set_text(t, r, c, std::string(static_cast<std::size_t>(pick(1, 60)), 'w'));
        if (pick(0, 10) == 0) {
          Table nested = grid(0, 1, 0, 1, 20, 5);
          set_text(nested, 0, 0, "n");
          x.text.mut().insert_table(0, std::move(nested));
        }
      }
    }
    Layout s;
    s.frames.clear();
    const int frames = pick(1, 3);
    for (int f = 0; f < frames; ++f)
      s.frames.push_back(Rect{600.0 * (f % 2), 0, 600.0 * (f % 2) + pick(60, 300), 1.0 * pick(30, 300)});
    s.options.columns = static_cast<std::uint32_t>(pick(1, 3));
    s.options.gutter = 10;
    if (pick(0, 1)) s.before = "some words before";
    const Document doc = with_table(t, s);
    const ComposedStory out = compose(doc);
    const std::string where = "seed " + std::to_string(seed);
    std::uint64_t end = 0;
    for (const FrameText& f : out.frames) {
      if (f.lines.empty()) continue;
      // Frames take up the text where the one before left it, after the line feed there, or at the
      // marker of a table the frame before began.
      EXPECT_LE(f.start, end + 1) << where;
      EXPECT_GE(f.end, end) << where;
      end = f.end;
      for (const table::TableFrag& frag : f.tables) {
        ASSERT_LT(frag.column, f.columns.size()) << where;
        const Rect& col = f.columns[frag.column];
        EXPECT_GE(frag.bounds.x0, col.x0 - 1e-9) << where;
        // A table continued into a narrower frame keeps its widths.
        if (frag.first) {
          EXPECT_LE(frag.bounds.x1, col.x1 + 1e-9) << where;
        }
        EXPECT_GE(frag.bounds.y0, col.y0 - 1e-9) << where;
        ASSERT_LT(frag.line, f.lines.size()) << where;
        for (const table::PlacedCell& c : frag.cells) {
          EXPECT_TRUE(std::isfinite(c.rect.x0 + c.rect.x1 + c.rect.y0 + c.rect.y1 + c.origin.x + c.origin.y))
              << where;
          EXPECT_GE(c.rect.x0, frag.bounds.x0 - 1e-9) << where;
          EXPECT_LE(c.rect.x1, frag.bounds.x1 + 1e-9) << where;
        }
        for (const table::StrokeSeg& seg : frag.strokes)
          EXPECT_TRUE(std::isfinite(seg.x0 + seg.x1 + seg.y0 + seg.y1 + seg.weight)) << where;
      }
    }
    const std::uint64_t text_len = doc.story(StoryId{1})->text.size();
    if (out.overset)
      EXPECT_LE(*out.overset, end + 1) << where;
    else
      EXPECT_EQ(end, text_len) << where;
  }
}

}  // namespace
}  // namespace qv::compose::table_test

namespace qv::compose {
namespace {

// A placement made after an edit takes the earlier one's fragments around the one it makes again:
// the blocks of the earlier list inside a range it takes at the same places are shared (one on a
// block boundary, one ending the list), the block holding the new fragment is its own unless that
// fragment is as it was (its block, all alike, is then the earlier one's), and neither
// list sees what is added to the other afterwards. Taken where the places differ, fragments are
// copied, in order.
TEST(TablePlacement, FragmentsTakenAtTheirPlacesShareTheirBlocks) {
  using Frags = table::Placement::Fragments;
  constexpr std::size_t B = Frags::kBlock;
  // A fragment made again stands in its frame as the earlier one did: its left x tells it apart.
  const auto frag = [](std::size_t frame, double left = 0) {
    table::Placement::Fragment f;
    f.place.frame = frame;
    f.left = left;
    return f;
  };
  Frags earlier;
  for (std::size_t g = 0; g < 2 * B + 5; ++g) earlier.push_back(frag(g));
  const std::size_t n = earlier.size();
  struct Case {
    std::size_t remade;  // the fragment made again
    std::vector<bool> shared_blocks;
    bool alike = false;  // made again as it was: the block holding it is shared too
  };
  const Case cases[] = {
      {B + 3, {true, false, true}},
      {B, {true, false, true}},       // the first of a block
      {B - 1, {false, true, true}},   // the last of a block
      {0, {false, true, true}},
      {n - 1, {true, true, false}},   // in the last block
      {B + 3, {true, true, true}, true},
      {0, {true, true, true}, true},
      {n - 1, {true, true, false}, true},  // nothing taken after it
  };
  for (const Case& c : cases) {
    Frags now;
    now.append(earlier, 0, c.remade);
    now.push_back(frag(c.remade, c.alike ? 0 : 1));
    now.append(earlier, c.remade + 1, n);
    ASSERT_EQ(now.size(), n) << c.remade;
    for (std::size_t g = 0; g < n; ++g) {
      EXPECT_EQ(now[g].place.frame, g) << c.remade << " " << g;
      EXPECT_EQ(now[g].left, g == c.remade && !c.alike ? 1 : 0) << c.remade << " " << g;
      EXPECT_EQ(earlier[g].left, 0) << c.remade << " " << g;
      EXPECT_EQ(now.shares(earlier, g), c.shared_blocks[g / B]) << c.remade << " " << g;
    }
    EXPECT_EQ(now.first_in_frame(B + 1), B + 1) << c.remade;
    EXPECT_EQ(now.first_in_frame(n), n) << c.remade;
    // Added to afterwards, neither list changes the other.
    now.push_back(frag(2000));
    EXPECT_EQ(earlier.size(), n);
    EXPECT_EQ(earlier[n - 1].place.frame, n - 1);
    EXPECT_EQ(earlier[n - 1].left, 0);
    Frags next;
    next.append(now, 0, now.size());
    next.push_back(frag(3000));
    EXPECT_EQ(now.size(), n + 1);
    EXPECT_EQ(now[n].place.frame, 2000u);
    EXPECT_EQ(next[n + 1].place.frame, 3000u);
  }
  // Taken as far as the middle of a block, that block is shared for its head: the list reads only
  // its own fragments, a list taken from it whole too, a fragment added to either is its own alone,
  // and the rest taken on after the head shares the block again.
  {
    Frags head;
    head.append(earlier, 0, B + 3);
    ASSERT_EQ(head.size(), B + 3);
    EXPECT_TRUE(head.shares(earlier, B + 2));
    EXPECT_EQ(head.first_in_frame(B + 5), B + 3);
    Frags again;
    again.append(head, 0, head.size());
    ASSERT_EQ(again.size(), B + 3);
    EXPECT_TRUE(again.shares(earlier, B + 2));
    head.push_back(frag(4000));
    again.push_back(frag(5000));
    ASSERT_EQ(head.size(), B + 4);
    EXPECT_EQ(head[B + 3].place.frame, 4000u);
    EXPECT_EQ(head[B + 2].place.frame, B + 2);
    ASSERT_EQ(again.size(), B + 4);
    EXPECT_EQ(again[B + 3].place.frame, 5000u);
    EXPECT_EQ(earlier.size(), n);
    EXPECT_EQ(earlier[B + 3].place.frame, B + 3);
    EXPECT_EQ(earlier[B + 3].left, 0);
    Frags rest;
    rest.append(earlier, 0, B + 3);
    rest.append(earlier, B + 3, n);
    ASSERT_EQ(rest.size(), n);
    for (std::size_t g = 0; g < n; ++g) {
      EXPECT_EQ(rest[g].place.frame, g) << g;
      EXPECT_TRUE(rest.shares(earlier, g)) << g;
    }
  }
  // Not at the same places: copied.
  Frags shifted;
  shifted.push_back(frag(500));
  shifted.append(earlier, 0, n);
  ASSERT_EQ(shifted.size(), n + 1);
  for (std::size_t g = 0; g < n; ++g) EXPECT_EQ(shifted[g + 1].place.frame, g);
  EXPECT_FALSE(shifted.shares(earlier, 0));
}

}  // namespace
}  // namespace qv::compose
