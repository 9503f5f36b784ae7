// The one file that sees cairo (1.16, image backend on pixman). Findings about it that shape this code:
// - A singular or non-finite matrix, a dash list with a negative length or none above 0, or a path
//   coordinate that is NaN puts a cairo_t into an error state that silently drops every later call,
//   blanking the rest of a picture. Nothing of that kind reaches cairo: calls are checked as they are
//   recorded.
// - Device coordinates are 24.8 fixed point; beyond about ±8.4 million pixels they wrap and shapes come
//   out wrong or vanish. Paths reaching that far are cut to a box around the image first (far_clip).
// - Image surfaces are at most 32,767 pixels a side (pixman's 16.16 coordinates). Gradient and image
//   sources draw nothing at all on a target of exactly 32,767 pixels a side, and nothing on a target
//   of 32,258 pixels whose user space is shifted by 32,766 (a second tile of that size); on targets of
//   up to 16,384 pixels a side they draw at every shift an image allows. So a picture is replayed in
//   tiles of at most 16,384 pixels a side, each a surface over the caller's buffer at its full stride,
//   and images larger than that are halved first.
// - cairo steps through a dash offset one dash at a time, so the offset is reduced to one period here.
// - CAIRO_FORMAT_ARGB32 is premultiplied, native-endian 0xAARRGGBB: B, G, R, A in memory on the
//   little-endian machines this runs on. The buffer is swizzled to R, G, B, A once, after all tiles.
#include "render/raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

#include "render/detail/far_clip.hpp"
#include "render/detail/numbers.hpp"

static_assert(std::endian::native == std::endian::little, "the swizzle assumes B, G, R, A in memory");

namespace qv::raster {
namespace {

// Largest side of one cairo image surface (see the top of the file).
constexpr std::uint32_t kTile = 16'384;
// How far beyond the image paths may reach before they are cut: with the image's own 65,024 pixels,
// tile-relative coordinates stay below 2^22, half of what 24.8 fixed point holds.
constexpr double kFar = 2'097'152.0;  // 2^21

using qv::detail::clamp_unit;

// Usable as a cairo matrix: finite, invertible, with a finite inverse.
bool usable(const Affine& m) {
  if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
      !std::isfinite(m.e) || !std::isfinite(m.f)) {
    return false;
  }
  const auto inv = m.inverse();
  return inv && std::isfinite(inv->a) && std::isfinite(inv->b) && std::isfinite(inv->c) && std::isfinite(inv->d) &&
         std::isfinite(inv->e) && std::isfinite(inv->f);
}

bool finite(const BezPath& path) {
  for (const PathEl& el : path.elements) {
    const int n = el.kind == PathElKind::ClosePath ? 0 : el.kind == PathElKind::QuadTo ? 2
                                                   : el.kind == PathElKind::CubicTo ? 3 : 1;
    for (int i = 0; i < n; ++i) {
      if (!is_finite(el.p[static_cast<std::size_t>(i)])) return false;
    }
  }
  return true;
}

// The largest factor by which the linear part stretches a length (its largest singular value).
double max_stretch(const Affine& m) {
  const double s = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  const double det = m.determinant();
  return std::sqrt(std::max(0.0, (s + std::sqrt(std::max(0.0, s * s - 4.0 * det * det))) / 2.0));
}

// Box of the control points mapped to device space (holds the curve). Empty paths give nothing.
std::optional<Rect> device_box(const BezPath& path, const Affine& m) {
  std::optional<Rect> box;
  auto add = [&](Point p) {
    const Point d = m.apply(p);
    box = box ? box->united(d) : Rect::from_point(d);
  };
  bool current = false;
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: add(el.p[0]); current = true; break;
      case PathElKind::LineTo: add(el.p[0]); break;
      case PathElKind::QuadTo: add(el.p[0]); add(el.p[1]); break;
      case PathElKind::CubicTo: add(el.p[0]); add(el.p[1]); add(el.p[2]); break;
      case PathElKind::ClosePath: break;
    }
    // A path that does not begin with a move-to starts at (0, 0).
    if (!current && el.kind != PathElKind::MoveTo) {
      add({});
      current = true;
    }
  }
  return box;
}

