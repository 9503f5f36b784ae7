/*
 * Runs a set operation on paths by turning each one into closed cubic outlines, folding
 * detail::boolean over them two at a time, and turning the resulting outlines back into anchors. A
 * failed step travels as the error string of Combined and leaves combine as Refusal::missing,
 * while an empty region stays an ordinary value until to_path answers none. The folds read the
 * first or last shape directly, so they rely on combine having turned away an empty list.
 */
#include "geom/pathfinder.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "geom/detail/boolean.hpp"

namespace qv::pathfinder {

namespace {

// Indexed by the Op value, so the order must match the enumeration; the size is also the limit
// combine checks codes against.
constexpr std::array<std::string_view, 5> kNames{"add", "subtract", "intersect", "exclude", "minusBack"};

using Combined = std::expected<Shape, std::string>;

Combined union_of(std::span<const Shape> shapes) {
  Shape acc;
  for (const Shape& s : shapes) {
    if (s.empty()) continue;
    // The first non-empty shape is copied as it is: for {empty, A, B} the only Boolean call is A
    // with B.
    if (acc.empty()) {
      acc = s;
    } else if (Combined u = detail::boolean(detail::BoolOp::Union, acc, s)) {
      acc = std::move(*u);
    } else {
      return u;
    }
  }
  return acc;
}

// a − b, or a itself when b is empty.
Combined minus(const Shape& a, const Combined& b) {
  // Passing the error on here lets callers nest union_of in the call unchecked.
  if (!b) return b;
  if (b->empty()) return a;
  return detail::boolean(detail::BoolOp::Difference, a, *b);
}

Combined combined(Op op, std::span<const Shape> shapes) {
  switch (op) {
    case Op::Add: return union_of(shapes);
    case Op::Subtract: return minus(shapes[0], union_of(shapes.subspan(1)));
    case Op::Intersect: {
      Combined result = shapes[0];
      for (std::size_t i = 1; i < shapes.size() && result && !result->empty(); ++i)
        result = detail::boolean(detail::BoolOp::Intersection, *result, shapes[i]);
      return result;
    }
    case Op::Exclude: {
      Shape result = shapes[0];
      for (std::size_t i = 1; i < shapes.size(); ++i) {
        Combined next = detail::boolean(detail::BoolOp::Difference, result, shapes[i]);
        if (!next) return next;
        // Needs the old result, so that is replaced only after both differences: spans 0–10 and
        // 6–14 leave 0–6 and 10–14.
        Combined back = detail::boolean(detail::BoolOp::Difference, shapes[i], result);
        if (!back) return back;
        next->insert(next->end(), std::make_move_iterator(back->begin()), std::make_move_iterator(back->end()));
        result = std::move(*next);
      }
      // The two parts were wound each on its own; one may sit in a hole of the other.
      if (shapes.size() > 1) detail::orient_by_nesting(result);
      return result;
    }
    case Op::MinusBack: return minus(shapes.back(), union_of(shapes.first(shapes.size() - 1)));
  }
  return Shape{};
}

}  // namespace

std::optional<Op> op_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return Op(i);
  return std::nullopt;
}

std::string_view op_name(Op op) {
  const auto i = std::size_t(op);
  return i < kNames.size() ? kNames[i] : std::string_view{};
}

Shape to_shape(const PathData& path) {
  Shape shape;
  for (const SubPath& sp : path.subpaths) {
    const std::vector<Anchor>& an = sp.anchors;
    const std::size_t n = an.size();
    if (n < 2) continue;
    bool ok = true;
    for (const Anchor& a : an) ok = ok && is_finite(a.p) && is_finite(a.in) && is_finite(a.out);
    if (!ok) continue;
    Outline o{an[0].p, {}};
    o.pieces.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Anchor& from = an[i];
      // With three anchors, i = 2 wraps to anchor 0, which closes open subpaths too.
      const Anchor& to = an[(i + 1) % n];
      o.pieces.push_back({from.out, to.in, to.p});
    }
    shape.push_back(std::move(o));
  }
  return shape;
}

std::optional<PathData> to_path(const Shape& shape) {
  PathData path;
  for (const Outline& o : shape) {
    if (o.pieces.empty()) continue;
    SubPath sp;
    sp.closed = true;
    sp.anchors.reserve(o.pieces.size() + 1);
    sp.anchors.push_back(Anchor::corner(o.start));
    for (const Piece& pc : o.pieces) {
      sp.anchors.back().out = pc.c1;
      sp.anchors.push_back(Anchor{pc.end, pc.c2, pc.end, AnchorKind::Corner});
    }
    // Four pieces make five anchors, merged back to four; anchor 0 takes over the duplicate's in
    // handle, or the closing curve would change shape.
    if (sp.anchors.size() > 2 && distance(sp.anchors.back().p, sp.anchors.front().p) < 1e-6) {
      sp.anchors.front().in = sp.anchors.back().in;
      sp.anchors.pop_back();
    }
    // Kinds depend on both handles, so this follows the merge.
    for (Anchor& a : sp.anchors) a.update_kind();
    path.subpaths.push_back(std::move(sp));
  }
  if (path.subpaths.empty()) return std::nullopt;
  return path;
}

std::expected<PathData, Refusal> combine(Op op, std::span<const PathData> paths) {
  if (paths.empty() || std::size_t(op) >= kNames.size()) return std::unexpected(Refusal{});
  std::vector<Shape> shapes;
  shapes.reserve(paths.size());
  // A path without usable outlines still adds an empty Shape, keeping shape and path indices
  // equal.
  for (const PathData& p : paths) shapes.push_back(to_shape(p));
  Combined result = combined(op, shapes);
  if (!result) return std::unexpected(Refusal{std::move(result.error())});
  std::optional<PathData> path = to_path(*result);
  if (!path) return std::unexpected(Refusal{});
  return std::move(*path);
}

}  // namespace qv::pathfinder
