// "object.clippingPath": the outline of a placed picture, traced on a grid of at most 400 cells on
// its longer side, becomes the frame's own outline.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/reading.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/trace.hpp"
#include "render/image_cache.hpp"

namespace qv::cmd::object {
namespace {

// Turns the picture placed in each target frame into a bitmap of inside and outside cells, traces
// that bitmap into closed outlines, and makes them the frame's path. The work runs in two phases:
// tracing only reads the document and collects its results, then a single edit writes them all. An
// error raised while tracing therefore leaves every frame as it was. Coordinates pass from grid
// cells to the graphic's own size, then through its transform into the frame's space.
constexpr std::string_view kName = "object.clippingPath";
constexpr double kGridCells = 400;
constexpr double kMinArea = 4;

// A finished outline waiting for the edit, already in the coordinates of the frame `id`.
struct Traced {
  ItemId id;
  PathData path;
};

// Inside cells of the picture on its sampling grid, one byte per cell; sets `columns` and `rows`.
std::vector<std::uint8_t> mask_of(const Rendered& pic, bool alpha, double threshold, double s, std::int64_t& columns,
                                  std::int64_t& rows) {
  const double w = pic.width;
  const double h = pic.height;
  // Rounding up keeps a partly filled last cell: 1000 x 333 pixels at s = 2.5 give 400 x 134
  // cells.
  columns = static_cast<std::int64_t>(std::ceil(w / s));
  rows = static_cast<std::int64_t>(std::ceil(h / s));
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns * rows));
  // Each cell is judged by one pixel, the one at its start: at s = 2.5, cell 3 reads pixel 7. The
  // limit of side - 1 keeps the index inside the picture.
  const auto sample = [&](std::int64_t cell, std::int64_t side) {
    const double v = std::clamp(std::trunc(double(cell) * s), 0.0, 65535.0);
    return std::min(static_cast<std::int64_t>(v), side - 1);
  };
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t y = sample(r, pic.height);
    for (std::int64_t c = 0; c < columns; ++c) {
      const std::int64_t x = sample(c, pic.width);
      const std::uint8_t* p = &pic.pixels[static_cast<std::size_t>((y * pic.width + x) * 4)];
      // Adding 255 - alpha makes a fully transparent pixel count as white whatever its colour. At
      // threshold 25, opaque black (0 < 230) is inside and opaque white (255 < 230) is not.
      const bool inside = alpha ? p[3] > threshold
                                : 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + (255.0 - p[3]) < 255.0 - threshold;
      mask[static_cast<std::size_t>(r * columns + c)] = inside ? 1 : 0;
    }
  }
  return mask;
}

}  // namespace

EngineResult<json::Value> clipping_path(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const std::string type = str_param(params, "type").value_or("alpha");
  if (type != "alpha" && type != "edges") {
    return std::unexpected(EngineError::bad_params(std::string(kName), "unknown type `" + type + "` (alpha, edges)"));
  }
  const double threshold = std::clamp(number_param(params, "threshold").value_or(25), 0.0, 255.0);
  const double tolerance = std::max(number_param(params, "tolerance").value_or(2), 0.1);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  std::vector<Traced> traced;
  for (const ItemId id : *targets) {
    const Item* item = doc.item(id);
    const Graphic* g = item ? item->content.graphic() : nullptr;
    const Shared<Asset>* asset = g ? doc.assets.get(g->asset) : nullptr;
    if (!asset || !(*asset)->has_bytes()) continue;
    // The full level of the cache: decoded once and shared with drawing.
    const images::Pixmap pic = images::decoded((*asset)->bytes, (*asset)->page);
    // `mask_of` indexes the pixels unchecked, and an empty side would give zero columns or rows to
    // divide by below.
    if (!pic || pic->width == 0 || pic->height == 0 ||
        pic->pixels.size() < std::size_t{pic->width} * pic->height * 4) {
      continue;
    }
    // Pixels per cell, never below 1, so a picture of up to 400 pixels is sampled pixel by pixel.
    const double s = std::max(double(std::max(pic->width, pic->height)) / kGridCells, 1.0);
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    const std::vector<std::uint8_t> mask = mask_of(*pic, type == "alpha", threshold, s, columns, rows);
    // The tolerance is given in picture pixels and the trace works in cells: 2 pixels at s = 2.5
    // become 0.8 of a cell.
    const std::vector<trace::Outline> outlines = trace::trace(mask, columns, rows, tolerance / s, kMinArea);
    // One picture with nothing inside refuses the whole command, whereas targets without a
    // readable picture are merely skipped.
    if (outlines.empty()) {
      return std::unexpected(
          EngineError::bad_params(std::string(kName), "nothing to trace (the image is empty at this threshold)"));
    }
    // Size of one cell in the graphic's own units: a width of 200 over 400 columns gives 0.5, so x
    // = 100 lands at 50 before `xf` applies.
    const double sx = g->size.width / double(columns);
    const double sy = g->size.height / double(rows);
    PathData path;
    for (const trace::Outline& outline : outlines) {
      SubPath sub;
      sub.closed = true;
      for (const Point& p : outline) sub.anchors.push_back(Anchor::corner(g->xf.apply({p.x * sx, p.y * sy})));
      path.subpaths.push_back(std::move(sub));
    }
    // A graphic whose size or transform is out of range maps nowhere: passed over like an unreadable one.
    if (!all_finite(path)) continue;
    traced.push_back({id, std::move(path)});
  }
  if (traced.empty()) {
    return std::unexpected(EngineError::bad_params(std::string(kName), "select a frame with a placed graphic"));
  }
  return session.edit([&](Document& edited, Selection&) -> EngineResult<json::Value> {
    for (Traced& t : traced) {
      Item* item = edited.item_mut(t.id);
      item->path = std::move(t.path);
      item->shape = Shape::path;
      // Corner effects set for the old outline would otherwise carry over to the traced one.
      for (Corner& c : item->corners.corners) c = Corner{CornerShape::none, 0};
      // Auto-fit left on could refit the picture to the new outline's box and shift it away from
      // the outline traced around it.
      if (Graphic* g = item->content.graphic()) g->auto_fit = Fitting::none;
    }
    json::Object o;
    o.insert_or_assign("changed", json::Value(static_cast<std::uint64_t>(traced.size())));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
