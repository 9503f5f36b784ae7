// Graphic cells: "table.placeGraphic" shows an image in a cell instead of its text, scaled to fit or
// to fill the cell's content box and centred there; "table.textCell" takes the image away again. The
// cell's text stays all the while, only hidden, so turning a cell back shows it as it was.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/file/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/table/commands.hpp"
#include "engine/table/detail/common.hpp"
#include "images/kinds.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::table {
namespace {

using detail::bad;

constexpr std::string_view kPlaceGraphic = "table.placeGraphic";
constexpr std::string_view kTextCell = "table.textCell";

// The width of `span` columns from `col`, or the height of `span` rows from `row`, stopped at the
// table's edge; a span of 0 counts as 1.
double columns_width(const Table& table, std::size_t col, std::uint32_t span) {
  double w = 0;
  // With four columns, `col` 2 and `span` 3 the loop adds columns 2 and 3 and ends there; a `col`
  // past the last column gives 0.
  for (std::size_t c = col; c < table.columns.size() && c < col + std::max<std::uint32_t>(span, 1); ++c) {
    w += table.columns[c].width;
  }
  return w;
}
double rows_height(const Table& table, std::size_t row, std::uint32_t span) {
  double h = 0;
  for (std::size_t r = row; r < table.rows.size() && r < row + std::max<std::uint32_t>(span, 1); ++r) {
    h += table.rows[r].height;
  }
  return h;
}

}  // namespace

// Target, file and image size are all checked before the edit starts, so a bad parameter or an
// unreadable image returns its error with the document untouched. Only the asset id, the cell
// lookup and the fitting need the document and wait for the edit.
EngineResult<json::Value> place_graphic(Session& session, const json::Value& params) {
  // The qualified call is needed: the local variable `target` is already in scope in its own
  // initializer and hides the function.
  const EngineResult<TableTarget> target = cmd::table::target(session, params, kPlaceGraphic);
  if (!target) return std::unexpected(target.error());
  EngineResult<file::FileSource> source = file::read_source(params);
  if (!source) return std::unexpected(source.error());
  const std::optional<ImagePixels> px = image_size(source->bytes);
  if (!px) return std::unexpected(bad(kPlaceGraphic, "unsupported or corrupt image"));
  // A missing "fit", or one with another value, means fitting the whole image.
  const bool fill = str_param(params, "fit") == "fill";

  Asset asset;
  asset.name = source->name;
  asset.mime = std::string(images::mime(source->bytes));
  if (source->path) asset.link = source->path->string();
  asset.pixels = std::pair{px->width, px->height};
  // The bytes are moved out here, so the size and the mime type have to be read from `source`
  // before this line.
  asset.bytes = share(std::move(source->bytes));

  return edit_table_in(session, *target, kPlaceGraphic,
                       [&](Document& doc, Table& table, const TableTarget& at) -> EngineResult<json::Value> {
                         // `asset` is moved from below, so this body can run only once per call;
                         // afterwards `used` is the id to store, not the one taken here.
                         asset.id = AssetId{ids::take(doc.next_id)};
                         // A file already in the document is used again under its own id.
                         const AssetId used = assets::insert_asset(doc.assets, std::move(asset));
                         const std::size_t cols = table.columns.size();
                         const std::vector<CellPos> owners = table.owners();
                         const std::size_t slot = std::size_t{at.range.r0} * cols + at.range.c0;
                         // The column needs its own check: in a table of 4 columns, row 1 and
                         // column 5 give slot 9, which exists but belongs to row 2.
                         if (at.range.c0 >= cols || slot >= owners.size()) {
                           return std::unexpected(bad(kPlaceGraphic, "no cell"));
                         }
                         // A slot covered by a merged cell leads to the cell that owns it, whose
                         // spans then give the full merged size.
                         const CellPos owner = owners[slot];
                         Cell& cell = table.cells[owner.row * cols + owner.col];
                         const double width = columns_width(table, owner.col, cell.col_span);
                         const double height = rows_height(table, owner.row, cell.row_span);
                         // Insets run top, left, bottom, right. A width of 100 with 4 on each side
                         // leaves 92; a width of 6 would leave -2 and is raised to 1, so the box
                         // to fit into is never empty or negative.
                         const double avail_w = std::max(width - cell.insets[1] - cell.insets[3], 1.0);
                         const double avail_h = std::max(height - cell.insets[0] - cell.insets[2], 1.0);
                         Graphic g;
                         g.asset = used;
                         g.size = {static_cast<double>(px->width), static_cast<double>(px->height)};
                         g.auto_fit = fill ? Fitting::fillProportionally : Fitting::fitProportionally;
                         g.fit_align = 4;
                         g.crop = Sides{};
                         // The box starts at 0,0, so the transform holds neither the insets nor
                         // the cell's place in the table. It is worked out from the column and row
                         // sizes of this moment.
                         g.xf = g.fitted(Rect{0, 0, avail_w, avail_h}, g.auto_fit).value_or(Affine{});
                         cell.graphic = std::move(g);
                         json::Object o;
                         o.insert_or_assign("asset", json::Value(used.value));
                         // The owner's position is reported, which differs from the selected one
                         // when that lies inside a merged cell.
                         o.insert_or_assign("col", json::Value(static_cast<std::uint64_t>(owner.col)));
                         o.insert_or_assign("row", json::Value(static_cast<std::uint64_t>(owner.row)));
                         return json::Value(std::move(o));
                       });
}

EngineResult<json::Value> text_cell(Session& session, const json::Value& params) {
  const EngineResult<TableTarget> target = cmd::table::target(session, params, kTextCell);
  if (!target) return std::unexpected(target.error());
  return edit_table(session, *target, kTextCell, [](Table& table, const TableTarget& at) -> EngineResult<json::Value> {
    const std::size_t cols = table.columns.size();
    // Unlike placing, which uses only the range's first cell, this clears every selected owner; a
    // cell without a graphic stays as it is.
    for (const CellPos& p : table.selected_owners(at.range)) table.cells[p.row * cols + p.col].graphic.reset();
    return json::Value();
  });
}

}  // namespace qv::cmd::table
