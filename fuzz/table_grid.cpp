// Table grids as a damaged file or an importer may leave them: any row, column and cell counts, row
// kinds and spans (0 and 2^32 - 1 included). The check must report them, and the queries and a
// sequence of edits driven by the rest of the bytes must stay inside the grid; an edit of a table
// that passed the check must leave one that passes it. The table then gets lengths from the bytes
// (any doubles) and is composed in a frame of two columns: composition must stay inside the grid it
// is given and keep every number it places finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "compose/compose.hpp"
#include "doc/document.hpp"
#include "doc/pages/page.hpp"
#include "doc/tables/table.hpp"
#include "fonts/fontdb.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "geom/shapes.hpp"

namespace {

// Every number a table fragment places is finite.
bool table_grid_finite(const qv::compose::ComposedStory& c) {
  for (const qv::compose::FrameText& f : c.frames) {
    for (const qv::compose::table::TableFrag& t : f.tables) {
      if (!std::isfinite(t.bounds.x0 + t.bounds.x1 + t.bounds.y0 + t.bounds.y1)) return false;
      for (const qv::compose::table::PlacedCell& cell : t.cells)
        if (!std::isfinite(cell.rect.x0 + cell.rect.x1 + cell.rect.y0 + cell.rect.y1 + cell.origin.x +
                           cell.origin.y))
          return false;
      for (const qv::compose::table::StrokeSeg& s : t.strokes)
        if (!std::isfinite(s.x0 + s.x1 + s.y0 + s.y1)) return false;
    }
  }
  return true;
}

// The table composed in a two-column frame on a page, with the text setting's plain faces.
void table_grid_compose(qv::Table table, qv::fuzz::Input& in) {
  using namespace qv;
  static const fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  for (Row& r : table.rows) {
    r.height = in.length();
    r.mode = in.byte() & 1 ? RowHeightMode::exactly : RowHeightMode::atLeast;
  }
  for (Column& c : table.columns) c.width = in.length();
  for (Cell& c : table.cells) {
    if (in.empty()) break;
    const std::uint8_t b = in.byte();
    if (b & 1) c.insets[b >> 1 & 3] = in.length();
    if (b & 8) c.text = Cell::with_text("cell text", ParaFormat{}).text;
    if (b & 16) c.stroke_priorities[b >> 5 & 3] = static_cast<std::int8_t>(in.byte());
  }
  table.options.space_before = in.length();
  table.options.space_after = in.length();
  table.options.repeat_header = in.byte() & 1;

  Item frame(ItemId{10}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 300, 200}));
  TextFrameOptions options;
  options.columns = 2;
  frame.content = TextFrame{StoryId{1}, options};
  Spread spread;
  spread.id = SpreadId{1};
  Page page;
  page.width = 600;
  page.height = 800;
  spread.pages.push_back(page);
  spread.items.push_back(share(std::move(frame)));
  Document doc;
  doc.spreads.push_back(share(std::move(spread)));
  Story story = Story::with_text(StoryId{1}, "before", ParaFormat{});
  story.frames.edit().push_back(ItemId{10});
  story.insert_table(story.text.size(), std::move(table));
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  const Story& s = *doc.story(StoryId{1});
  const compose::ComposedStory out =
      compose::compose_with_db(doc, s, compose::frame_specs(doc, StoryId{1}), {}, db);
  if (!table_grid_finite(out)) std::abort();
}

}  // namespace

QV_FUZZ_TARGET(table_grid) {
  using namespace qv;
  fuzz::Input in(data);
  const auto span = [&in]() -> std::uint32_t {
    const std::uint8_t b = in.byte();
    if (b >= 0xF0) return 0xFFFFFFFFu - (b & 0x0F);
    return b % 6;
  };
  Table t;
  t.id = in.byte();
  const std::size_t rows = in.byte() % 9;
  const std::size_t cols = in.byte() % 9;
  for (std::size_t r = 0; r < rows; ++r)
    t.rows.push_back(Row{3, RowHeightMode::atLeast, static_cast<RowKind>(in.byte() % 3)});
  t.columns.assign(cols, Column{10});
  const std::size_t cells = (in.byte() & 1) ? rows * cols : in.byte() % 80;
  t.cells.resize(cells);
  for (Cell& c : t.cells) {
    c.row_span = span();
    c.col_span = span();
  }
  (void)t.check();
  (void)t.owners();
  (void)t.regions();
  (void)t.plain_text();
  const CellRange range{in.byte() % 10u, in.byte() % 10u, span(), span()};
  (void)t.selected_owners(range);

  std::uint64_t next_id = 1000;
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    const bool sound = bool(t.check());
    const std::size_t a = in.byte() % 10u, b = in.byte() % 4u;
    const CellRange r{in.byte() % 10u, in.byte() % 10u, in.byte() % 10u, in.byte() % 10u};
    switch (in.byte() % 11) {
      case 0:
        t.insert_rows(a, b);
        break;
      case 1:
        t.insert_cols(a, b, in.length());
        break;
      case 2:
        t.delete_rows(a, b);
        break;
      case 3:
        t.delete_cols(a, b);
        break;
      case 4:
        (void)t.move_row(a, b);
        break;
      case 5:
        (void)t.move_col(a, b);
        break;
      case 6:
        t.unmerge(a, b);
        break;
      case 7:
        t.unmerge(r);
        break;
      case 8:
        (void)t.merge(r, next_id);
        break;
      case 9:
        (void)t.split_cells(r, true);
        break;
      default:
        (void)t.split_cells(r, false);
        break;
    }
    if (sound && !t.check()) std::abort();
    (void)t.owners();
    (void)t.regions();
    (void)t.selected_owners(r);
  }
  table_grid_compose(std::move(t), in);
}
