// The transform commands the selection tool's drags, the Object › Transform menu and scripts send:
// moving (with copies, onto another spread), resizing, and rotating, shearing, flipping and scaling
// about the centre of the targets.
//
// Targets are found in one walk of the document and each is made writable once through its
// location, so moving hundreds of selected items costs one walk, not one per item.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/xform.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

bool xform_line_finite(const std::optional<GradientLine>& line) {
  return !line || (std::isfinite(line->x0) && std::isfinite(line->y0) && std::isfinite(line->x1) && std::isfinite(line->y1));
}

// {kind: "doc"|"parent", index} or [kind, index]; anything else counts as absent.
std::optional<SpreadRef> xform_to_spread(const json::Value& params) {
  const json::Value* v = params.find("toSpread");
  if (!v) return std::nullopt;
  const json::Value* kind = nullptr;
  const json::Value* index = nullptr;
  if (const json::Object* o = v->if_object()) {
    kind = o->find("kind");
    index = o->find("index");
  } else if (const json::Array* a = v->if_array(); a && a->size() >= 2) {
    kind = &(*a)[0];
    index = &(*a)[1];
  }
  std::optional<std::uint64_t> i;
  if (index) i = index->as_u64();
  const json::String* k = kind ? kind->if_string() : nullptr;
  if (!i || !k || (*k != "doc" && *k != "parent")) return std::nullopt;
  if (*i > SIZE_MAX) return std::nullopt;
  return *k == "doc" ? SpreadRef::doc(static_cast<std::size_t>(*i)) : SpreadRef::parent(static_cast<std::size_t>(*i));
}

}  // namespace

bool xform_flag(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->as_bool() == true;
}

Rect xform_mapped_box(const Rect& r, const Affine& m) {
  if (m == Affine::identity()) return r;
  Rect out = Rect::from_point(m.apply({r.x0, r.y0}));
  out = out.united(m.apply({r.x1, r.y0}));
  out = out.united(m.apply({r.x0, r.y1}));
  return out.united(m.apply({r.x1, r.y1}));
}

std::optional<Affine> xform_in_container(const Affine& parent, const Affine& c) {
  if (parent == Affine::identity()) return c;
  const std::optional<Affine> inv = invert(parent);
  if (!inv) return std::nullopt;
  return *inv * c * parent;
}

Affine xform_about(const Affine& l, Point centre) {
  return {l.a, l.b, l.c, l.d, centre.x - (l.a * centre.x + l.c * centre.y),
          centre.y - (l.b * centre.x + l.d * centre.y)};
}

EngineResult<std::vector<XformTarget>> xform_locate(const Document& doc, std::span<const ItemId> ids, bool missing_fails) {
  std::vector<ItemId> distinct;
  distinct.reserve(ids.size());
  std::unordered_set<ItemId> seen;
  for (const ItemId id : ids) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(distinct);
  std::vector<XformTarget> out;
  out.reserve(distinct.size());
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    const Item* item = found[k] ? doc.item_at(*found[k]) : nullptr;
    if (!item) {
      if (missing_fails) return std::unexpected(EngineError::from(DocError::NoSuchItem{distinct[k]}));
      continue;
    }
    out.push_back({distinct[k], *found[k], doc.parent_xf(*found[k]), item});
  }
  return out;
}

// Each item is visited at most once, from its nearest acting group, so deep
// or long lists of nested targets cost no more than the items under them.
std::vector<XformTarget> xform_outermost(std::vector<XformTarget> acting) {
  std::unordered_set<ItemId> ids;
  bool any_group = false;
  for (const XformTarget& t : acting) {
    ids.insert(t.id);
    any_group = any_group || t.item->content.group() != nullptr;
  }
  if (!any_group) return acting;
  std::unordered_set<ItemId> covered;
  std::vector<const Item*> stack;
  for (const XformTarget& t : acting) {
    const Content::Group* g = t.item->content.group();
    if (!g) continue;
    for (const Shared<Item>& m : g->items) {
      if (m) stack.push_back(m.get());
    }
    while (!stack.empty()) {
      const Item* it = stack.back();
      stack.pop_back();
      if (ids.contains(it->id)) {
        // Its own turn walks what lies under it.
        covered.insert(it->id);
        continue;
      }
      if (const Content::Group* members = it->content.group()) {
        for (const Shared<Item>& m : members->items) {
          if (m) stack.push_back(m.get());
        }
      }
    }
  }
  std::erase_if(acting, [&](const XformTarget& t) { return covered.contains(t.id); });
  return acting;
}