// Sum of control-polygon lengths: at least the arc length.
double polygon_length(const BezPath& path) {
  double len = 0.0;
  Point cur{}, start{};
  for (const PathEl& el : path.elements) {
    switch (el.kind) {
      case PathElKind::MoveTo: start = cur = el.p[0]; break;
      case PathElKind::LineTo: len += distance(cur, el.p[0]); cur = el.p[0]; break;
      case PathElKind::QuadTo:
        len += distance(cur, el.p[0]) + distance(el.p[0], el.p[1]);
        cur = el.p[1];
        break;
      case PathElKind::CubicTo:
        len += distance(cur, el.p[0]) + distance(el.p[0], el.p[1]) + distance(el.p[1], el.p[2]);
        cur = el.p[2];
        break;
      case PathElKind::ClosePath: len += distance(cur, start); cur = start; break;
    }
  }
  return len;
}

bool overlaps(const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

bool within(const Rect& r, const Rect& box) { return r.x0 >= box.x0 && r.x1 <= box.x1 && r.y0 >= box.y0 && r.y1 <= box.y1; }

Rect grown(const Rect& r, double d) { return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d}; }

cairo_operator_t operator_of(Blend b) {
  switch (b) {
    case Blend::Normal: return CAIRO_OPERATOR_OVER;
    case Blend::Darken: return CAIRO_OPERATOR_DARKEN;
    case Blend::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case Blend::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case Blend::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case Blend::Screen: return CAIRO_OPERATOR_SCREEN;
    case Blend::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case Blend::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case Blend::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case Blend::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case Blend::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case Blend::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case Blend::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case Blend::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case Blend::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case Blend::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case Blend::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case Blend::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case Blend::Xor: return CAIRO_OPERATOR_XOR;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_matrix_t cairo_of(const Affine& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  return cm;
}

// A stroke style as it is replayed: checked, its dashes usable by cairo or empty.
struct StoredStroke {
  double width = 1.0;
  double miter_limit = 4.0;
  Join join = Join::Miter;
  Cap cap = Cap::Butt;
  std::vector<double> dashes;
  double dash_offset = 0.0;
  double period = 0.0;  // of the dash pattern; 0 when solid
};

StoredStroke checked(const StrokeStyle& s) {
  StoredStroke out;
  out.width = s.width;
  out.miter_limit = std::isnan(s.miter_limit) ? 4.0 : std::max(1.0, s.miter_limit);
  out.join = s.join;
  out.cap = s.cap;
  double sum = 0.0;
  bool ok = !s.dashes.empty();
  for (double d : s.dashes) {
    if (!std::isfinite(d) || d < 0.0) ok = false;
    sum += d;
  }
  if (ok && sum > 0.0 && std::isfinite(sum)) {
    out.dashes = s.dashes;
    out.period = s.dashes.size() % 2 == 1 ? 2.0 * sum : sum;
    out.dash_offset = std::isfinite(s.dash_offset) ? s.dash_offset : 0.0;
  }
  return out;
}

// The offset within one period, in [0, period).
double reduced_offset(double offset, double period) {
  double r = std::fmod(offset, period);
  if (r < 0.0) r += period;
  return r < period ? r : 0.0;
}

enum class OpKind : std::uint8_t { Fill, Stroke, Push, Pop };

struct Op {
  OpKind kind = OpKind::Fill;
  FillRule rule = FillRule::NonZero;
  Blend blend = Blend::Normal;
  bool clip = false;  // push: clipped (a clip with no elements is empty)
  float opacity = 1.0f;
  std::uint32_t first = 0, count = 0;  // path elements in the arena
  std::uint32_t xf = 0;                // transform (user to device)
  std::uint32_t paint = 0;
  std::uint32_t paint_xf = 0;          // paint to user space
  std::uint32_t stroke = 0;
  double dash_offset = 0.0;            // stroke: reduced to one period
  Rect bounds;                         // device area an operation can touch (push: the clip's)
  std::uint32_t pop = 0;               // push: index of its pop; pop: index of its push
};

// Converts premultiplied RGBA to cairo's premultiplied B, G, R, A, halving the image (2 × 2 means)
// until both sides fit one cairo surface. `shift` is the number of halvings.
struct CairoImage {
  std::vector<std::uint8_t> bgra;
  int width = 0, height = 0, shift = 0;
};

CairoImage to_cairo(const Rendered& img) {
  CairoImage out;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* src = img.pixels.data();
  std::uint32_t w = img.width, h = img.height;
  while (w > kTile || h > kTile) {
    const std::uint32_t nw = (w + 1) / 2, nh = (h + 1) / 2;
    std::vector<std::uint8_t> half(static_cast<std::size_t>(nw) * nh * 4);
    for (std::uint32_t y = 0; y < nh; ++y) {
      for (std::uint32_t x = 0; x < nw; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          unsigned sum = 0, n = 0;
          for (std::uint32_t dy = 0; dy < 2; ++dy) {
            for (std::uint32_t dx = 0; dx < 2; ++dx) {
              const std::uint32_t sx = 2 * x + dx, sy = 2 * y + dy;
              if (sx < w && sy < h) {
                sum += src[(static_cast<std::size_t>(sy) * w + sx) * 4 + static_cast<std::size_t>(ch)];
                ++n;
              }
            }
          }
          half[(static_cast<std::size_t>(y) * nw + x) * 4 + static_cast<std::size_t>(ch)] =
              static_cast<std::uint8_t>((sum + n / 2) / n);
        }
      }
    }
    rgba = std::move(half);
    src = rgba.data();
    w = nw;
    h = nh;
    ++out.shift;
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bgra.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < out.bgra.size(); i += 4) {
    out.bgra[i] = src[i + 2];
    out.bgra[i + 1] = src[i + 1];
    out.bgra[i + 2] = src[i];
    out.bgra[i + 3] = src[i + 3];
  }
  return out;
}

void add_stops(cairo_pattern_t* p, const std::vector<ColorStop>& stops) {
  for (const ColorStop& s : stops) {
    cairo_pattern_add_color_stop_rgba(p, clamp_unit(s.offset), clamp_unit(s.color.r), clamp_unit(s.color.g),
                                      clamp_unit(s.color.b), clamp_unit(s.color.a));
  }
}

bool paint_geometry_ok(const Paint& paint) {
  if (const auto* lg = std::get_if<LinearGradient>(&paint)) return is_finite(lg->p0) && is_finite(lg->p1);
  if (const auto* rg = std::get_if<RadialGradient>(&paint)) {
    return is_finite(rg->c0) && is_finite(rg->c1) && std::isfinite(rg->r0) && std::isfinite(rg->r1) && rg->r0 >= 0.0 &&
           rg->r1 >= 0.0;
  }
  if (const auto* ip = std::get_if<ImagePaint>(&paint)) {
    const Rendered* img = ip->image.get();
    return img != nullptr && img->width > 0 && img->height > 0 &&
           img->pixels.size() / 4 / img->width >= img->height;
  }
  return true;
}

}  // namespace

