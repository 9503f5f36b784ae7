// The Transform panel's commands: "transform.info" measures the first target, and "transform.set"
// makes rotation, shear and scale absolute about a reference point of each target (the values part)
// and gives the targets' box a position and size (the geometry part).
//
// The panel sends what its fields hold whenever one is left, so each part makes its edit only when
// it changes something: typing a value the panel already shows adds no undo step.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/xform.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kPanelSet = "transform.set";
constexpr std::string_view kPanelInfo = "transform.info";
constexpr double kPanelDegree = std::numbers::pi / 180;

// The reference point under `ref` when it is a whole number from 0 up, else `fallback`: ref % 3
// picks left, centre or right, ref ÷ 3 (at most 2) top, middle or bottom. Gives 0 to 8.
unsigned panel_ref(const json::Value& params, unsigned fallback) {
  const json::Value* v = params.find("ref");
  const std::optional<std::uint64_t> ref = v ? v->as_u64() : std::nullopt;
  if (!ref) return fallback;
  return static_cast<unsigned>(*ref % 3 + 3 * std::min<std::uint64_t>(*ref / 3, 2));
}

// Where reference point `ref` (0 to 8) lies in a box, in fractions of its width and height.
Vec2 panel_ref_fractions(unsigned ref) { return {static_cast<double>(ref % 3) / 2, static_cast<double>(ref / 3) / 2}; }

Point panel_ref_point(const Rect& box, unsigned ref) {
  const Vec2 f = panel_ref_fractions(ref);
  return {box.x0 + f.x * (box.x1 - box.x0), box.y0 + f.y * (box.y1 - box.y0)};
}

// The item's box in its own space. A group has no outline of its own: its box is its members'
// (each in the group's space), so a group turns about its own middle, not about its origin.
Rect panel_own_box(const Item& item) {
  if (const Content::Group* g = item.content.group()) {
    std::optional<Rect> out;
    for (const Shared<Item>& m : g->items) {
      if (!m) continue;
      const Rect b = m->bounds();
      out = out ? out->united(b) : b;
    }
    return out.value_or(Rect{});
  }
  return item.path.bounds().value_or(Rect{});
}

Affine panel_linear(const Affine& m) { return {m.a, m.b, m.c, m.d, 0, 0}; }

// The measured transform of the item at `at`, with its groups' transform (whatever `totals` says).
struct PanelMeasure {
  Affine outer;  // the groups' transform, into the spread
  Affine p;      // P: `outer` with totals, else the identity
  Affine m;      // M = P ∘ xf
};

PanelMeasure panel_measure(const Document& doc, const ItemLocation& at, const Item& item, bool totals) {
  const Affine outer = doc.parent_xf(at);
  const Affine p = totals ? outer : Affine::identity();
  return {outer, p, p * item.xf};
}

// The values part on `doc`, target by target, each measured after the changes to those before it
// (a group's change moves its members). Gives whether anything changed.
EngineResult<bool> panel_values_on(Document& doc, std::span<const ItemId> targets, const json::Value& params,
                                   unsigned ref, bool totals, bool strokes) {
  const std::optional<double> rotation = number_param(params, "rotation");
  const std::optional<double> shear = number_param(params, "shear").transform([](double k) {
    return std::clamp(k, -85.0, 85.0);
  });
  const std::optional<double> scale_x = number_param(params, "scaleX");
  const std::optional<double> scale_y = number_param(params, "scaleY");

  // One walk finds them all, each once. The item lists do not change below, so the locations stay
  // good while the items behind them are replaced.
  const EngineResult<std::vector<XformTarget>> located = xform_locate(doc, targets, false);
  if (!located) return std::unexpected(located.error());
  bool changed = false;
  for (const XformTarget& target : *located) {
    const ItemLocation& at = target.at;
    const Item* item = doc.item_at(at);
    if (!item) continue;
    const PanelMeasure pm = panel_measure(doc, at, *item, totals);
    const std::optional<Affine> inv_p = invert(pm.p);
    const std::optional<Affine> inv_outer = invert(pm.outer);
    const std::optional<Affine> inv_l = invert(panel_linear(pm.m));
    if (!inv_p || !inv_outer || !inv_l) continue;
    const Affine& m = pm.m;
    const double sx = std::hypot(m.a, m.b);
    if (!(sx >= 1e-12)) continue;  // no first column to measure a rotation by, nor to rebuild
    const double det = m.determinant();
    const double sy = det / sx;

    Point pivot = panel_ref_point(xform_mapped_box(panel_own_box(*item), pm.outer * item->xf), ref);
    if (!totals) pivot = inv_outer->apply(pivot);

    Affine xf = item->xf;
    if (rotation || shear) {
      // The one matrix whose measured values are sx, sy, the rotation and the shear.
      double cos_r = m.a / sx, sin_r = -m.b / sx;
      if (rotation) std::tie(cos_r, sin_r) = xform_cos_sin(*rotation);
      const double tan_k = shear ? (*shear == 0 ? 0 : std::tan(*shear * kPanelDegree)) : (m.a * m.c + m.b * m.d) / det;
      const Affine l2{sx * cos_r, -sx * sin_r, sy * (tan_k * cos_r + sin_r), sy * (cos_r - tan_k * sin_r), 0, 0};
      const Affine m2 = xform_about(l2 * *inv_l, pivot) * m;
      xf = *inv_p * m2;
      if (!all_finite(xf)) return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));
    }

    const double fx = scale_x ? *scale_x / 100 / sx : 1;
    const double fy = scale_y ? *scale_y / 100 / sy : 1;
    if (fx == 1 && fy == 1) {
      if (xf != item->xf) {
        doc.item_mut_at(at)->xf = xf;
        changed = true;
      }
      continue;
    }
    // Along the axes of the measuring space, about the pivot, seen from the item's parent.
    const Affine t = *inv_p * xform_about(Affine::scale(fx, fy), pivot) * pm.p;
    const double w = std::sqrt(std::abs(fx * fy));
    if (!all_finite(t) || !std::isfinite(w)) return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));
    Item scaled = *item;
    scaled.xf = xf;
    if (!invert(xf)) continue;
    if (!scale_item(scaled, t, strokes, w)) return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));
    *doc.item_mut_at(at) = std::move(scaled);
    changed = true;
  }
  return changed;
}

