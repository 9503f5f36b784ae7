// Building paths point by point: "path.create", "path.appendAnchor", "path.setAnchor",
// "path.reverse", "path.close" and "path.moveAnchors", the document side of the Pen and Pencil tools
// and of dragging anchors. Points arrive in spread coordinates and are stored in the item's own.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::anchors {

// Inverts the product of the enclosing groups' transforms and the item's own `xf`, so that it
// takes a spread point to the coordinates the path is stored in. It is empty both for an item that
// lies on no spread and for a transform without an inverse, so callers look the item up first to
// tell an unknown id apart.
std::optional<Affine> to_inner(const Document& doc, ItemId id) {
  const std::optional<paths::SpreadPlace> place = paths::spread_xf(doc, id);
  if (!place) return std::nullopt;
  return object::invert(place->xf);
}

}  // namespace qv::cmd::anchors

namespace qv::cmd::object {
namespace {

// A point from an array whose first two elements are numbers.
std::optional<Point> anchor_point(const json::Value* v) {
  // Elements after the second are ignored, and the numbers are not checked for being finite here;
  // bare_point is the stricter reader.
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a || a->size() < 2) return std::nullopt;
  const std::optional<double> x = (*a)[0].as_f64(), y = (*a)[1].as_f64();
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// The point form of path.setAnchor: exactly [x, y], both finite.
std::optional<Point> bare_point(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a || a->size() != 2) return std::nullopt;
  const std::optional<Point> p = anchor_point(v);
  if (!p || !is_finite(*p)) return std::nullopt;
  return p;
}

// The item and its inner mapping, for the commands that map spread points into it.
struct Inner {
  // Points into the document being edited, so it is meant for use inside the edit step that
  // obtained it.
  Item* item = nullptr;
  Affine to_inner;
};
// The unknown id is ruled out first, because an empty to_inner alone would be reported as a
// missing inverse. The mutable item is asked for last, when nothing can refuse any more.
std::expected<Inner, EngineError> inner_of(Document& doc, ItemId id, std::string_view name) {
  if (!doc.item(id)) return std::unexpected(path_edit::no_item(id));
  const std::optional<Affine> m = anchors::to_inner(doc, id);
  if (!m) return std::unexpected(path_edit::no_inverse(name));
  return Inner{doc.item_mut(id), *m};
}

// The subpath `index` names, or by default the last one; none when out of range or absent.
SubPath* pick_subpath(PathData& path, std::optional<std::uint64_t> index) {
  // An index equal to the number of subpaths is already out of range: with two subpaths, 0 and 1
  // are valid and 2 gives null.
  if (index) return *index < path.subpaths.size() ? &path.subpaths[*index] : nullptr;
  return path.subpaths.empty() ? nullptr : &path.subpaths.back();
}

// A graphicLine is an open subpath of two anchors, as path_create makes it. Appending an anchor or
// closing the subpath ends that, so the shape has to follow; other shapes are left as they are.
void open_line_becomes_path(Item& item) {
  if (item.shape == Shape::graphicLine) item.shape = Shape::path;
}

// Smooth when the two direction lines lie on one line through the point, on opposite sides of it
// (handles at the point count as lying on any line).
AnchorKind set_anchor_kind(Point p, Point in, Point out) {
  const Vec2 i{in.x - p.x, in.y - p.y}, o{out.x - p.x, out.y - p.y};
  // The cross product is near zero when the handles are parallel, and the dot product is negative
  // when they point away from each other. With the point at (0,0), in (-30,0) and out (60,0) give
  // cross 0 and dot -1800, so Smooth; out (60,1) gives cross -30, far over the tolerance of about
  // 0.0018, so Corner.
  const double cross = i.x * o.y - i.y * o.x;
  const double dot = i.x * o.x + i.y * o.y;
  const double li = std::hypot(i.x, i.y), lo = std::hypot(o.x, o.y);
  // The tolerance grows with both handle lengths, which makes it a limit on the angle. Lengths
  // under 1 count as 1, so that very short handles don't shrink it to almost nothing.
  return std::abs(cross) <= std::max(li, 1.0) * std::max(lo, 1.0) * 1e-6 && dot <= 0 ? AnchorKind::Smooth
                                                                                    : AnchorKind::Corner;
}

}  // namespace