struct Context::Impl {
  std::uint32_t width = 1, height = 1;
  std::uint16_t threads = 0;

  // The recording.
  std::vector<Op> ops;
  std::vector<PathEl> arena;
  std::vector<Affine> transforms;
  std::vector<Paint> paints;
  std::vector<StoredStroke> strokes;
  std::vector<std::uint32_t> open_layers;  // indices of pushes not yet popped

  // The current state, and whether it has been stored since it last changed.
  Affine xf;
  bool xf_ok = true;
  std::optional<std::uint32_t> xf_index;
  Paint paint = Rgba{};
  bool paint_ok = true;
  std::optional<std::uint32_t> paint_index;
  Affine paint_xf;
  StoredStroke stroke;
  std::optional<std::uint32_t> stroke_index;

  Rect canvas() const { return {0.0, 0.0, static_cast<double>(width), static_cast<double>(height)}; }
  Rect far_box() const { return grown(canvas(), kFar); }

  std::uint32_t store_transform(const Affine& m) {
    transforms.push_back(m);
    return static_cast<std::uint32_t>(transforms.size() - 1);
  }
  std::uint32_t current_xf() {
    if (!xf_index) xf_index = store_transform(xf);
    return *xf_index;
  }
  std::uint32_t current_paint() {
    if (!paint_index) {
      paints.push_back(paint);
      paint_index = static_cast<std::uint32_t>(paints.size() - 1);
    }
    return *paint_index;
  }
  std::uint32_t current_stroke() {
    if (!stroke_index) {
      strokes.push_back(stroke);
      stroke_index = static_cast<std::uint32_t>(strokes.size() - 1);
    }
    return *stroke_index;
  }
  std::pair<std::uint32_t, std::uint32_t> store_path(const BezPath& p) {
    const auto first = static_cast<std::uint32_t>(arena.size());
    arena.insert(arena.end(), p.elements.begin(), p.elements.end());
    return {first, static_cast<std::uint32_t>(p.elements.size())};
  }

