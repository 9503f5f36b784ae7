// Row heights, column widths, and giving rows or columns equal shares. Evenly distributed rows take
// their heights from the composition, so they keep the height the rows take on the page now.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/document.hpp"
#include "doc/tables/table.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;
using detail::find_table;
using detail::spans_rows;

// Four table commands share one shape: they check parameters and resolve the target first, return
// an error if either fails, and change the table only inside the callback given to edit_table. The
// two setters clamp the number they are given and write it to the targeted rows or columns. The
// two distributing commands instead average what is there: columns from their stored widths, rows
// from the placed cells of the composed story. Row distribution therefore needs a finished
// composition and reads it before the edit starts. The limit below bounds only the height passed
// to set_row_height.
constexpr double kMaxHeight = 10000;

// The tallest placed cell of each row in [r0, r1] of table `key` anywhere in the composed story, in one
// pass over the placed cells; none for a row with no placed cell. Rows from `rows` on are not looked
// at (no cell of theirs is placed), so the result holds at most `rows` entries.
std::vector<std::optional<double>> composed_heights(const compose::ComposedStory& composed, std::uint64_t key,
                                                    std::size_t r0, std::size_t r1, std::size_t rows) {
  // Testing r0 first also covers a table of no rows, where rows - 1 would wrap. With r0 = 2, r1 =
  // 9 and rows = 5 the size is 4 - 2 + 1 = 3, for rows 2 to 4. Callers must pass r0 <= r1.
  std::vector<std::optional<double>> tallest(r0 < rows ? std::min(r1, rows - 1) - r0 + 1 : 0);
  // Fragments of one table may stand in several frames, so all frames are scanned and a row placed
  // more than once keeps its tallest cell: 12 in one frame and 15 in another give 15.
  for (const compose::FrameText& frame : composed.frames) {
    for (const compose::table::TableFrag& fragment : frame.tables) {
      if (fragment.table != key) continue;
      for (const compose::table::PlacedCell& cell : fragment.cells) {
        // Entries are relative to r0: with r0 = 2, row 4 is entry 2.
        if (cell.row < r0 || cell.row - r0 >= tallest.size()) continue;
        std::optional<double>& t = tallest[cell.row - r0];
        const double h = cell.rect.y1 - cell.rect.y0;
        // A height that is not a number stays: it is refused below, never passed over by max.
        if (!t || !(h <= *t)) t = h;
      }
    }
  }
  return tallest;
}

}  // namespace

// Height and mode are independent: whichever is absent leaves that field of the rows untouched.
EngineResult<json::Value> set_row_height(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.setRowHeight";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  std::optional<double> height = number_param(params, "height");
  // Out-of-range heights are pulled in, not refused: -5 becomes 0 and 20000 becomes 10000.
  if (height) height = std::clamp(*height, 0.0, kMaxHeight);
  std::optional<RowHeightMode> mode;
  if (const std::optional<std::string> m = str_param(params, "mode")) {
    if (*m == "atLeast") {
      mode = RowHeightMode::atLeast;
    } else if (*m == "exactly") {
      mode = RowHeightMode::exactly;
    } else {
      // An unknown mode refuses the whole command, even when a usable height came with it.
      return std::unexpected(bad(name, "unknown mode `" + *m + "`"));
    }
  }
  if (!height && !mode) return std::unexpected(bad(name, "missing height"));
  return edit_table(session, *t, name, [&](Table& table, const TableTarget& at) -> EngineResult<json::Value> {
    // A range reaching past the last row is cut short here without an error.
    for (std::size_t r = at.range.r0; r <= at.range.r1 && r < table.rows.size(); ++r) {
      if (height) table.rows[r].height = *height;
      if (mode) table.rows[r].mode = *mode;
    }
    return json::Value();
  });
}

EngineResult<json::Value> set_col_width(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.setColumnWidth";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const std::optional<double> width = number_param(params, "width");
  // Width has no alternative parameter, so its absence is always an error.
  if (!width) return std::unexpected(bad(name, "missing width"));
  const double w = std::clamp(*width, detail::kMinColumnWidth, detail::kMaxColumnWidth);
  return edit_table(session, *t, name, [&](Table& table, const TableTarget& at) -> EngineResult<json::Value> {
    for (std::size_t c = at.range.c0; c <= at.range.c1 && c < table.columns.size(); ++c)
      table.columns[c].width = w;
    return json::Value();
  });
}

