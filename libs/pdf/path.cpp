/*
 * Does the affine arithmetic and gathers path elements in two lists, verbs and points, that
 * finish() turns into a Path with its box. Drawing calls pass through start_if_needed(), so a
 * drawn subpath begins with a Move. Non-finite coordinates are accepted while building and refused
 * only in finish().
 */
#include "pdf/path.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace qv::pdf {

bool Rect::valid() const {
  return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && x0 <= x1 &&
         y0 <= y1;
}

bool Transform::finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

Transform Transform::concat(const Transform& m) const {
  // Order matters: translate(10, 0).concat(scale(2, 2)) takes (1, 1) to (12, 2), the reverse order
  // to (22, 2).
  return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d,
          b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

Rect Transform::map_rect(const Rect& r) const {
  // All four corners are needed, since a rotation or negative scale can make any of them the
  // extreme.
  const Point p[4] = {apply({r.x0, r.y0}), apply({r.x1, r.y0}), apply({r.x0, r.y1}), apply({r.x1, r.y1})};
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Point& q : p) {
    out.x0 = std::min(out.x0, q.x);
    out.y0 = std::min(out.y0, q.y);
    out.x1 = std::max(out.x1, q.x);
    out.y1 = std::max(out.y1, q.y);
  }
  return out;
}

std::optional<Path> Path::from_rect(const Rect& r) {
  PathBuilder b;
  b.move_to({r.x0, r.y0});
  b.line_to({r.x1, r.y0});
  b.line_to({r.x1, r.y1});
  b.line_to({r.x0, r.y1});
  b.close();
  return b.finish();
}

void PathBuilder::move_to(Point p) {
  if (!verbs_.empty() && verbs_.back() == Verb::Move) {
    points_.back() = p;
  } else {
    verbs_.push_back(Verb::Move);
    points_.push_back(p);
  }
  last_move_ = p;
  move_required_ = false;
}

void PathBuilder::start_if_needed() {
  if (move_required_) move_to(last_move_);
  drawn_ = true;
}

void PathBuilder::line_to(Point p) {
  start_if_needed();
  verbs_.push_back(Verb::Line);
  points_.push_back(p);
}

void PathBuilder::quad_to(Point c, Point p) {
  // Must precede points_.back(), which a fresh builder would not have.
  start_if_needed();
  const Point s = points_.back();
  // From (0, 0) with control (3, 3) to (6, 0), the cubic's controls are (2, 2) and (4, 2).
  constexpr float k = 2.0f / 3.0f;
  cubic_to({s.x + k * (c.x - s.x), s.y + k * (c.y - s.y)}, {p.x + k * (c.x - p.x), p.y + k * (c.y - p.y)}, p);
}

void PathBuilder::cubic_to(Point c1, Point c2, Point p) {
  start_if_needed();
  verbs_.push_back(Verb::Cubic);
  points_.push_back(c1);
  points_.push_back(c2);
  points_.push_back(p);
}

void PathBuilder::close() {
  if (!verbs_.empty() && verbs_.back() != Verb::Close) verbs_.push_back(Verb::Close);
  move_required_ = true;
}

void PathBuilder::reserve(std::size_t verbs, std::size_t points) {
  verbs_.reserve(verbs_.size() + verbs);
  points_.reserve(points_.size() + points);
}

std::optional<Path> PathBuilder::finish() {
  std::vector<Verb> verbs = std::move(verbs_);
  std::vector<Point> points = std::move(points_);
  const bool drawn = drawn_;
  *this = PathBuilder{};
  // A trailing move draws nothing, so it goes before it could widen the box or fail the finite
  // test.
  while (!verbs.empty() && verbs.back() == Verb::Move) {
    verbs.pop_back();
    points.pop_back();
  }
  if (!drawn || verbs.empty()) return std::nullopt;
  Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    // Tested before the box is widened, because std::min and std::max can pass over a NaN
    // unnoticed.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  Path path;
  path.verbs_ = std::move(verbs);
  path.points_ = std::move(points);
  path.bounds_ = box;
  return path;
}

PlacedShape::PlacedShape(Path path) : path_(std::move(path)) {
  static std::atomic<std::uint64_t> made{0};
  // Ids start at 1; relaxed order suffices because only the counter's own atomicity makes them
  // unique.
  id_ = made.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace qv::pdf