  // A solid paint needs no paint transform; the others need one that maps into usable device space.
  bool paint_usable(const Affine& to_device) const {
    if (!paint_ok) return false;
    if (std::holds_alternative<Rgba>(paint)) return true;
    return usable(paint_xf) && usable(to_device * paint_xf);
  }

  void fill(const BezPath& path, FillRule rule) {
    if (!xf_ok || path.empty() || !finite(path) || !paint_usable(xf)) return;
    const auto box = device_box(path, xf);
    if (!box || !overlaps(*box, canvas())) return;
    Op op;
    op.kind = OpKind::Fill;
    op.rule = rule;
    op.paint = current_paint();
    if (within(*box, far_box())) {
      std::tie(op.first, op.count) = store_path(path);
      op.xf = current_xf();
      op.paint_xf = store_transform(paint_xf);
      op.bounds = *box;
    } else {
      const BezPath cut = detail::clip_fill(path, xf, far_box());
      if (cut.empty()) return;
      std::tie(op.first, op.count) = store_path(cut);
      op.xf = store_transform(Affine::identity());
      op.paint_xf = store_transform(xf * paint_xf);
      op.bounds = device_box(cut, Affine::identity()).value_or(Rect{});
    }
    ops.push_back(op);
  }

  void stroke_path(const BezPath& path) {
    if (!xf_ok || path.empty() || !finite(path) || !paint_usable(xf)) return;
    if (!(stroke.width > 0.0) || !std::isfinite(stroke.width)) return;
    const auto box = device_box(path, xf);
    if (!box) return;
    // Half the stroke's width in device pixels, and how far joins and caps reach beyond it. Wider
    // strokes and longer miters than the far box allows would overflow the rasteriser's coordinates;
    // they are cut back to kFar / 2 and kFar, which no image can tell apart.
    const double stretch = max_stretch(xf);
    StoredStroke s = stroke;
    s.width = std::min(s.width, kFar / stretch);
    const double half = s.width / 2.0 * stretch;
    if (s.join == Join::Miter) s.miter_limit = std::min(s.miter_limit, std::max(1.0, kFar / half));
    const double reach =
        half * std::max({s.join == Join::Miter ? s.miter_limit : 1.0, s.cap == Cap::Square ? std::sqrt(2.0) : 1.0, 1.0}) + 1.0;
    const Rect drawn = grown(*box, reach);
    if (!overlaps(drawn, canvas())) return;

    auto emit = [&](const BezPath& p, double along, const Rect& bounds) {
      Op op;
      op.kind = OpKind::Stroke;
      op.paint = current_paint();
      op.xf = current_xf();
      op.paint_xf = store_transform(paint_xf);
      std::tie(op.first, op.count) = store_path(p);
      op.bounds = bounds;
      StoredStroke ps = s;
      // A pattern cutting the path into more dashes than any drawing needs is drawn solid; the check
      // also bounds cairo's dash walk.
      if (ps.period > 0.0 && polygon_length(p) / ps.period * static_cast<double>(ps.dashes.size()) >
                                 StrokeStyle::kMaxDashes) {
        ps.dashes.clear();
        ps.period = 0.0;
      }
      if (ps.period > 0.0) op.dash_offset = reduced_offset(ps.dash_offset + along, ps.period);
      if (ps.width == stroke.width && ps.miter_limit == stroke.miter_limit && ps.period == stroke.period) {
        op.stroke = current_stroke();
      } else {
        strokes.push_back(std::move(ps));
        op.stroke = static_cast<std::uint32_t>(strokes.size() - 1);
      }
      ops.push_back(op);
    };
    if (within(drawn, far_box())) {
      emit(path, 0.0, drawn);
      return;
    }
    // Cut to the far box shrunk by the reach, so the stroke's outline stays inside the far box.
    const Rect cut_box = grown(far_box(), -reach);
    for (const detail::StrokePiece& piece : detail::clip_stroke(path, xf, cut_box)) {
      if (const auto pb = device_box(piece.path, xf)) {
        const Rect pd = grown(*pb, reach);
        if (overlaps(pd, canvas())) emit(piece.path, piece.start, pd);
      }
    }
  }