// Only `p` is required: a handle that is missing or doesn't read is placed on the point itself.
// The kind depends on a handle being present and not on the two lying in line, unlike
// set_anchor_kind.
std::optional<Anchor> anchor_from(const json::Value& value) {
  if (!value.if_object()) return std::nullopt;
  const std::optional<Point> p = anchor_point(value.find("p"));
  if (!p) return std::nullopt;
  const Point in = anchor_point(value.find("in")).value_or(*p);
  const Point out = anchor_point(value.find("out")).value_or(*p);
  const bool smooth = handle_present(*p, in) || handle_present(*p, out);
  return Anchor{*p, in, out, smooth ? AnchorKind::Smooth : AnchorKind::Corner};
}

// Stores the points as they are given, without mapping them, in a new item put on the spread that
// the parameters name.
EngineResult<json::Value> path_create(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.create";
  SubPath sub;
  if (const json::Value* v = params.find("anchors"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      // Entries that don't read as anchors are skipped, so the count below is of the readable
      // ones: three entries of which one has no `p` still make a path of two.
      if (std::optional<Anchor> a = anchor_from(e)) sub.anchors.push_back(*a);
    }
  }
  if (sub.anchors.size() < 2) return std::unexpected(bad(kName, "a path needs at least two anchors"));
  const json::Value* closed_v = params.find("closed");
  sub.closed = (closed_v ? closed_v->as_bool() : std::nullopt).value_or(false);
  const EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(spread.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Without an active layer the item goes to the document's first layer, and to layer id 0 when
  // there are no layers.
  const LayerId layer = d->active_layer.value_or(d->document->layers.empty() ? LayerId{0} : d->document->layers.front().id);
  // This has to be decided before the edit step, which moves `sub` away. Two open anchors make a
  // line; the same two with `closed` true make a path.
  const Shape shape = sub.anchors.size() == 2 && !sub.closed ? Shape::graphicLine : Shape::path;
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    PathData path;
    // Moving `sub` out means this step can do its work only once.
    path.subpaths.push_back(std::move(sub));
    Item item(ItemId{ids::take(doc.next_id)}, layer, shape, std::move(path));
    item.stroke = Stroke();
    const auto inserted = doc.insert_item(*spread, std::move(item));
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    selection = Selection{};
    // `item` has been moved from by now, so the id is taken from what insert_item returned.
    selection.items = {*inserted};
    json::Object o;
    o.insert_or_assign("id", json::Value(inserted->value));
    return json::Value(std::move(o));
  });
}

// Adds the anchor after the last one of an open subpath, so a path grows only at its end; to go on
// from its start, it has to be turned with path.reverse first.
EngineResult<json::Value> path_append(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.appendAnchor";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  const json::Value* anchor_v = params.find("anchor");
  const std::optional<Anchor> anchor = anchor_v ? anchor_from(*anchor_v) : std::nullopt;
  if (!anchor) return std::unexpected(bad(kName, "missing anchor"));
  const std::optional<std::uint64_t> subpath = id_param(params, "subpath");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto inner = inner_of(doc, ItemId{*id}, kName);
    if (!inner) return std::unexpected(inner.error());
    const Affine& m = inner->to_inner;
    // The handles are absolute points and not offsets, so they go through the same full mapping as
    // `p`. An affine map keeps a straight line straight, so the kind can be carried over
    // unchanged.
    const Anchor mapped{m.apply(anchor->p), m.apply(anchor->in), m.apply(anchor->out), anchor->kind};
    // Checked after mapping, because finite input can still overflow when it is multiplied by a
    // large inverse.
    if (!path_edit::finite(mapped)) return std::unexpected(path_edit::out_of_range(kName));
    Item& item = *inner->item;
    SubPath* sub = pick_subpath(item.path, subpath);
    if (!sub) return std::unexpected(bad(kName, subpath ? "no such subpath" : "empty path"));
    // In a closed subpath the last anchor is joined to the first, so an anchor added at the end
    // would fall inside the outline instead of extending it.
    if (sub->closed) return std::unexpected(bad(kName, "the subpath is closed"));
    sub->anchors.push_back(mapped);
    open_line_becomes_path(item);
    return json::Value();
  });
}

