// The geometric queries of page items: bounds, visible bounds, text area, content fitting and
// whether transparency is involved. The walks over group members keep their own stacks, so a group
// nested a hundred thousand deep costs heap, not call stack.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "doc/items/drawn_path.hpp"
#include "doc/items/item.hpp"
#include "geom/corners.hpp"

namespace qv {

namespace {

constexpr std::string_view kNoSwatch = "[None]";

// std::fmin and std::fmax without the library call: an operand that is not a number is passed over,
// so a corner or member that is not a number does not spoil the others.
double min_of(double a, double b) { return b < a || a != a ? b : a; }
double max_of(double a, double b) { return b > a || a != a ? b : a; }

// The box of r's four corners mapped through m.
Rect mapped_box(const Rect& r, const Affine& m) {
  const std::array<Point, 4> corners{m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x1, r.y1}),
                                     m.apply({r.x0, r.y1})};
  Rect box = Rect::from_point(corners[0]);
  for (std::size_t i = 1; i < corners.size(); ++i) {
    box.x0 = min_of(box.x0, corners[i].x);
    box.y0 = min_of(box.y0, corners[i].y);
    box.x1 = max_of(box.x1, corners[i].x);
    box.y1 = max_of(box.y1, corners[i].y);
  }
  return box;
}

Rect united_ignoring_nan(const Rect& a, const Rect& b) {
  return {min_of(a.x0, b.x0), min_of(a.y0, b.y0), max_of(a.x1, b.x1), max_of(a.y1, b.y1)};
}

// An item measured by its own path.
Rect path_bounds(const Item& item) { return item.path.bounds(item.xf).value_or(Rect{}); }

Rect grown(const Rect& r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

bool all_finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

}  // namespace

Rect Item::bounds() const {
  if (!is_group()) return path_bounds(*this);
  // Post-order over the nested groups: each frame gathers its members' boxes, mapped through its
  // own transform, and hands the result to the frame below when its list is done.
  struct Frame {
    const Item* group;
    std::size_t next;
    std::optional<Rect> box;
  };
  std::vector<Frame> stack{{this, 0, std::nullopt}};
  const auto add = [](Frame& f, const Rect& member) {
    const Rect box = mapped_box(member, f.group->xf);
    f.box = f.box ? united_ignoring_nan(*f.box, box) : box;
  };
  for (;;) {
    Frame& top = stack.back();
    const auto& members = top.group->content.group()->items;
    if (top.next < members.size()) {
      const Item* m = members[top.next++].get();
      if (!m) continue;
      if (m->is_group() && !m->content.group()->items.empty()) {
        stack.push_back({m, 0, std::nullopt});
      } else {
        add(top, m->is_group() ? Rect{} : path_bounds(*m));
      }
      continue;
    }
    const Rect done = top.box.value_or(Rect{});
    stack.pop_back();
    if (stack.empty()) return done;
    add(stack.back(), done);
  }
}

double Item::stroke_outset() const {
  const double w = stroke.weight;
  // A weight that is not a number draws nothing, like a weight of 0, rather than turning every
  // bound into NaN.
  if (stroke.swatch == kNoSwatch || !(w > 0)) return 0;
  double outer = 0;
  switch (stroke.align) {
    case StrokeAlign::center: outer = w / 2; break;
    case StrokeAlign::inside: outer = 0; break;
    case StrokeAlign::outside: outer = w; break;
  }
  bool all_closed = !path.subpaths.empty();
  for (const SubPath& sp : path.subpaths) all_closed = all_closed && sp.closed;
  if (all_closed) return outer;
  double allowance = 0;
  if (stroke.start != Arrowhead::none || stroke.end != Arrowhead::none) allowance = std::fmax(w, 0.5) * 5.5 - w;
  // An infinite weight makes the allowance NaN; the outer part then decides.
  return std::isnan(allowance) ? outer : std::fmax(outer, allowance);
}

BezPath drawn_path(const Item& item) {
  return item.corners.is_none() ? item.path.to_bezpath() : corners::apply(item.path, item.corners);
}

Rect Item::visible_bounds() const { return grown(bounds(), stroke_outset()); }