  void push(const Layer& layer) {
    Op op;
    op.kind = OpKind::Push;
    op.blend = layer.blend;
    op.opacity = clamp_unit(layer.opacity);
    op.bounds = canvas();
    if (layer.clip) {
      op.clip = true;
      op.rule = layer.clip_rule;
      op.xf = current_xf();
      op.bounds = Rect{};
      if (xf_ok && finite(*layer.clip)) {
        if (const auto box = device_box(*layer.clip, xf); box && overlaps(*box, canvas())) {
          if (within(*box, far_box())) {
            std::tie(op.first, op.count) = store_path(*layer.clip);
          } else {
            const BezPath cut = detail::clip_fill(*layer.clip, xf, far_box());
            std::tie(op.first, op.count) = store_path(cut);
            op.xf = store_transform(Affine::identity());
          }
          op.bounds = *box;
        }
      }
    }
    open_layers.push_back(static_cast<std::uint32_t>(ops.size()));
    ops.push_back(op);
  }

  void pop() {
    if (open_layers.empty()) return;
    Op op;
    op.kind = OpKind::Pop;
    op.pop = open_layers.back();  // a pop points back at its push, a push forward at its pop
    ops[open_layers.back()].pop = static_cast<std::uint32_t>(ops.size());
    open_layers.pop_back();
    ops.push_back(op);
  }

  void replay(std::uint8_t* pixels);
};

namespace {

void append_path(cairo_t* cr, std::span<const PathEl> els) {
  cairo_new_path(cr);
  Point cur{}, start{};
  bool has_point = false;
  auto ensure = [&] {
    if (!has_point) cairo_move_to(cr, cur.x, cur.y);
    has_point = true;
  };
  for (const PathEl& el : els) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        cairo_move_to(cr, el.p[0].x, el.p[0].y);
        start = cur = el.p[0];
        has_point = true;
        break;
      case PathElKind::LineTo:
        ensure();
        cairo_line_to(cr, el.p[0].x, el.p[0].y);
        cur = el.p[0];
        break;
      case PathElKind::QuadTo: {
        ensure();
        const Point c1 = cur + (el.p[0] - cur) * (2.0 / 3.0);
        const Point c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, el.p[1].x, el.p[1].y);
        cur = el.p[1];
        break;
      }
      case PathElKind::CubicTo:
        ensure();
        cairo_curve_to(cr, el.p[0].x, el.p[0].y, el.p[1].x, el.p[1].y, el.p[2].x, el.p[2].y);
        cur = el.p[2];
        break;
      case PathElKind::ClosePath:
        if (has_point) cairo_close_path(cr);
        cur = start;
        // cairo's current point is now the subpath's start, as ours is.
        break;
    }
  }
}

// Largest mask fill_through_mask makes, in pixels (bytes): 16 MB beside a picture of up to 2 GB.
// Shapes larger than that are few and have long rows, where cairo's own way costs little more.
constexpr std::int64_t kMaxMask = std::int64_t{1} << 24;