// Only sets the closed flag and adds no anchor, so no point is mapped and an item whose transform
// has no inverse can be closed too.
EngineResult<json::Value> path_close(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.close";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  const std::optional<std::uint64_t> subpath = id_param(params, "subpath");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Item* item = doc.item(ItemId{*id}) ? doc.item_mut(ItemId{*id}) : nullptr;
    if (!item) return std::unexpected(path_edit::no_item(ItemId{*id}));
    if (subpath) {
      if (*subpath >= item->path.subpaths.size()) return std::unexpected(bad(kName, "no such subpath"));
      item->path.subpaths[*subpath].closed = true;
    } else {
      // Without `subpath` all subpaths are closed, whereas appending and setting an anchor fall
      // back to the last one.
      for (SubPath& sub : item->path.subpaths) sub.closed = true;
    }
    open_line_becomes_path(*item);
    return json::Value();
  });
}

EngineResult<json::Value> path_reverse(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.reverse";
  EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const std::optional<std::uint64_t> subpath = id_param(params, "subpath");
  // A subpath index has meaning for one path only, so it is checked against the first target and
  // the other targets are dropped. This happens before the edit step, so a wrong index starts no
  // change.
  if (subpath && !targets->empty()) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    const Item* first = d->document->item(targets->front());
    if (!first || *subpath >= first->path.subpaths.size()) return std::unexpected(bad(kName, "no such subpath"));
    targets->resize(1);
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::uint64_t reversed = 0;
    for (const ItemId id : *targets) {
      const Item* found = doc.item(id);
      // Missing, locked and group targets are passed over without an error; the caller can tell
      // from the returned count.
      if (!found || found->locked || found->is_group()) continue;
      Item& item = *doc.item_mut(id);
      for (std::size_t k = 0; k < item.path.subpaths.size(); ++k) {
        if (subpath && k != *subpath) continue;
        std::vector<Anchor>& anchors = item.path.subpaths[k].anchors;
        std::reverse(anchors.begin(), anchors.end());
        // Reversing the order alone would bend the curves differently. A segment from A to B is
        // shaped by A's out and B's in; once it runs from B to A, those same two handles must be
        // B's out and A's in.
        for (Anchor& a : anchors) std::swap(a.in, a.out);
      }
      // Counts items and not subpaths: one item with three turned subpaths adds 1.
      ++reversed;
    }
    json::Object o;
    o.insert_or_assign("reversed", json::Value(reversed));
    return json::Value(std::move(o));
  });
}

// Changes one anchor from spread points. The new values are built in a copy and written back only
// after the finite check.
EngineResult<json::Value> path_set_anchor(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.setAnchor";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  // A value that is not exactly two finite numbers counts as not given, so a malformed `in` next
  // to a good `p` is ignored rather than refused.
  const std::optional<Point> p = bare_point(params, "p"), in = bare_point(params, "in"), out = bare_point(params, "out");
  if (!p && !in && !out) return std::unexpected(bad(kName, "give p, in or out"));
  const std::optional<std::uint64_t> subpath = id_param(params, "subpath");
  const json::Value* anchor_v = params.find("anchor");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const Item* found = doc.item(ItemId{*id});
    if (!found) return std::unexpected(path_edit::no_item(ItemId{*id}));
    if (found->locked) return std::unexpected(bad(kName, "the path is locked"));
    Item& item = *doc.item_mut(ItemId{*id});
    SubPath* sub = pick_subpath(item.path, subpath);
    if (!sub) return std::unexpected(bad(kName, "no such subpath"));
    std::optional<std::uint64_t> index = anchor_v ? anchor_v->as_u64() : std::nullopt;
    const std::optional<std::string_view> word = anchor_v ? anchor_v->as_string() : std::nullopt;
    const std::uint64_t count = sub->anchors.size();
    if (!index && word == "first") index = 0;
    // On an empty subpath `count - 1` would wrap round to a huge unsigned number; using `count`
    // lets the range check below refuse it.
    if (!index && word == "last") index = count == 0 ? count : count - 1;
    if (!index) return std::unexpected(bad(kName, "anchor: an index, \"first\" or \"last\""));
    if (*index >= count) return std::unexpected(bad(kName, "no such anchor"));
    const std::optional<Affine> m = anchors::to_inner(doc, ItemId{*id});
    if (!m) return std::unexpected(path_edit::no_inverse(kName));
    Anchor a = sub->anchors[*index];
    // The point goes first and takes both handles along; a handle that is given is then set over
    // the carried one. With an identity mapping, moving (10,10) to (15,10) carries out from
    // (20,10) to (25,10), unless `out` is given as well.
    if (p) {
      const Point to = m->apply(*p);
      const Vec2 delta{to.x - a.p.x, to.y - a.p.y};
      a.p = to;
      a.in = {a.in.x + delta.x, a.in.y + delta.y};
      a.out = {a.out.x + delta.x, a.out.y + delta.y};
    }
    if (in) a.in = m->apply(*in);
    if (out) a.out = m->apply(*out);
    // The kind is judged again only when both handles are given, and against the point as already
    // moved. With a single handle or just `p` the stored kind stays.
    if (in && out) a.kind = set_anchor_kind(a.p, a.in, a.out);
    if (!path_edit::finite(a)) return std::unexpected(path_edit::out_of_range(kName));
    sub->anchors[*index] = a;
    return json::Value();
  });
}