Rect Item::text_area() const {
  Rect r = path.bounds().value_or(Rect{});
  const double w = stroke.weight;
  double s = 0;
  if (stroke.swatch != kNoSwatch && std::isfinite(w) && w > 0) {
    switch (stroke.align) {
      case StrokeAlign::center: s = w / 2; break;
      case StrokeAlign::inside: s = w; break;
      case StrokeAlign::outside: s = 0; break;
    }
  }
  const Sides inset = content.text() ? content.text()->options.inset : Sides{};
  r.x0 += inset.left + s;
  r.y0 += inset.top + s;
  r.x1 -= inset.right + s;
  r.y1 -= inset.bottom + s;
  // An inverted area collapses onto its near edge.
  r.x1 = std::fmax(r.x1, r.x0);
  r.y1 = std::fmax(r.y1, r.y0);
  return r;
}

GradientLine Item::gradient_feather_line() const {
  const GradientFeather& gf = effects.gradient_feather;
  if (gf.vector) return *gf.vector;
  const Rect e = path.bounds().value_or(Rect{});
  const double cx = (e.x0 + e.x1) / 2, cy = (e.y0 + e.y1) / 2;
  const double w = e.x1 - e.x0, h = e.y1 - e.y0;
  if (gf.radial) return {cx, cy, cx + std::max(w, h) / 2, cy};
  const double r = gf.angle * std::numbers::pi / 180;
  const double l = (w * std::abs(std::cos(r)) + h * std::abs(std::sin(r))) / 2;
  const double vx = l * std::cos(r), vy = -l * std::sin(r);
  return {cx - vx, cy - vy, cx + vx, cy + vy};
}

bool Item::involves_transparency() const {
  std::vector<const Item*> stack{this};
  while (!stack.empty()) {
    const Item* it = stack.back();
    stack.pop_back();
    if (it->opacity < 1 || it->blend != BlendMode::Normal || it->effects.any_on() || it->knockout) return true;
    if (const Content::Group* g = it->content.group()) {
      // Pushed last to first so members are tested in list order.
      for (auto m = g->items.rbegin(); m != g->items.rend(); ++m)
        if (*m) stack.push_back(m->get());
    }
  }
  return false;
}

std::optional<Affine> Graphic::fitted(const Rect& frame, Fitting fitting) const {
  const double w = size.width, h = size.height;
  // A NaN counts as empty here: the caller would store whatever comes back as the graphic's `xf`.
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const double ax = frame.x0 - crop.left;
  const double ay = frame.y0 - crop.top;
  const double aw = (frame.x1 + crop.right) - ax;
  const double ah = (frame.y1 + crop.bottom) - ay;
  if (!(aw > 0) || !(ah > 0)) return std::nullopt;
  static constexpr std::array<double, 3> kFactor{0, 0.5, 1};
  const double hx = kFactor[fit_align % 3];
  const double vy = kFactor[std::min(fit_align / 3, 2)];

  std::optional<Affine> out;
  switch (fitting) {
    case Fitting::none: break;
    case Fitting::fillProportionally:
    case Fitting::fitProportionally: {
      // fmax and fmin take W/w when H/h is not a number.
      const double s = fitting == Fitting::fillProportionally ? std::fmax(aw / w, ah / h) : std::fmin(aw / w, ah / h);
      out = Affine{s, 0, 0, s, ax + hx * (aw - s * w), ay + vy * (ah - s * h)};
      break;
    }
    case Fitting::fitContentToFrame: out = Affine{aw / w, 0, 0, ah / h, ax, ay}; break;
    case Fitting::centerContent: {
      const Rect b = mapped_box(Rect{0, 0, w, h}, xf);
      Affine m = xf;
      m.e += ax + hx * (aw - (b.x1 - b.x0)) - b.x0;
      m.f += ay + vy * (ah - (b.y1 - b.y0)) - b.y0;
      out = m;
      break;
    }
  }
  // A placement with infinite or NaN numbers would lose the picture; keep the old one instead.
  if (out && !all_finite(*out)) return std::nullopt;
  return out;
}

}  // namespace qv
