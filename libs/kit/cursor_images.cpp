#include "kit/cursor_images.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace qv::ui {
namespace {
// The drawing keeps to a namespace of its own: its short names would meet others in a unity batch.
namespace cursor_art {

// Drawing units: a 16 × 16 grid; pixel centres sit at half units.
struct P {
  double x, y;
};

struct Stroke {
  P a, b;
  double width;
};
struct Ring {
  P centre;
  double radius, width;
};
struct Shape {
  std::vector<Stroke> strokes;
  std::vector<Ring> rings;
  std::vector<std::vector<P>> polygons;  // filled
  P hot;
};

double segment_distance(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Signed distance to a polygon's area: negative inside (even-odd rule).
double polygon_distance(P p, std::span<const P> poly) {
  double d = INFINITY;
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    d = std::min(d, segment_distance(p, poly[j], poly[i]));
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x) {
      inside = !inside;
    }
  }
  return inside ? -d : d;
}

// Distance from a point to the ink, in drawing units (negative inside).
double ink_distance(const Shape& s, P p) {
  double d = INFINITY;
  for (const Stroke& st : s.strokes) d = std::min(d, segment_distance(p, st.a, st.b) - st.width / 2);
  for (const Ring& r : s.rings) {
    d = std::min(d, std::fabs(std::hypot(p.x - r.centre.x, p.y - r.centre.y) - r.radius) - r.width / 2);
  }
  for (const std::vector<P>& poly : s.polygons) d = std::min(d, polygon_distance(p, poly));
  return d;
}

// The standard pointer, tip at (1, 1).
std::vector<P> arrow() { return {{1, 1}, {1, 13.5}, {4.2, 10.6}, {6.6, 15}, {8.6, 14}, {6.3, 9.7}, {10.5, 9.7}}; }

// A filled arrowhead at `tip` pointing along (dx, dy) (a unit vector).
std::vector<P> head(P tip, double dx, double dy, double length = 3.2, double half = 2.6) {
  const P base{tip.x - dx * length, tip.y - dy * length};
  return {tip, {base.x - dy * half, base.y + dx * half}, {base.x + dy * half, base.y - dx * half}};
}

// A line with heads at both ends.
void double_arrow(Shape& s, P a, P b) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
  s.strokes.push_back({{a.x + dx * 2, a.y + dy * 2}, {b.x - dx * 2, b.y - dy * 2}, 1.4});
  s.polygons.push_back(head(b, dx, dy));
  s.polygons.push_back(head(a, -dx, -dy));
}

// A hand seen from its back: the palm and four fingers, open or curled, and a thumb.
void hand(Shape& s, bool open) {
  s.polygons.push_back({{3.8, 9}, {13.5, 9}, {13.5, 12}, {11.5, 15}, {6, 15}, {3.8, 12}});
  const double top = open ? 2.6 : 6.8;
  for (const double x : {4.6, 7.3, 10.0, 12.7}) s.strokes.push_back({{x, top + (x > 12 ? 1.6 : 0)}, {x, 10}, 1.7});
  s.strokes.push_back({{4.2, 12}, {open ? 1.6 : 2.8, open ? 8.6 : 10.2}, 1.8});
}

// A magnifying glass, with a plus or a minus in the lens.
void lens(Shape& s, bool plus) {
  s.rings.push_back({{6.5, 6.5}, 4.6, 1.6});
  s.strokes.push_back({{10, 10}, {14.5, 14.5}, 2.6});
  s.strokes.push_back({{4.5, 6.5}, {8.5, 6.5}, 1.4});
  if (plus) s.strokes.push_back({{6.5, 4.5}, {6.5, 8.5}, 1.4});
  s.hot = {6.5, 6.5};
}

// The pointer with a small mark at its lower right.
Shape marked_arrow() {
  Shape s;
  s.polygons.push_back(arrow());
  s.hot = {1, 1};
  return s;
}