// Shifts the listed anchors, or one handle of each, by a single spread offset. A pair listed twice
// is shifted twice.
EngineResult<json::Value> path_move_anchors(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "path.moveAnchors";
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kName, "missing id"));
  // Any entry that is not a pair of whole numbers from 0 up empties the whole list.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  if (const json::Value* v = params.find("anchors"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      const json::Array* pair = e.if_array();
      const std::optional<std::uint64_t> s = pair && pair->size() == 2 ? (*pair)[0].as_u64() : std::nullopt;
      const std::optional<std::uint64_t> k = pair && pair->size() == 2 ? (*pair)[1].as_u64() : std::nullopt;
      if (!s || !k) {
        pairs.clear();
        break;
      }
      pairs.emplace_back(*s, *k);
    }
  }
  const auto number = [&](std::string_view key) {
    const json::Value* v = params.find(key);
    // An offset that is missing or no number is 0, so a drag along one axis needs to send only
    // that one.
    return (v ? v->as_f64() : std::nullopt).value_or(0.0);
  };
  const Vec2 delta{number("dx"), number("dy")};
  const std::string handle = str_param(params, "handle").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto inner = inner_of(doc, ItemId{*id}, kName);
    if (!inner) return std::unexpected(inner.error());
    // An offset is mapped without the translation part, or the item's position would be added to
    // the move. In an item scaled by 2 and placed at (100,0), a dx of 10 becomes 5.
    const Vec2 d = inner->to_inner.apply_vector(delta);
    if (!is_finite(d)) return std::unexpected(path_edit::out_of_range(kName));
    Item& item = *inner->item;
    const auto add = [](Point p, Vec2 v) { return Point{p.x + v.x, p.y + v.y}; };
    for (const auto& [s, k] : pairs) {
      // Pairs that name no existing anchor are skipped, and the rest of the list still moves.
      if (s >= item.path.subpaths.size() || k >= item.path.subpaths[s].anchors.size()) continue;
      Anchor& a = item.path.subpaths[s].anchors[k];
      Anchor moved = a;
      if (handle == "in") {
        moved.in = add(a.in, d);
        // The opposite handle of a smooth anchor is mirrored through the point, so it takes on the
        // dragged handle's length as well as its direction. With the point at (10,10) and in moved
        // to (2,10), out becomes (18,10) whatever it was before.
        if (a.kind == AnchorKind::Smooth) moved.out = {2 * a.p.x - moved.in.x, 2 * a.p.y - moved.in.y};
      } else if (handle == "out") {
        moved.out = add(a.out, d);
        if (a.kind == AnchorKind::Smooth) moved.in = {2 * a.p.x - moved.out.x, 2 * a.p.y - moved.out.y};
      } else {
        // Any `handle` other than "in" or "out", a missing one included, moves the whole anchor;
        // both handles go along, so the curve keeps its form at the point.
        moved = {add(a.p, d), add(a.in, d), add(a.out, d), a.kind};
      }
      // Earlier pairs are already written when a later one is refused, so this relies on the edit
      // step to drop them.
      if (!path_edit::finite(moved)) return std::unexpected(path_edit::out_of_range(kName));
      a = moved;
    }
    // After anchors have moved, the outline need not be a rectangle, oval or polygon any more. A
    // graphicLine keeps its shape, since moving its anchors leaves it an open line of two.
    if (item.shape == Shape::rectangle || item.shape == Shape::oval || item.shape == Shape::polygon) {
      item.shape = Shape::path;
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::object