// The geometry part: the targets' box put at a position and size, measured with the stroke when
// `with_stroke`. Gives the items to store, computed on the current document; none when nothing
// changes.
EngineResult<std::vector<std::pair<ItemLocation, Item>>> panel_geometry_on(const Document& doc,
                                                                            std::span<const ItemId> targets,
                                                                            const json::Value& params,
                                                                            bool with_stroke) {
  const unsigned ref = panel_ref(params, 0);
  const std::optional<double> x = number_param(params, "x");
  const std::optional<double> y = number_param(params, "y");
  const std::optional<double> width = number_param(params, "width");
  const std::optional<double> height = number_param(params, "height");

  const EngineResult<std::vector<XformTarget>> located = xform_locate(doc, targets, false);
  if (!located) return std::unexpected(located.error());
  std::vector<XformTarget> found;
  for (const XformTarget& t : *located) {
    if (invert(t.parent) && invert(t.parent * t.item->xf)) found.push_back(t);
  }
  std::vector<std::pair<ItemLocation, Item>> out;
  if (found.empty()) return out;

  std::optional<Rect> g, b;
  for (const XformTarget& t : found) {
    const Rect gi = xform_mapped_box(t.item->bounds(), t.parent);
    const Rect bi = with_stroke ? xform_mapped_box(t.item->visible_bounds(), t.parent) : gi;
    g = g ? g->united(gi) : gi;
    b = b ? b->united(bi) : bi;
  }
  const double w = std::max(width.value_or(b->x1 - b->x0), 0.01);
  const double h = std::max(height.value_or(b->y1 - b->y0), 0.01);
  const Vec2 f = panel_ref_fractions(ref);
  Point r = panel_ref_point(*b, ref);
  if (x) {
    double page_x = 0;
    if (const Spread* spread = doc.spread(found.front().at.spread)) {
      if (const std::optional<std::size_t> page = spread->page_at_x(b->center().x)) page_x = spread->pages[*page].x;
    }
    r.x = page_x + *x;
  }
  if (y) r.y = *y;
  const Rect n{r.x - f.x * w, r.y - f.y * h, r.x - f.x * w + w, r.y - f.y * h + h};
  // The stroke's margin around the outline stays where it was at the near corner.
  Rect to{n.x0 + (g->x0 - b->x0), n.y0 + (g->y0 - b->y0), n.x1 - (b->x1 - g->x1), n.y1 - (b->y1 - g->y1)};
  to.x1 = std::max(to.x1, to.x0 + 0.01);
  to.y1 = std::max(to.y1, to.y0 + 0.01);
  const double sx = (to.x1 - to.x0) / std::max(g->x1 - g->x0, 1e-9);
  const double sy = (to.y1 - to.y0) / std::max(g->y1 - g->y0, 1e-9);
  const Affine t{sx, 0, 0, sy, to.x0 - sx * g->x0, to.y0 - sy * g->y0};
  if (t == Affine::identity()) return out;
  if (!all_finite(t)) return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));

  for (const XformTarget& target : xform_outermost(std::move(found))) {
    Item changed = *target.item;
    if (changed.content.group()) {
      const std::optional<Affine> m = xform_in_container(target.parent, t);
      if (!m) continue;
      changed.xf = *m * changed.xf;
      if (!all_finite(changed.xf)) return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));
    } else {
      // The outline is reshaped in its own space; stroke weights and a placed picture stay.
      const std::optional<Affine> local = xform_in_item(target, t);
      if (!local) continue;
      if (!all_finite(*local) || !xform_map_outline(changed, *local)) {
        return std::unexpected(bad(kPanelSet, std::string(kXformOutOfRange)));
      }
    }
    out.emplace_back(target.at, std::move(changed));
  }
  return out;
}