EngineResult<json::Value> distribute_cols(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.distributeColumns";
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  return edit_table(session, *t, name, [](Table& table, const TableTarget& at) -> EngineResult<json::Value> {
    const std::size_t c1 = std::min<std::size_t>(at.range.c1, table.columns.size() - 1);
    // A single column already has its equal share, so the command succeeds and changes nothing.
    if (at.range.c0 >= c1) return json::Value();
    double total = 0;
    for (std::size_t c = at.range.c0; c <= c1; ++c) total += table.columns[c].width;
    // The sum of the widths is kept: 40, 60 and 110 make 210, so each of the three columns gets
    // 70.
    const double each = total / static_cast<double>(c1 - at.range.c0 + 1);
    for (std::size_t c = at.range.c0; c <= c1; ++c) table.columns[c].width = each;
    return json::Value();
  });
}

EngineResult<json::Value> distribute_rows(Session& session, const json::Value& params) {
  constexpr std::string_view name = "table.distributeRows";
  // These shape checks run before target(), so a malformed index is refused by name; absent keys
  // pass.
  if (!params.if_object()) return std::unexpected(bad(name, "parameters must be an object"));
  if (const json::Value* rows = params.find("rows")) {
    const json::Array* a = rows->if_array();
    if (!a || a->size() != 2 || !(*a)[0].as_u64() || !(*a)[1].as_u64()) {
      return std::unexpected(bad(name, "rows must be two non-negative row indices"));
    }
  }
  for (const std::string_view key : {"row", "story", "table"}) {
    if (const json::Value* v = params.find(key); v && !v->as_u64()) {
      return std::unexpected(bad(name, std::string(key) + " must be a non-negative integer"));
    }
  }
  EngineResult<TableTarget> t = target(session, params, name);
  if (!t) return std::unexpected(std::move(t).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const DocPtr doc = d->document;  // held: the composition is read against this state
  const Table* table = find_table(*doc, t->story, t->table);
  if (!table) return std::unexpected(bad(name, "no table"));
  // composed_heights credits a cell's full height to the one row it records, so a cell spanning
  // rows would distort the average.
  if (spans_rows(*table)) return std::unexpected(bad(name, "unmerge cells that span rows first"));

  constexpr std::string_view kNotLaidOut =
      "all selected rows must be laid out; enlarge or thread the text frame first";
  // A session without a cache and a story without a composition get the same refusal.
  const compose::ComposedRef composed = session.cache ? session.cache->get(*doc, t->story) : nullptr;
  if (!composed) return std::unexpected(bad(name, std::string(kNotLaidOut)));
  const std::vector<std::optional<double>> heights =
      composed_heights(*composed, t->table, t->range.r0, t->range.r1, table->grid_rows());
  double total = 0;
  for (std::size_t r = t->range.r0; r <= t->range.r1; ++r) {
    // The list may be shorter than the range; a row beyond its end counts as not laid out, so the
    // command is refused instead of trimmed.
    const std::optional<double> h = r - t->range.r0 < heights.size() ? heights[r - t->range.r0] : std::nullopt;
    if (!h) return std::unexpected(bad(name, std::string(kNotLaidOut)));
    if (!std::isfinite(*h) || *h <= 0) return std::unexpected(bad(name, "invalid composed row height"));
    total += *h;
  }
  const std::size_t n = std::size_t{t->range.r1} - t->range.r0 + 1;
  // Composed heights of 20, 30 and 40 total 90, so each row gets 30.
  const double each = total / static_cast<double>(n);
  // Finite heights can still add up to infinity, hence a second check after the sum.
  if (!std::isfinite(each)) return std::unexpected(bad(name, "invalid total row height"));
  return edit_table(session, *t, name,
                    [&](Table& edited, const TableTarget& at) -> EngineResult<json::Value> {
                      for (std::size_t r = at.range.r0; r <= at.range.r1 && r < edited.rows.size(); ++r) {
                        edited.rows[r].height = each;
                        // The mode is overwritten too: a row that was atLeast becomes exactly.
                        edited.rows[r].mode = RowHeightMode::exactly;
                      }
                      json::Object out;
                      out.insert_or_assign("height", each);
                      // The reply's count is the size of the range measured above.
                      out.insert_or_assign("rows", n);
                      return json::Value(std::move(out));
                    });
}

}  // namespace qv::cmd::table