std::pair<double, double> xform_cos_sin(double degrees) {
  const double r = std::fmod(degrees, 360.0);
  if (r == 0) return {1, 0};
  if (r == 90 || r == -270) return {0, 1};
  if (r == 180 || r == -180) return {-1, 0};
  if (r == 270 || r == -90) return {0, -1};
  const double rad = degrees * std::numbers::pi / 180;
  return {std::cos(rad), std::sin(rad)};
}

json::Value xform_id_array(std::span<const ItemId> ids) {
  json::Array a;
  a.reserve(ids.size());
  for (const ItemId id : ids) a.emplace_back(id.value);
  return json::Value(std::move(a));
}

std::optional<Affine> xform_in_item(const XformTarget& target, const Affine& t) {
  const Affine placed = target.parent * target.item->xf;
  const std::optional<Affine> inv = invert(placed);
  if (!inv) return std::nullopt;
  return *inv * t * placed;
}

bool xform_map_outline(Item& item, const Affine& local) {
  PathData path = item.path.transformed(local);
  std::optional<GradientLine> line = item.fill.gradient_vector;
  if (line) {
    const Point a = local.apply({line->x0, line->y0}), b = local.apply({line->x1, line->y1});
    line = GradientLine{a.x, a.y, b.x, b.y};
  }
  if (!all_finite(path) || !xform_line_finite(line)) return false;
  item.path = std::move(path);
  item.fill.gradient_vector = line;
  return true;
}

namespace {

// The union of the targets' boxes in spread coordinates.
std::optional<Rect> xform_union_in_spread(std::span<const XformTarget> targets) {
  std::optional<Rect> out;
  for (const XformTarget& t : targets) {
    const Rect b = xform_mapped_box(t.item->bounds(), t.parent);
    out = out ? out->united(b) : b;
  }
  return out;
}

// Sets xf = P⁻¹ ∘ C ∘ P ∘ xf on every target (skipping those without an inverse). Nothing is stored
// until every result is known to be finite.
EngineResult<void> xform_compose_all(Document& doc, std::span<const XformTarget> targets, const Affine& c,
                               std::string_view command) {
  std::vector<std::pair<const XformTarget*, Affine>> results;
  results.reserve(targets.size());
  for (const XformTarget& t : targets) {
    const std::optional<Affine> m = xform_in_container(t.parent, c);
    if (!m) continue;
    const Affine xf = *m * t.item->xf;
    if (!all_finite(xf)) return std::unexpected(bad(command, std::string(kXformOutOfRange)));
    results.emplace_back(&t, xf);
  }
  for (const auto& [t, xf] : results) doc.item_mut_at(t->at)->xf = xf;
  return {};
}

// The frame reshaped by `local` in its own space: path and gradient vector mapped, a placed graphic
// fitted again by its own fitting. False when a result is not finite (nothing changed).
bool xform_reshape(Item& item, const Affine& local) {
  if (!xform_map_outline(item, local)) return false;
  if (Graphic* g = item.content.graphic()) {
    if (const std::optional<Rect> b = item.path.bounds()) {
      if (const std::optional<Affine> fitted = g->fitted(*b, g->auto_fit); fitted && all_finite(*fitted)) {
        g->xf = *fitted;
      }
    }
  }
  return true;
}

}  // namespace

EngineResult<json::Value> apply_about_center(Session& session, const json::Value& params, const Affine& l,
                                             std::string_view command) {
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const EngineResult<std::vector<XformTarget>> found = xform_locate(doc, *ids, false);
    if (!found) return std::unexpected(found.error());
    const std::optional<Rect> box = xform_union_in_spread(*found);
    if (!box) return json::Value();
    const std::vector<XformTarget> acting = xform_outermost(*found);
    if (EngineResult<void> done = xform_compose_all(doc, acting, xform_about(l, box->center()), command); !done) {
      return std::unexpected(done.error());
    }
    return json::Value();
  });
}

EngineResult<json::Value> transform_rotate(Session& session, const json::Value& params) {
  // y grows down the page, so this matrix turns counter-clockwise as seen there.
  const auto [c, s] = xform_cos_sin(number_param(params, "angle").value_or(0));
  return apply_about_center(session, params, Affine{c, -s, s, c, 0, 0}, "transform.rotate");
}

