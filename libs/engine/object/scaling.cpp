// Where a scaling is kept: in the path of path-scaled items (unassigned and graphic content) or in
// the transform of text frames and groups; stroke weights through groups; baking a transform into a
// path; the box of several items; and "transform.clear".
#include <cmath>
#include <optional>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/creation.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

// Maps the two end points like the path's own points, so the gradient stays in place relative to
// the outline; no line stays no line.
std::optional<GradientLine> mapped_line(const std::optional<GradientLine>& line, const Affine& m) {
  if (!line) return std::nullopt;
  const Point a = m.apply({line->x0, line->y0}), b = m.apply({line->x1, line->y1});
  return GradientLine{a.x, a.y, b.x, b.y};
}

bool line_finite(const std::optional<GradientLine>& line) {
  return !line || (std::isfinite(line->x0) && std::isfinite(line->y0) && std::isfinite(line->x1) && std::isfinite(line->y1));
}

}  // namespace

// Multiplies the stroke weight of the item and of everything nested in it by `k`. A weight that
// would overflow is left as it was.
void scale_weights(Item& item, double k) {
  // On a work list: groups built by commands nest as deep as their users made them.
  std::vector<Item*> stack{&item};
  while (!stack.empty()) {
    Item* it = stack.back();
    stack.pop_back();
    const double weight = it->stroke.weight * k;
    if (std::isfinite(weight)) it->stroke.weight = weight;
    if (Content::Group* g = it->content.group()) {
      for (Shared<Item>& m : g->items) {
        // Members are held shared, so each is made mutable before its weight is written.
        if (m) stack.push_back(&make_mut(m));
      }
    }
  }
}

// Applies `t`, given in the coordinates that `xf` maps into; `w` is the factor for stroke weights.
// On false the item is unchanged.
bool scale_item(Item& item, const Affine& t, bool scale_strokes, double w) {
  const std::optional<Affine> inv = invert(item.xf);
  if (!inv || !all_finite(t)) return false;
  const Content::Kind kind = item.content.kind();
  if (kind == Content::Kind::unassigned || kind == Content::Kind::graphic) {
    // Chosen so that `xf * m` equals `t * xf`: the path changes and `xf` stays. With `xf` moving
    // by (100,50) and `t` doubling, the point (10,0) is stored as (120,50) and lands on (220,100),
    // twice its former (110,50).
    const Affine m = *inv * t * item.xf;
    PathData path = item.path.transformed(m);
    const std::optional<GradientLine> line = mapped_line(item.fill.gradient_vector, m);
    const double weight = scale_strokes ? item.stroke.weight * w : item.stroke.weight;
    std::optional<Affine> graphic;
    if (const Graphic* g = item.content.graphic()) graphic = m * g->xf;
    // All results are checked before the first is stored, so the item is never left half scaled.
    if (!all_finite(m) || !all_finite(path) || !line_finite(line) || !std::isfinite(weight) ||
        (graphic && !all_finite(*graphic))) {
      return false;
    }
    item.path = std::move(path);
    item.fill.gradient_vector = line;
    item.stroke.weight = weight;
    if (graphic) item.content.graphic()->xf = *graphic;
    return true;
  }
  const Affine xf = t * item.xf;
  if (!all_finite(xf)) return false;
  item.xf = xf;
  // The new `xf` scales strokes too, so keeping their look takes the opposite factor: with `w` 2,
  // a weight of 4 is stored as 2 and drawn as 4. The limit keeps `1 / w` from blowing up.
  if (!scale_strokes && w > 1e-9) scale_weights(item, 1 / w);
  return true;
}

// Leaves `xf`, the stroke weight and a placed graphic alone, so the caller has to take `t` out of
// the transform itself. On false nothing has changed.
bool bake(Item& item, const Affine& t) {
  PathData path = item.path.transformed(t);
  const std::optional<GradientLine> line = mapped_line(item.fill.gradient_vector, t);
  if (!all_finite(path) || !line_finite(line)) return false;
  item.path = std::move(path);
  item.fill.gradient_vector = line;
  return true;
}

Rect union_bounds(const Document& doc, std::span<const ItemId> ids) {
  // Starts empty rather than as a zero box, which would pull the union to the origin. Ids that
  // aren't found are skipped; if none is found, the result is the zero box.
  std::optional<Rect> out;
  for (const std::optional<ItemLocation>& at : doc.find_each(ids)) {
    const Item* item = at ? doc.item_at(*at) : nullptr;
    if (!item) continue;
    const Rect b = item->bounds();
    out = out ? out->united(b) : b;
  }
  return out.value_or(Rect{});
}

EngineResult<json::Value> transform_clear(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const ItemId id : *targets) {
      const Item* found = doc.item(id);
      if (!found || found->shape == Shape::group || found->content.group()) continue;
      const Point c = found->bounds().center();
      const Point g = found->path.bounds().value_or(Rect{}).center();
      // The new transform is a pure translation that puts the centre of the path's box where the
      // centre of the item's bounds was: centres (150,80) and (20,10) give a move by (130,70).
      // Both must be read before `xf` is replaced.
      const Affine xf = Affine::translate(c.x - g.x, c.y - g.y);
      if (!all_finite(xf)) continue;
      doc.item_mut(id)->xf = xf;
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::object