// Fills `path` (under `to_tile`, user space to tile pixels) with the source already set on `cr`, its
// pattern matrix locked to the op's user space, by rasterising the path's coverage into an A8 mask the
// size of the op's device box within the tile and compositing the source through it once.
// Why: cairo fills with a gradient or image source row by row, one pixman composite per row, and each
// such call has a fixed cost (pixman 0.42's general path clears its whole 24 KB scanline buffer and
// sets up the source every time) that outweighs the pixels of a small shape's row; a page of small
// gradient shapes spent most of its time there. A solid fill into A8 with an opaque source writes the coverage itself,
// and pixman composites a source through an A8 mask as cairo's row calls do, so the pixels are the
// plain fill's except where a gradient's stepping along a row starts from another pixel (a level at
// most).
// Returns false, drawing nothing, when the mask would be larger than kMaxMask; `buffer` is scratch
// kept between calls.
bool fill_through_mask(cairo_t* cr, const Op& op, std::span<const PathEl> path, const Rect& tile,
                       const Affine& to_tile, std::vector<std::uint8_t>& buffer) {
  // op.bounds holds every control point, so no coverage falls outside the box rounded out.
  const double x0 = std::floor(std::max(op.bounds.x0, tile.x0)) - tile.x0;
  const double y0 = std::floor(std::max(op.bounds.y0, tile.y0)) - tile.y0;
  const double x1 = std::ceil(std::min(op.bounds.x1, tile.x1)) - tile.x0;
  const double y1 = std::ceil(std::min(op.bounds.y1, tile.y1)) - tile.y0;
  if (!(x1 > x0) || !(y1 > y0)) return true;  // nothing of the shape on this tile
  const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  if (static_cast<std::int64_t>(stride) * h > kMaxMask) return false;
  buffer.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
  cairo_surface_t* mask = cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8, w, h, stride);
  cairo_t* mc = cairo_create(mask);
  const cairo_matrix_t m = cairo_of(Affine::translate(-x0, -y0) * to_tile);
  cairo_set_matrix(mc, &m);
  append_path(mc, path);
  cairo_set_fill_rule(mc, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(mc);
  cairo_destroy(mc);
  cairo_surface_flush(mask);
  // The mask lies in tile pixels; the source keeps the user space it was set in.
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, mask, x0, y0);
  cairo_surface_finish(mask);
  cairo_surface_destroy(mask);
  return true;
}

}  // namespace