EngineResult<json::Value> transform_shear(Session& session, const json::Value& params) {
  const double angle = std::clamp(number_param(params, "angle").value_or(0), -85.0, 85.0);
  const double t = angle == 0 ? 0 : std::tan(angle * std::numbers::pi / 180);
  return apply_about_center(session, params, Affine{1, 0, t, 1, 0, 0}, "transform.shear");
}

EngineResult<json::Value> transform_flip(Session& session, const json::Value& params) {
  const bool vertical = str_param(params, "axis") == "vertical";
  return apply_about_center(session, params, vertical ? Affine{1, 0, 0, -1, 0, 0} : Affine{-1, 0, 0, 1, 0, 0},
                            "transform.flip");
}

EngineResult<json::Value> transform_scale(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "transform.scale";
  const double sx = number_param(params, "sx").value_or(1);
  const double sy = number_param(params, "sy").value_or(sx);
  if (std::abs(sx) < 0.0001 || std::abs(sy) < 0.0001) return std::unexpected(bad(kName, "scale too small"));
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  const bool strokes = session.prefs.scale_strokes;
  const double w = std::sqrt(std::abs(sx * sy));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const EngineResult<std::vector<XformTarget>> found = xform_locate(doc, *ids, false);
    if (!found) return std::unexpected(found.error());
    const std::optional<Rect> box = xform_union_in_spread(*found);
    if (!box) return json::Value();
    const Affine t = xform_about(Affine::scale(sx, sy), box->center());
    if (!all_finite(t) || !std::isfinite(w)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
    std::vector<std::pair<const XformTarget*, Item>> results;
    const std::vector<XformTarget> acting = xform_outermost(*found);
    for (const XformTarget& target : acting) {
      const std::optional<Affine> local = xform_in_container(target.parent, t);
      if (!local || !invert(target.item->xf)) continue;
      Item scaled = *target.item;
      if (!scale_item(scaled, *local, strokes, w)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
      results.emplace_back(&target, std::move(scaled));
    }
    for (auto& [target, scaled] : results) *doc.item_mut_at(target->at) = std::move(scaled);
    return json::Value();
  });
}

