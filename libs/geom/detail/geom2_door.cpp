// The only file that sees lib2geom, built alone as the plugin libqv_geom2_door.so (geom2_door.hpp says
// why): its types stay here, and what it is given and gives back is plain values.
#include "geom/detail/geom2_door.hpp"

#include <2geom/bezier-curve.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>

#include <new>

namespace {

using qv::Point;
using qv::detail::Geom2Curve;
using qv::detail::Geom2Path;
using qv::detail::Geom2Paths;
using qv::detail::Geom2Status;

Geom::Point g(Point p) { return {p.x, p.y}; }
Point q(const Geom::Point& p) { return {p[Geom::X], p[Geom::Y]}; }

Geom::PathVector to_geom(const Geom2Paths& paths) {
  Geom::PathVector pv;
  for (const Geom2Path& in : paths) {
    Geom::Path path(g(in.start));
    for (const Geom2Curve& c : in.curves) {
      if (c.order == 3) {
        path.appendNew<Geom::CubicBezier>(g(c.p[0]), g(c.p[1]), g(c.p[2]));
      } else {
        path.appendNew<Geom::LineSegment>(g(c.p[0]));
      }
    }
    path.close(true);
    if (!path.empty()) pv.push_back(path);
  }
  return pv;
}

Geom2Paths from_geom(const Geom::PathVector& pv) {
  Geom2Paths out;
  out.reserve(pv.size());
  for (const Geom::Path& path : pv) {
    Geom2Path& o = out.emplace_back();
    o.start = q(path.initialPoint());
    for (auto it = path.begin(); it != path.end_default(); ++it) {
      const Geom::Curve& c = *it;
      if (c.isDegenerate()) continue;
      const Point end = q(c.finalPoint());
      const auto* bez = dynamic_cast<const Geom::BezierCurve*>(&c);
      if (bez && bez->order() == 3) {
        o.curves.push_back({3, {q(bez->controlPoint(1)), q(bez->controlPoint(2)), end}});
      } else if (bez && bez->order() == 2) {
        o.curves.push_back({2, {q(bez->controlPoint(1)), end, {}}});
      } else {
        // Lines; no other kind of curve can come out of lines and cubics.
        o.curves.push_back({1, {end, {}, {}}});
      }
    }
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Geom2Status qv_geom2_boolean(int op, const Geom2Paths& a,
                                                                               const Geom2Paths& b, Geom2Paths& out) {
  // lib2geom throws (some of its errors are not even std::exception) on input it cannot handle;
  // nothing it throws leaves this function.
  try {
    const Geom::PathVector ga = to_geom(a), gb = to_geom(b);
    // With an operand that encloses nothing the answer is at hand, and the graph gets it wrong.
    if (ga.empty() || gb.empty()) {
      switch (op) {
        case 0: out = from_geom(ga.empty() ? gb : ga); return Geom2Status::Done;
        case 1: out = ga.empty() ? Geom2Paths{} : from_geom(ga); return Geom2Status::Done;
        case 2: out.clear(); return Geom2Status::Done;
      }
      return Geom2Status::Failed;
    }
    // The graph's precision argument is not a distance: it bounds the curve-parameter intervals of
    // the intersection search, and at 0.01 the search misses crossings of ordinary curves outright
    // (two overlapping 200-segment rings meet "nowhere"). lib2geom's own default finds them, and its
    // answers are far inside the 0.01 the pathfinder promises.
    Geom::PathIntersectionGraph graph(ga, gb);
    if (!graph.valid()) return Geom2Status::Failed;
    switch (op) {
      case 0: out = from_geom(graph.getUnion()); return Geom2Status::Done;
      case 1: out = from_geom(graph.getAminusB()); return Geom2Status::Done;
      case 2: out = from_geom(graph.getIntersection()); return Geom2Status::Done;
    }
    return Geom2Status::Failed;
  } catch (const std::bad_alloc&) {
    return Geom2Status::OutOfMemory;
  } catch (...) {
    return Geom2Status::Failed;
  }
}