void Context::Impl::replay(std::uint8_t* pixels) {
  // Sources, made once for all tiles.
  std::vector<cairo_pattern_t*> patterns(paints.size(), nullptr);
  std::vector<CairoImage> images;
  images.reserve(paints.size());
  std::vector<int> shifts(paints.size(), 0);
  std::vector<cairo_surface_t*> surfaces;
  std::vector<std::uint8_t> mask_buffer;
  auto pattern_for = [&](std::uint32_t i) {
    if (patterns[i]) return patterns[i];
    cairo_pattern_t* p = nullptr;
    const Paint& paint = paints[i];
    if (const auto* c = std::get_if<Rgba>(&paint)) {
      p = cairo_pattern_create_rgba(clamp_unit(c->r), clamp_unit(c->g), clamp_unit(c->b), clamp_unit(c->a));
    } else if (const auto* lg = std::get_if<LinearGradient>(&paint)) {
      p = cairo_pattern_create_linear(lg->p0.x, lg->p0.y, lg->p1.x, lg->p1.y);
      add_stops(p, lg->stops);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    } else if (const auto* rg = std::get_if<RadialGradient>(&paint)) {
      p = cairo_pattern_create_radial(rg->c0.x, rg->c0.y, rg->r0, rg->c1.x, rg->c1.y, rg->r1);
      add_stops(p, rg->stops);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    } else if (const auto* ip = std::get_if<ImagePaint>(&paint)) {
      images.push_back(to_cairo(*ip->image));
      CairoImage& ci = images.back();
      cairo_surface_t* s = cairo_image_surface_create_for_data(ci.bgra.data(), CAIRO_FORMAT_ARGB32, ci.width,
                                                               ci.height, ci.width * 4);
      surfaces.push_back(s);
      p = cairo_pattern_create_for_surface(s);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
      shifts[i] = ci.shift;
    }
    patterns[i] = p;
    return p;
  };

  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t ty = 0; ty < height; ty += kTile) {
    for (std::uint32_t tx = 0; tx < width; tx += kTile) {
      const std::uint32_t tw = std::min(kTile, width - tx), th = std::min(kTile, height - ty);
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          pixels + static_cast<std::size_t>(ty) * stride + static_cast<std::size_t>(tx) * 4, CAIRO_FORMAT_ARGB32,
          static_cast<int>(tw), static_cast<int>(th), static_cast<int>(stride));
      cairo_t* cr = cairo_create(surface);
      const Rect tile{static_cast<double>(tx), static_cast<double>(ty), static_cast<double>(tx + tw),
                      static_cast<double>(ty + th)};
      const Affine to_tile = Affine::translate(-static_cast<double>(tx), -static_cast<double>(ty));
      auto set_matrix = [&](std::uint32_t xf) {
        const cairo_matrix_t m = cairo_of(to_tile * transforms[xf]);
        cairo_set_matrix(cr, &m);
      };
      auto set_source = [&](const Op& op) {
        cairo_pattern_t* p = pattern_for(op.paint);
        if (!std::holds_alternative<Rgba>(paints[op.paint])) {
          // The pattern matrix maps user space to pattern space: the paint transform's inverse, then
          // down to a halved image's own pixels.
          cairo_matrix_t m = cairo_of(*transforms[op.paint_xf].inverse());
          if (shifts[op.paint] > 0) {
            cairo_matrix_t half;
            const double f = std::ldexp(1.0, -shifts[op.paint]);
            cairo_matrix_init_scale(&half, f, f);
            cairo_matrix_multiply(&m, &m, &half);
          }
          cairo_pattern_set_matrix(p, &m);
        }
        cairo_set_source(cr, p);
      };

      for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        const std::span<const PathEl> path(arena.data() + op.first, op.count);
        switch (op.kind) {
          case OpKind::Fill:
            if (!overlaps(op.bounds, tile)) break;
            set_matrix(op.xf);
            set_source(op);
            if (std::holds_alternative<Rgba>(paints[op.paint]) ||
                !fill_through_mask(cr, op, path, tile, to_tile * transforms[op.xf], mask_buffer)) {
              append_path(cr, path);
              cairo_set_fill_rule(cr, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
              cairo_fill(cr);
            }
            break;
          case OpKind::Stroke: {
            if (!overlaps(op.bounds, tile)) break;
            const StoredStroke& s = strokes[op.stroke];
            set_matrix(op.xf);
            set_source(op);
            append_path(cr, path);
            cairo_set_line_width(cr, s.width);
            cairo_set_miter_limit(cr, s.miter_limit);
            cairo_set_line_join(cr, s.join == Join::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : s.join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
            cairo_set_line_cap(cr, s.cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                                   : s.cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
            cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.period > 0.0 ? s.dashes.size() : 0), op.dash_offset);
            cairo_stroke(cr);
            break;
          }
          case OpKind::Push:
            if (op.clip && !overlaps(op.bounds, tile)) {
              i = op.pop;  // nothing of this layer can reach the tile
              break;
            }
            cairo_save(cr);
            if (op.clip) {
              set_matrix(op.xf);
              if (op.count > 0) {
                append_path(cr, path);
              } else {
                cairo_new_path(cr);
                cairo_rectangle(cr, 0, 0, 0, 0);
              }
              cairo_set_fill_rule(cr, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
              cairo_clip(cr);
            }
            cairo_push_group(cr);
            // Drawing into the group unclipped keeps the clip's anti-aliased edge from being applied
            // twice (once into the group, once when it is painted), which darkens and thins edges.
            // The group's surface is still only as large as the clip.
            cairo_reset_clip(cr);
            break;
          case OpKind::Pop: {
            const Op& pushed = ops[op.pop];
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, operator_of(pushed.blend));
            cairo_paint_with_alpha(cr, pushed.opacity);
            cairo_restore(cr);
            break;
          }
        }
      }
      cairo_destroy(cr);
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
    }
  }
  for (cairo_pattern_t* p : patterns) {
    if (p) cairo_pattern_destroy(p);
  }
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);

  // B, G, R, A to R, G, B, A.
  const std::size_t n = static_cast<std::size_t>(width) * height * 4;
  for (std::size_t i = 0; i < n; i += 4) std::swap(pixels[i], pixels[i + 2]);
}

std::pair<std::uint32_t, std::uint32_t> clamp_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t w = std::clamp<std::uint32_t>(width, 1, kMaxSide);
  const std::uint32_t h = std::clamp<std::uint32_t>(height, 1, kMaxSide);
  return {w, static_cast<std::uint32_t>(std::min<std::uint64_t>(h, kMaxPixels / w))};
}

Context::Context(std::uint32_t width, std::uint32_t height, std::uint16_t threads) : impl_(std::make_unique<Impl>()) {
  std::tie(impl_->width, impl_->height) = clamp_size(width, height);
  impl_->threads = threads;
}