EngineResult<json::Value> transform_move(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "transform.move";
  const double dx = number_param(params, "dx").value_or(0);
  const double dy = number_param(params, "dy").value_or(0);
  const bool copy = xform_flag(params, "copy");
  const std::optional<SpreadRef> destination = xform_to_spread(params);
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    std::vector<ItemId> list = *ids;
    if (copy) {
      // Copies come from the document as it was, so a target copied twice is copied from its
      // original both times. Consecutive targets bound for one spread are copied by one call, which
      // keeps frames of one story threaded among their copies.
      const Document snapshot = doc;
      const std::vector<std::optional<ItemLocation>> where = snapshot.find_each(list);
      std::vector<ItemId> copies;
      std::size_t k = 0;
      while (k < list.size()) {
        const SpreadRef to = destination.value_or(where[k] ? where[k]->spread : SpreadRef::doc(0));
        std::size_t end = k + 1;
        while (end < list.size() && destination.value_or(where[end] ? where[end]->spread : SpreadRef::doc(0)) == to) {
          ++end;
        }
        EngineResult<std::vector<ItemId>> made =
            duplicate_from(doc, snapshot, std::span(list).subspan(k, end - k), to, Vec2{0, 0});
        if (!made) return std::unexpected(made.error());
        copies.insert(copies.end(), made->begin(), made->end());
        k = end;
      }
      list = std::move(copies);
      selection = Selection{};
      selection.items = list;
    }

    const EngineResult<std::vector<XformTarget>> found = xform_locate(doc, list, true);
    if (!found) return std::unexpected(found.error());
    std::vector<XformTarget> acting;
    acting.reserve(found->size());
    for (const XformTarget& t : *found) {
      if (!t.item->locked) acting.push_back(t);
    }
    if (dx != 0 || dy != 0) {
      if (EngineResult<void> done = xform_compose_all(doc, xform_outermost(std::move(acting)), Affine::translate(dx, dy), kName);
          !done) {
        return std::unexpected(done.error());
      }
    }

    // Onto another spread: top-level items only, locked ones too, keeping their coordinates and
    // their story threads; each lands on top, in the order of the list.
    if (!copy && destination) {
      std::vector<ItemId> leaving;
      for (const XformTarget& t : *found) {
        if (t.at.path.size() == 1 && !(t.at.spread == *destination)) leaving.push_back(t.id);
      }
      for (const ItemId id : leaving) {
        std::expected<Item, EngineError> item = remove_item_keep_story(doc, id);
        if (!item) return std::unexpected(item.error());
        if (auto inserted = doc.insert_item(*destination, std::move(*item)); !inserted) {
          return std::unexpected(EngineError::from(inserted.error()));
        }
      }
    }

    json::Object o;
    o.insert_or_assign("ids", xform_id_array(list));
    o.insert_or_assign("moved", json::Value(static_cast<std::uint64_t>(list.size())));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> transform_resize(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "transform.resize";
  const std::optional<Rect> from = rect_param(params, "from");
  if (!from) return std::unexpected(bad(kName, "missing from"));
  const std::optional<Rect> to = rect_param(params, "to");
  if (!to) return std::unexpected(bad(kName, "missing to"));
  const bool content = xform_flag(params, "content");
  const bool distribute = xform_flag(params, "distribute");
  const double fw = from->x1 - from->x0, fh = from->y1 - from->y0;
  const double tw = to->x1 - to->x0, th = to->y1 - to->y0;
  // An axis the source has no extent along (the height of a horizontal line) cannot be scaled, but
  // it need not be: when the target has none along it either, that axis keeps its scale of 1 and only
  // moves, so a line is lengthened by its end handles. Asked to grow from nothing, it still fails.
  const auto flat = [](double v) { return !(std::abs(v) >= 1e-9); };
  if ((flat(fw) && !flat(tw)) || (flat(fh) && !flat(th)) || (flat(fw) && flat(fh))) {
    return std::unexpected(bad(kName, "degenerate source rect"));
  }
  const auto factor = [](double s) { return std::abs(s) < 0.001 ? std::copysign(0.001, s) : s; };
  const double sx = flat(fw) ? 1.0 : factor(tw / fw), sy = flat(fh) ? 1.0 : factor(th / fh);
  // from lands on to: p ↦ to.0 + s·(p − from.0).
  const Affine t{sx, 0, 0, sy, to->x0 - sx * from->x0, to->y0 - sy * from->y0};
  const double w = std::sqrt(std::abs(sx * sy));
  if (!all_finite(t) || !std::isfinite(w)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  const bool strokes = session.prefs.scale_strokes;
  const std::size_t count = ids->size();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const EngineResult<std::vector<XformTarget>> found = xform_locate(doc, *ids, true);
    if (!found) return std::unexpected(found.error());
    std::vector<XformTarget> acting;
    for (const XformTarget& target : *found) {
      if (!target.item->locked) acting.push_back(target);
    }
    std::vector<std::pair<const XformTarget*, Item>> results;
    acting = xform_outermost(std::move(acting));
    for (const XformTarget& target : acting) {
      const Item& item = *target.item;
      Item changed = item;
      if (distribute) {
        // Live Distribute: only the centre follows the mapping.
        const Point centre = xform_mapped_box(item.bounds(), target.parent).center();
        const Point moved = t.apply(centre);
        const std::optional<Affine> m =
            xform_in_container(target.parent, Affine::translate(moved.x - centre.x, moved.y - centre.y));
        if (!m) continue;
        changed.xf = *m * item.xf;
        if (!all_finite(changed.xf)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
      } else if (content) {
        const std::optional<Affine> local = xform_in_container(target.parent, t);
        if (!local || !invert(item.xf)) continue;
        if (!scale_item(changed, *local, strokes, w)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
      } else if (item.content.group()) {
        const std::optional<Affine> m = xform_in_container(target.parent, t);
        if (!m) continue;
        changed.xf = *m * item.xf;
        if (!all_finite(changed.xf)) return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
      } else {
        // The frame's outline is reshaped in its own space; `xf` stays.
        const std::optional<Affine> local = xform_in_item(target, t);
        if (!local) continue;
        if (!all_finite(*local) || !xform_reshape(changed, *local)) {
          return std::unexpected(bad(kName, std::string(kXformOutOfRange)));
        }
      }
      results.emplace_back(&target, std::move(changed));
    }
    for (auto& [target, changed] : results) *doc.item_mut_at(target->at) = std::move(changed);
    json::Object o;
    o.insert_or_assign("resized", json::Value(static_cast<std::uint64_t>(count)));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