// Where the item transform.info measured last was found. The panel asks for the same item every
// frame, and finding it walks every item before it in the document; this remembers where it was.
// Only a hint, so it needs no lock and no owner: it belongs to the thread that runs commands, and a
// location is used only while it still leads to an item of that id in the document at hand (ids are
// unique within a document), otherwise the document is searched.
struct PanelInfoHint {
  ItemId id;
  std::optional<ItemLocation> at;
};
thread_local PanelInfoHint panel_info_hint;

std::optional<ItemLocation> panel_find(const Document& doc, ItemId id) {
  if (panel_info_hint.at && panel_info_hint.id == id) {
    const Item* item = doc.item_at(*panel_info_hint.at);
    if (item && item->id == id) return panel_info_hint.at;
  }
  std::optional<ItemLocation> at = doc.find(id);
  panel_info_hint = {id, at};
  return at;
}

bool panel_has_number(const json::Value& params, std::initializer_list<std::string_view> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return number_param(params, k).has_value(); });
}

}  // namespace

std::optional<Measured> measured_xf(const Document& doc, ItemId id, bool totals) {
  const std::optional<ItemLocation> at = doc.find(id);
  const Item* item = at ? doc.item_at(*at) : nullptr;
  if (!item) return std::nullopt;
  const PanelMeasure pm = panel_measure(doc, *at, *item, totals);
  return Measured{pm.p, pm.m};
}

MeasuredValues measured_values(const Affine& m) {
  const double sx = std::hypot(m.a, m.b);
  if (!(sx >= 1e-12)) return {};
  const double det = m.determinant();
  double rotation = std::atan2(-m.b, m.a) / kPanelDegree;
  if (rotation <= -179.999999999) rotation = 180;
  return {sx * 100, det / sx * 100, rotation, std::atan((m.a * m.c + m.b * m.d) / det) / kPanelDegree};
}

json::Value values_json(const Affine& m) {
  const MeasuredValues v = measured_values(m);
  // Four decimals, halves away from zero; a value too large to have decimals is kept as it is, and
  // one that is not finite becomes null (json::Value's own rule). Adding 0 turns −0 into 0.
  const auto rounded = [](double x) {
    if (std::abs(x) < 1e11) x = std::round(x * 10'000) / 10'000;
    return json::Value(x + 0.0);
  };
  json::Object o;
  o.insert_or_assign("rotation", rounded(v.rotation));
  o.insert_or_assign("scaleX", rounded(v.scale_x));
  o.insert_or_assign("scaleY", rounded(v.scale_y));
  o.insert_or_assign("shear", rounded(v.shear));
  return json::Value(std::move(o));
}

EngineResult<json::Value> transform_values(Session& session, const json::Value& params,
                                           std::span<const ItemId> targets, unsigned ref) {
  for (const std::string_view key : {"scaleX", "scaleY"}) {
    if (const std::optional<double> s = number_param(params, key); s && !(std::abs(*s) >= 0.01)) {
      return std::unexpected(bad(kPanelSet, "scale too small"));
    }
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  ref = ref % 3 + 3 * std::min(ref / 3, 2u);
  Document work = *d->document;
  const EngineResult<bool> changed = panel_values_on(work, targets, params, ref,
                                                     session.prefs.transformations_are_totals, session.prefs.scale_strokes);
  if (!changed) return std::unexpected(changed.error());
  if (!*changed) return json::Value();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc = std::move(work);
    return json::Value();
  });
}

EngineResult<json::Value> transform_set(Session& session, const json::Value& params) {
  const bool values = panel_has_number(params, {"rotation", "shear", "scaleX", "scaleY"});
  const bool geometry = !values || panel_has_number(params, {"x", "y", "width", "height"});
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (values) {
    if (EngineResult<json::Value> r = transform_values(session, params, *targets, panel_ref(params, 4)); !r) return r;
  }
  if (geometry) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    EngineResult<std::vector<std::pair<ItemLocation, Item>>> items =
        panel_geometry_on(*d->document, *targets, params, session.prefs.dimensions_include_stroke);
    if (!items) return std::unexpected(items.error());
    if (!items->empty()) {
      EngineResult<json::Value> r = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
        for (auto& [at, item] : *items) *doc.item_mut_at(at) = std::move(item);
        return json::Value();
      });
      if (!r) return r;
    }
  }
  return json::Value();
}

EngineResult<json::Value> transform_info(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad(kPanelInfo, "nothing selected"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const bool totals = session.prefs.transformations_are_totals;
  const std::optional<ItemLocation> at = panel_find(doc, targets->front());
  const Item* item = at ? doc.item_at(*at) : nullptr;
  if (!item) return std::unexpected(bad(kPanelInfo, "no such object"));
  const PanelMeasure pm = panel_measure(doc, *at, *item, totals);
  json::Value out = values_json(pm.m);
  if (const Graphic* g = item->content.graphic()) {
    out.if_object()->insert_or_assign("content", values_json(totals ? pm.m * g->xf : g->xf));
  }
  return out;
}

}  // namespace qv::cmd::object