Context::~Context() = default;
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;

std::uint32_t Context::width() const { return impl_->width; }
std::uint32_t Context::height() const { return impl_->height; }
std::uint16_t Context::threads() const { return impl_->threads; }

void Context::reset() {
  Impl& m = *impl_;
  m.ops.clear();
  m.arena.clear();
  m.transforms.clear();
  m.paints.clear();
  m.strokes.clear();
  m.open_layers.clear();
  m.xf = Affine::identity();
  m.xf_ok = true;
  m.xf_index.reset();
  m.paint = Rgba{};
  m.paint_ok = true;
  m.paint_index.reset();
  m.paint_xf = Affine::identity();
  m.stroke = checked(StrokeStyle{});
  m.stroke_index.reset();
}

void Context::set_transform(const Affine& transform) {
  impl_->xf = transform;
  impl_->xf_ok = usable(transform);
  impl_->xf_index.reset();
}

const Affine& Context::transform() const { return impl_->xf; }

void Context::set_paint(Paint paint) {
  impl_->paint_ok = paint_geometry_ok(paint);
  impl_->paint = std::move(paint);
  impl_->paint_index.reset();
}

void Context::set_paint_transform(const Affine& transform) { impl_->paint_xf = transform; }
void Context::reset_paint_transform() { impl_->paint_xf = Affine::identity(); }

void Context::set_stroke(StrokeStyle style) {
  impl_->stroke = checked(style);
  impl_->stroke_index.reset();
}

void Context::fill_path(const BezPath& path, FillRule rule) { impl_->fill(path, rule); }
void Context::stroke_path(const BezPath& path) { impl_->stroke_path(path); }

void Context::fill_rect(const Rect& rect) {
  BezPath p;
  p.move_to({rect.x0, rect.y0});
  p.line_to({rect.x1, rect.y0});
  p.line_to({rect.x1, rect.y1});
  p.line_to({rect.x0, rect.y1});
  p.close_path();
  impl_->fill(p, FillRule::NonZero);
}

void Context::push_layer(const Layer& layer) { impl_->push(layer); }
void Context::pop_layer() { impl_->pop(); }

bool Context::render_to_buffer(std::span<std::uint8_t> pixels) {
  if (pixels.size() != static_cast<std::size_t>(impl_->width) * impl_->height * 4) return false;
  std::memset(pixels.data(), 0, pixels.size());
  while (!impl_->open_layers.empty()) impl_->pop();
  impl_->replay(pixels.data());
  return true;
}

std::vector<RecordedCall> Context::recorded() const {
  const Impl& m = *impl_;
  std::vector<RecordedCall> out;
  out.reserve(m.ops.size());
  for (const Op& op : m.ops) {
    RecordedCall call;
    call.kind = op.kind == OpKind::Fill     ? RecordedCall::Kind::Fill
                : op.kind == OpKind::Stroke ? RecordedCall::Kind::Stroke
                : op.kind == OpKind::Push   ? RecordedCall::Kind::Push
                                            : RecordedCall::Kind::Pop;
    if (op.kind == OpKind::Fill || op.kind == OpKind::Stroke || (op.kind == OpKind::Push && op.clip)) {
      call.transform = m.transforms[op.xf];
      call.path.elements.assign(m.arena.begin() + op.first, m.arena.begin() + op.first + op.count);
    }
    if (op.kind == OpKind::Fill || op.kind == OpKind::Stroke) {
      call.paint = m.paints[op.paint];
      call.paint_transform = m.transforms[op.paint_xf];
    }
    if (op.kind == OpKind::Stroke) {
      const StoredStroke& s = m.strokes[op.stroke];
      call.stroke = StrokeStyle{s.width, s.miter_limit, s.join, s.cap, s.dashes, op.dash_offset};
    }
    call.rule = op.rule;
    call.clip = op.clip;
    call.blend = op.blend;
    call.opacity = op.opacity;
    call.bounds = op.bounds;
    out.push_back(std::move(call));
  }
  return out;
}

Rendered Context::render() {
  Rendered out;
  out.width = impl_->width;
  out.height = impl_->height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  while (!impl_->open_layers.empty()) impl_->pop();
  impl_->replay(out.pixels.data());
  return out;
}

}  // namespace qv::raster