std::optional<Shape> shape_of(CursorIcon icon) {
  Shape s;
  s.hot = {8, 8};
  switch (icon) {
    case CursorIcon::Move:
      double_arrow(s, {8, 1}, {8, 15});
      double_arrow(s, {1, 8}, {15, 8});
      return s;
    case CursorIcon::Grab:
      hand(s, true);
      return s;
    case CursorIcon::Grabbing:
      hand(s, false);
      return s;
    case CursorIcon::ZoomIn:
      lens(s, true);
      return s;
    case CursorIcon::ZoomOut:
      lens(s, false);
      return s;
    case CursorIcon::ResizeNwSe:
      double_arrow(s, {2, 2}, {14, 14});
      return s;
    case CursorIcon::ResizeNeSw:
      double_arrow(s, {14, 2}, {2, 14});
      return s;
    case CursorIcon::ResizeColumn:
      s.strokes.push_back({{6.5, 2}, {6.5, 14}, 1.4});
      s.strokes.push_back({{9.5, 2}, {9.5, 14}, 1.4});
      s.polygons.push_back(head({1, 8}, -1, 0));
      s.polygons.push_back(head({15, 8}, 1, 0));
      s.strokes.push_back({{3, 8}, {6, 8}, 1.4});
      s.strokes.push_back({{10, 8}, {13, 8}, 1.4});
      return s;
    case CursorIcon::NotAllowed:
      s.rings.push_back({{8, 8}, 5.6, 1.8});
      s.strokes.push_back({{4.1, 4.1}, {11.9, 11.9}, 1.8});
      return s;
    case CursorIcon::Alias: {
      Shape a = marked_arrow();
      a.strokes.push_back({{10.5, 14.5}, {10.5, 11.5}, 1.2});
      a.strokes.push_back({{10.5, 11.5}, {13.5, 11.5}, 1.2});
      a.polygons.push_back(head({15.5, 11.5}, 1, 0, 2.4, 1.9));
      return a;
    }
    case CursorIcon::Copy: {
      Shape a = marked_arrow();
      a.strokes.push_back({{12.5, 9.5}, {12.5, 15}, 1.4});
      a.strokes.push_back({{9.75, 12.25}, {15.25, 12.25}, 1.4});
      return a;
    }
    case CursorIcon::NoDrop: {
      Shape a = marked_arrow();
      a.rings.push_back({{12.3, 12.3}, 2.7, 1.2});
      a.strokes.push_back({{10.4, 10.4}, {14.2, 14.2}, 1.2});
      return a;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace cursor_art
}  // namespace

std::optional<CursorImage> cursor_image(CursorIcon icon, int scale) {
  const std::optional<cursor_art::Shape> shape = cursor_art::shape_of(icon);
  if (!shape) return std::nullopt;
  scale = std::clamp(scale, 1, 4);
  CursorImage img;
  img.width = img.height = 16 * scale;
  img.hot_x = std::clamp(static_cast<int>(shape->hot.x * scale), 0, img.width - 1);
  img.hot_y = std::clamp(static_cast<int>(shape->hot.y * scale), 0, img.height - 1);
  img.rgba.resize(static_cast<std::size_t>(img.width * img.height) * 4);
  // Coverage over one pixel's width: ink where the distance is below 0, a white rim one unit wide
  // around it.
  const double pixel = 1.0 / scale;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const double d = cursor_art::ink_distance(*shape, {(x + 0.5) * pixel, (y + 0.5) * pixel});
      const double ink = std::clamp(0.5 - d / pixel, 0.0, 1.0);
      const double rim = std::clamp(0.5 - (d - 1.0) / pixel, 0.0, 1.0);
      const double alpha = ink + (1 - ink) * rim;
      const double white = alpha > 0 ? (1 - ink) * rim / alpha : 0;
      std::uint8_t* px = &img.rgba[static_cast<std::size_t>(y * img.width + x) * 4];
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(std::lround(255 * white));
      px[3] = static_cast<std::uint8_t>(std::lround(255 * alpha));
    }
  }
  return img;
}

}  // namespace qv::ui
