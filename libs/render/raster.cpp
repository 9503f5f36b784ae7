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
//   little-endian machines this runs on. The buffer is swizzled to R, G, B, A once per tile or band,
//   after it is drawn.
// - pixman keeps a source's transform in 16.16 fixed point, and cairo corrects its rounding at the
//   centre of each drawing's area on the target; the same gradient or image drawn on surfaces at
//   different places (bands, tiles) is then a level apart here and there. Gradient and image paints
//   are therefore worked out here, from each pixel's device position (detail::PaintPixels), and
//   composited through the shape's coverage mask; cairo only ever sees them moved by whole pixels.
// - Otherwise rasterising gives the same pixels on any surface whose origin lies a whole number of
//   pixels away (device coordinates are fixed point, and the scan converter steps edges exactly), so
//   bands, tiles and the aligned surfaces of filter layers give the bytes of one whole surface, with
//   one exception found by replaying random strokes: lines wider than about 2^18 pixels gain or lose
//   an edge pixel (see kBandedStrokeWidth). A shape cut by a surface's left or right side is another
//   matter: the cut edges' coverage is rounded cairo's own way, a level apart here and there from the
//   same shape drawn whole (see Stamps::fits); cuts at a surface's top and bottom change nothing.
// - A new surface (a group's, an image surface made here) is marked clear, and cairo composites a fill
//   drawn over with a translucent colour on a clear surface another way (its result is a level apart
//   here and there from the same fill on a surface that is not clear); the mark goes with the first
//   drawing. A band's group or filter surface that an earlier fill did not reach would then draw the
//   next fill unlike the whole image's, so those surfaces are marked dirty before anything is drawn on
//   them: every fill on them is composited alike, wherever the band lies. (A layer that draws nothing
//   in a band keeps its clear surface there and is passed over when popped, as before.)
// - cairo has no filters. A filter layer is drawn into an image surface of its own (the area its
//   output can reach, grown by the blur's reach and cut to the layer's content), blurred there by
//   detail::blur and painted back as a surface pattern.
//
// The file in order: cairo's functions, opened on first use (Cairo); geometry and matrix checks made
// as calls are recorded (usable, finite, far_clip and the box helpers); the stored forms of strokes,
// filters and ops (StoredStroke, StoredFilter, Op); the recording (Context); the replay: paths as cairo
// takes them, targets, masks and filters (walk_path, Target, paint_through_mask, apply_filter); the
// mask stamps; the threaded replay in bands; and the public entry points at the end.
#include "render/raster.hpp"

#include <cairo.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>
#include <unordered_map>

#include "base/handoff.hpp"
#include "base/log.hpp"
#include "base/shared_library.hpp"
#include "render/detail/blur.hpp"
#include "render/detail/far_clip.hpp"
#include "render/detail/numbers.hpp"
#include "render/detail/paint_pixels.hpp"

static_assert(std::endian::native == std::endian::little, "the swizzle assumes B, G, R, A in memory");

namespace qv::raster {
namespace {

// The functions of cairo this file calls. cairo is opened the first time a picture is replayed, not
// linked: with pixman and the X libraries it brings it cost every start some 2 ms, while many runs
// (an export of text alone, a script) draw no picture. Where it cannot be opened, a replay draws
// nothing, leaving the buffer as it was, and the log says why once.
// Each function as X(its name here, cairo's name).
#define QV_RASTER_CAIRO(X)                                              \
  X(clip, cairo_clip)                                                   \
  X(close_path, cairo_close_path)                                       \
  X(create, cairo_create)                                               \
  X(curve_to, cairo_curve_to)                                           \
  X(destroy, cairo_destroy)                                             \
  X(fill, cairo_fill)                                                   \
  X(format_stride_for_width, cairo_format_stride_for_width)             \
  X(get_group_target, cairo_get_group_target)                           \
  X(get_source, cairo_get_source)                                       \
  X(get_target, cairo_get_target)                                       \
  X(identity_matrix, cairo_identity_matrix)                             \
  X(image_surface_create, cairo_image_surface_create)                   \
  X(image_surface_create_for_data, cairo_image_surface_create_for_data) \
  X(image_surface_get_data, cairo_image_surface_get_data)               \
  X(image_surface_get_stride, cairo_image_surface_get_stride)           \
  X(line_to, cairo_line_to)                                             \
  X(mask_surface, cairo_mask_surface)                                   \
  X(matrix_init, cairo_matrix_init)                                     \
  X(move_to, cairo_move_to)                                             \
  X(new_path, cairo_new_path)                                           \
  X(paint, cairo_paint)                                                 \
  X(paint_with_alpha, cairo_paint_with_alpha)                           \
  X(pattern_create_for_surface, cairo_pattern_create_for_surface)       \
  X(pattern_destroy, cairo_pattern_destroy)                             \
  X(pattern_set_filter, cairo_pattern_set_filter)                       \
  X(pattern_set_matrix, cairo_pattern_set_matrix)                       \
  X(pop_group_to_source, cairo_pop_group_to_source)                     \
  X(push_group, cairo_push_group)                                       \
  X(rectangle, cairo_rectangle)                                         \
  X(reset_clip, cairo_reset_clip)                                       \
  X(restore, cairo_restore)                                             \
  X(save, cairo_save)                                                   \
  X(set_dash, cairo_set_dash)                                           \
  X(set_fill_rule, cairo_set_fill_rule)                                 \
  X(set_line_cap, cairo_set_line_cap)                                   \
  X(set_line_join, cairo_set_line_join)                                 \
  X(set_line_width, cairo_set_line_width)                               \
  X(set_matrix, cairo_set_matrix)                                       \
  X(set_miter_limit, cairo_set_miter_limit)                             \
  X(set_operator, cairo_set_operator)                                   \
  X(set_source, cairo_set_source)                                       \
  X(set_source_rgba, cairo_set_source_rgba)                             \
  X(set_source_surface, cairo_set_source_surface)                       \
  X(stroke, cairo_stroke)                                               \
  X(surface_destroy, cairo_surface_destroy)                             \
  X(surface_finish, cairo_surface_finish)                               \
  X(surface_flush, cairo_surface_flush)                                 \
  X(surface_mark_dirty, cairo_surface_mark_dirty)                       \
  X(surface_status, cairo_surface_status)

struct Cairo {
  QV_RASTER_CAIRO(QV_LIBRARY_MEMBER)
  bool ok = false;
};

const Cairo& cairo_lib() {
  static const Cairo functions = [] {
    static shared_library::Library library("libcairo.so.2");
    Cairo f;
    f.ok = true QV_RASTER_CAIRO(QV_LIBRARY_BIND);
    if (!f.ok) log::error("quorvel_render", "pictures cannot be drawn: " + library.error());
    return f;
  }();
  return functions;
}
#undef QV_RASTER_CAIRO

// Largest side of one cairo image surface (see the top of the file).
constexpr std::uint32_t kTile = 16'384;
// cairo strokes a line wider than about 2^18 pixels a little differently on surfaces at different
// places (a pixel of its edge comes and goes), so a recording holding one wider than this is not cut
// into bands.
constexpr double kBandedStrokeWidth = 131'072.0;  // 2^17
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
Rect grown_xy(const Rect& r, double dx, double dy) { return {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy}; }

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
  cairo_lib().matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  return cm;
}

// A stroke style as it is replayed: checked, its dashes usable by cairo or empty.
struct StoredStroke {
  double width = 1.0;
  double miter_limit = 4.0;
  Join join = Join::Miter;
  Cap cap = Cap::Butt;
  // Shared by the copies the recording takes of the style (one for each stroked path, and each piece
  // of a path cut to the far box): a pattern may hold a million dashes, and each copy of them was
  // megabytes of fresh memory. Null when solid.
  std::shared_ptr<const std::vector<double>> dashes;
  double dash_offset = 0.0;
  double period = 0.0;  // of the dash pattern; 0 when solid
  std::span<const double> dash_list() const { return dashes ? std::span<const double>(*dashes) : std::span<const double>(); }
};

StoredStroke checked(StrokeStyle s) {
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
    out.period = s.dashes.size() % 2 == 1 ? 2.0 * sum : sum;
    out.dashes = std::make_shared<const std::vector<double>>(std::move(s.dashes));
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

// Deviations past this many device pixels are blurred at a reduced resolution (see StoredFilter).
constexpr double kFullResolutionSigma = 64.0;
// A deviation is capped here: a blur this wide spreads anything the far box holds to less than one
// level of 255, so the cap changes nothing the image can show.
constexpr double kMaxSigma = 8'388'608.0;  // 2^23

// A box that holds nothing; uniting with it gives the other box.
constexpr Rect kNothing{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

Rect united(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Rect intersected(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
bool is_empty(const Rect& r) { return !(r.x0 < r.x1) || !(r.y0 < r.y1); }
Rect moved(const Rect& r, Vec2 v) { return {r.x0 + v.x, r.y0 + v.y, r.x1 + v.x, r.y1 + v.y}; }

// A filter as it is replayed, in device pixels.
struct StoredFilter {
  bool shadow = false;
  double sigma_x = 0, sigma_y = 0;  // across and down
  Vec2 offset;
  Rgba color;
  // Device pixels per pixel of the layer's own surface across and down: 1, or the power of two that
  // brings a deviation past kFullResolutionSigma back under it, and never finer than the filter layer
  // it lies in (a fine surface under a coarse one would cover its area at full resolution for
  // nothing).
  double step_x = 1, step_y = 1;
  Filter given;  // as pushed, the deviation cleaned, for recorded()

  // How far beyond what it holds the layer's output reaches (before the offset), in device pixels:
  // the blur's reach at the reduced resolution and one pixel of it more for the alignment.
  double reach_x() const { return (detail::blur_reach(sigma_x / step_x) + 1) * step_x; }
  double reach_y() const { return (detail::blur_reach(sigma_y / step_y) + 1) * step_y; }
};

// The reduction step for a deviation: the smallest power of two that brings it to at most
// kFullResolutionSigma, and at least `floor`.
double step_for(double sigma, double floor) {
  double step = 1;
  while (sigma / step > kFullResolutionSigma) step *= 2;
  return std::max(step, floor);
}

struct Op {
  OpKind kind = OpKind::Fill;
  FillRule rule = FillRule::NonZero;
  Blend blend = Blend::Normal;
  bool clip = false;  // push: clipped (a clip with no elements is empty)
  float opacity = 1.0f;
  std::uint32_t first = 0, count = 0;  // path elements in the arena
  std::int32_t shared = -1;            // fill: index of its held path (fill_shared_path), -1 for the arena
  bool stamps = false;                 // fill: a held path, which the replay may stamp
  std::uint32_t xf = 0;                // transform (user to device)
  std::uint32_t paint = 0;
  std::uint32_t paint_xf = 0;          // paint to user space
  std::uint32_t stroke = 0;
  double dash_offset = 0.0;            // stroke: reduced to one period
  Rect bounds;                         // device area an operation can touch (push: the clip's)
  std::uint32_t pop = 0;               // push: index of its pop (0 while open); pop: index of its push
  std::int32_t filter = -1;            // push: index of its filter, -1 for none
  Rect content = kNothing;             // push: device area its calls (nested layers' output) can touch
};

// Replay pieces, defined below the recording.
struct Target;
struct Images;
struct Stamps;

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
  if (const auto* pp = std::get_if<PicturePaint>(&paint)) return pp->picture != nullptr;
  return true;
}

}  // namespace

struct Context::Impl {
  std::uint32_t width = 1, height = 1;
  std::uint16_t threads = 0;

  // The recording.
  std::vector<Op> ops;
  std::vector<PathEl> arena;
  std::vector<std::shared_ptr<const BezPath>> shared_paths;  // held by fills of fill_shared_path
  // What fill_shared_path found of each path it was given: whether its coordinates are finite and the
  // box of its control points. The path is held so that its address stays its own.
  struct SharedInfo {
    std::shared_ptr<const BezPath> path;
    bool finite = false;
    std::optional<Rect> box;
  };
  std::unordered_map<const BezPath*, SharedInfo> shared_info;
  std::vector<Affine> transforms;
  std::vector<Paint> paints;
  std::vector<StoredStroke> strokes;
  std::vector<StoredFilter> filters;
  // The recording replays on the calling thread alone: it holds a filter layer (whose blur reaches
  // across band edges) or a stroke wider than kBandedStrokeWidth.
  bool one_thread = false;
  std::vector<std::uint32_t> open_layers;  // indices of pushes not yet popped
  // For each open layer: the device area whose calls can still show in the image (a filter layer's
  // output comes from beyond what it shows, by its reach and against its offset), and the reduction
  // steps of the innermost filter layer around it.
  struct Scope {
    Rect cull;
    double step_x = 1, step_y = 1;
  };
  std::vector<Scope> scopes;

  // The worker threads of `threads`, made on the first banded replay.
  mutable std::unique_ptr<tbb::task_arena> workers;
  // The masks of held paths kept across replays (keep_masks_in); none: each replay makes its own.
  std::shared_ptr<KeptMasks> kept_masks;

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
  Rect cull() const { return scopes.empty() ? canvas() : scopes.back().cull; }

  // A call that can touch `r` has been recorded into the innermost open layer.
  void note(const Rect& r) {
    if (!open_layers.empty()) ops[open_layers.back()].content = united(ops[open_layers.back()].content, r);
  }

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
  std::span<const PathEl> path_of(const Op& op) const {
    if (op.shared >= 0) return shared_paths[static_cast<std::size_t>(op.shared)]->elements;
    return {arena.data() + op.first, op.count};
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
    if (!box || !overlaps(*box, cull())) return;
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
    note(op.bounds);
    ops.push_back(op);
  }

  // As fill, the path held rather than copied; one reaching past the far box is cut and copied.
  void fill_shared(std::shared_ptr<const BezPath> path, FillRule rule) {
    if (!path || !xf_ok || path->empty() || !paint_usable(xf)) return;
    auto [at, added] = shared_info.try_emplace(path.get());
    SharedInfo& info = at->second;
    if (added) {
      info.path = path;
      info.finite = finite(*path);
      info.box = device_box(*path, Affine::identity());
    }
    fill_kept(std::move(path), HeldFacts{info.finite, info.box}, rule, true);
  }

  // As fill, the path held rather than copied and what fill finds of it (its coordinates finite, the
  // box of its points) given; drawn as fill draws it, stamped as fill_shared's are. One reaching past
  // the far box is cut and copied. Such a path (a line of text's outlines) is rarely filled twice in
  // one replay, so its mask pays for itself only when kept for the replays after (kept_masks).
  void fill_held(std::shared_ptr<const BezPath> path, const HeldFacts& facts, FillRule rule) {
    if (!path || !xf_ok || path->empty() || !paint_usable(xf)) return;
    fill_kept(std::move(path), facts, rule, true);
  }

  // The fill of a held path of fill_shared or fill_held, `facts` found of its points; with `stamps`
  // the replay may stamp it.
  void fill_kept(std::shared_ptr<const BezPath> path, const HeldFacts& facts, FillRule rule, bool stamps) {
    if (!facts.finite) return;
    // Without a turn or skew each coordinate maps on its own and in order (rounding keeps order), so
    // the corners of the box give the box device_box would find.
    std::optional<Rect> box;
    if (xf.b == 0 && xf.c == 0) {
      if (facts.box) box = Rect::from_points(xf.apply({facts.box->x0, facts.box->y0}), xf.apply({facts.box->x1, facts.box->y1}));
    } else {
      box = device_box(*path, xf);
    }
    if (!box || !overlaps(*box, cull())) return;
    if (!within(*box, far_box())) {
      fill(*path, rule);
      return;
    }
    Op op;
    op.kind = OpKind::Fill;
    op.rule = rule;
    op.paint = current_paint();
    op.shared = static_cast<std::int32_t>(shared_paths.size());
    op.stamps = stamps;
    shared_paths.push_back(std::move(path));
    op.xf = current_xf();
    op.paint_xf = store_transform(paint_xf);
    op.bounds = *box;
    note(op.bounds);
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
    if (2.0 * half > kBandedStrokeWidth) one_thread = true;
    if (s.join == Join::Miter) s.miter_limit = std::min(s.miter_limit, std::max(1.0, kFar / half));
    const double reach =
        half * std::max({s.join == Join::Miter ? s.miter_limit : 1.0, s.cap == Cap::Square ? std::sqrt(2.0) : 1.0, 1.0}) + 1.0;
    const Rect drawn = grown(*box, reach);
    if (!overlaps(drawn, cull())) return;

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
      if (ps.period > 0.0 && polygon_length(p) / ps.period * static_cast<double>(ps.dash_list().size()) >
                                 StrokeStyle::kMaxDashes) {
        ps.dashes.reset();
        ps.period = 0.0;
      }
      if (ps.period > 0.0) op.dash_offset = reduced_offset(ps.dash_offset + along, ps.period);
      if (ps.width == stroke.width && ps.miter_limit == stroke.miter_limit && ps.period == stroke.period) {
        op.stroke = current_stroke();
      } else {
        strokes.push_back(std::move(ps));
        op.stroke = static_cast<std::uint32_t>(strokes.size() - 1);
      }
      note(op.bounds);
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
        if (overlaps(pd, cull())) emit(piece.path, piece.start, pd);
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
        if (const auto box = device_box(*layer.clip, xf); box && overlaps(*box, cull())) {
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
    Scope scope = scopes.empty() ? Scope{canvas()} : scopes.back();
    if (layer.clip) scope.cull = intersected(scope.cull, op.bounds);
    if (!std::holds_alternative<std::monostate>(layer.filter)) {
      const StoredFilter f = stored_filter(layer.filter, scope);
      // What the layer draws shows after the offset, and reaches its neighbours by the blur.
      scope.cull = grown_xy(moved(scope.cull, -f.offset), f.reach_x(), f.reach_y());
      scope.step_x = f.step_x;
      scope.step_y = f.step_y;
      op.filter = static_cast<std::int32_t>(filters.size());
      filters.push_back(f);
      one_thread = true;
    }
    open_layers.push_back(static_cast<std::uint32_t>(ops.size()));
    scopes.push_back(scope);
    ops.push_back(op);
  }

  // A filter in device pixels under the current transform.
  StoredFilter stored_filter(const Filter& filter, const Scope& scope) const {
    StoredFilter f;
    double sigma = 0;
    if (const auto* b = std::get_if<Blur>(&filter)) {
      sigma = b->sigma;
    } else if (const auto* sh = std::get_if<Shadow>(&filter)) {
      f.shadow = true;
      sigma = sh->sigma;
      f.color = sh->color;
      if (xf_ok && is_finite(Point{sh->offset.x, sh->offset.y})) {
        const Vec2 v = xf.apply_vector(sh->offset);
        if (is_finite(Point{v.x, v.y})) f.offset = v;
      }
    }
    if (!(sigma > 0) || !std::isfinite(sigma)) sigma = 0;
    if (xf_ok) {
      const double sx = sigma * std::hypot(xf.a, xf.c), sy = sigma * std::hypot(xf.b, xf.d);
      f.sigma_x = std::isfinite(sx) ? std::min(sx, kMaxSigma) : kMaxSigma;
      f.sigma_y = std::isfinite(sy) ? std::min(sy, kMaxSigma) : kMaxSigma;
    }
    f.step_x = step_for(f.sigma_x, scope.step_x);
    f.step_y = step_for(f.sigma_y, scope.step_y);
    f.given = filter;
    if (auto* b = std::get_if<Blur>(&f.given)) b->sigma = sigma;
    if (auto* sh = std::get_if<Shadow>(&f.given)) sh->sigma = sigma;
    return f;
  }

  void pop() {
    if (open_layers.empty()) return;
    const std::uint32_t at = open_layers.back();
    Op op;
    op.kind = OpKind::Pop;
    op.pop = at;  // a pop points back at its push, a push forward at its pop
    ops[at].pop = static_cast<std::uint32_t>(ops.size());
    open_layers.pop_back();
    scopes.pop_back();
    ops.push_back(op);
    // What the layer can leave on the one below: nothing for the compositions that only take away.
    const Op& pushed = ops[at];
    if (pushed.blend == Blend::DestinationIn || pushed.blend == Blend::DestinationOut || is_empty(pushed.content)) return;
    Rect out = pushed.content;
    if (pushed.filter >= 0) {
      const StoredFilter& f = filters[static_cast<std::size_t>(pushed.filter)];
      out = moved(grown_xy(out, f.reach_x(), f.reach_y()), f.offset);
    }
    if (pushed.clip) out = intersected(out, pushed.bounds);
    if (!is_empty(out)) note(out);
  }

  // Draws the recording into `pixels` (width × height × 4 bytes, overwritten whole) as R, G, B, A.
  // `cleared` says every byte is zero already (a buffer just made), so the bands are not cleared
  // again before they are drawn: a fresh image is then written over once rather than twice.
  void replay(std::uint8_t* pixels, std::uint16_t with_threads, bool cleared = false) const {
    replay(pixels, with_threads, nullptr, 0, true, cleared);
  }
  // The same, the blurs (and the pictures painted) sharing `shared` when it is given, `depth` levels
  // of pictures down, as R, G, B, A or as cairo's B, G, R, A.
  void replay(std::uint8_t* pixels, std::uint16_t with_threads, const detail::ParallelFor* shared, int depth,
              bool rgba, bool cleared = false) const;
  void draw_target(const Target& root, const Images& images, const Stamps& stamps,
                   const detail::ParallelFor& parallel) const;
  Images convert_images(const detail::ParallelFor& parallel, int depth) const;
  Stamps make_stamps(const detail::ParallelFor& parallel) const;
};

namespace {

// The points of a path as cairo is given them, in order: `move`, `line`, `curve` (quadratic pieces
// raised to cubic ones) and `close`, a path not starting with a move starting at (0, 0).
template <class Move, class Line, class Curve, class Close>
void walk_path(std::span<const PathEl> els, Move&& move, Line&& line, Curve&& curve, Close&& close) {
  Point cur{}, start{};
  bool has_point = false;
  auto ensure = [&] {
    if (!has_point) move(cur);
    has_point = true;
  };
  for (const PathEl& el : els) {
    switch (el.kind) {
      case PathElKind::MoveTo:
        move(el.p[0]);
        start = cur = el.p[0];
        has_point = true;
        break;
      case PathElKind::LineTo:
        ensure();
        line(el.p[0]);
        cur = el.p[0];
        break;
      case PathElKind::QuadTo: {
        ensure();
        const Point c1 = cur + (el.p[0] - cur) * (2.0 / 3.0);
        const Point c2 = el.p[1] + (el.p[0] - el.p[1]) * (2.0 / 3.0);
        curve(c1, c2, el.p[1]);
        cur = el.p[1];
        break;
      }
      case PathElKind::CubicTo:
        ensure();
        curve(el.p[0], el.p[1], el.p[2]);
        cur = el.p[2];
        break;
      case PathElKind::ClosePath:
        if (has_point) close();
        cur = start;
        // cairo's current point is now the subpath's start, as ours is.
        break;
    }
  }
}

void append_path(cairo_t* cr, std::span<const PathEl> els) {
  cairo_lib().new_path(cr);
  walk_path(
      els, [&](Point p) { cairo_lib().move_to(cr, p.x, p.y); },
      [&](Point p) { cairo_lib().line_to(cr, p.x, p.y); },
      [&](Point a, Point b, Point c) { cairo_lib().curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y); },
      [&] { cairo_lib().close_path(cr); });
}

// A point mapped as cairo maps it under its matrix (cairo_matrix_transform_point, which works in this
// order: the linear part, then the shift), to the bit: the program is built for x86-64 without fused
// multiply-adds, as cairo is, so neither contracts the products and sums.
Point cairo_mapped(const cairo_matrix_t& m, Point p) {
  const double x = m.xx * p.x + m.xy * p.y, y = m.yx * p.x + m.yy * p.y;
  return Point{x + m.x0, y + m.y0};
}

// The path as append_path gives it under the matrix `m`, on a surface without a device transform: its
// points are mapped here (cairo_mapped) and handed to cairo under its identity matrix, which leaves
// them as they are. cairo holds the same fixed-point path to the bit, without a call into its matrix
// code a point. The context's matrix is `m` afterwards, as after append_path under it.
void append_mapped_path(cairo_t* cr, std::span<const PathEl> els, const cairo_matrix_t& m) {
  const auto map = [&m](Point p) { return cairo_mapped(m, p); };
  cairo_lib().identity_matrix(cr);
  cairo_lib().new_path(cr);
  walk_path(
      els,
      [&](Point p) {
        const Point d = map(p);
        cairo_lib().move_to(cr, d.x, d.y);
      },
      [&](Point p) {
        const Point d = map(p);
        cairo_lib().line_to(cr, d.x, d.y);
      },
      [&](Point a, Point b, Point c) {
        const Point da = map(a), db = map(b), dc = map(c);
        cairo_lib().curve_to(cr, da.x, da.y, db.x, db.y, dc.x, dc.y);
      },
      [&] { cairo_lib().close_path(cr); });
  cairo_lib().set_matrix(cr, &m);
}

// One surface the replay draws into: a tile or band of the caller's buffer, or the surface of a
// filter layer. Areas are in device pixels; `to_local` maps them to the surface's own pixels and
// `from_local` back, both exactly (whole-pixel moves and powers of two).
struct Target {
  cairo_t* cr = nullptr;
  Rect area;
  Affine to_local, from_local;
  int width = 0, height = 0;
};

Rect local_box(const Target& t, const Rect& device) {
  const Point a = t.to_local.apply({device.x0, device.y0}), b = t.to_local.apply({device.x1, device.y1});
  return Rect::from_points(a, b);
}

// The pixels of every image paint converted for cairo, and of every picture painted drawn, once per
// replay and shared by its bands.
struct Images {
  std::vector<std::shared_ptr<const detail::BgraImage>> images;
  std::vector<int> of_paint;  // per paint: its index in `images`, -1 for other paints
};

// Largest piece of a painted fill or stroke drawn at once, in pixels: its coverage mask takes one
// byte a pixel and its paint four.
constexpr int kPaintPiece = 1 << 20;

void set_stroke_style(cairo_t* cr, const StoredStroke& s, double dash_offset) {
  cairo_lib().set_line_width(cr, s.width);
  cairo_lib().set_miter_limit(cr, s.miter_limit);
  cairo_lib().set_line_join(cr, s.join == Join::Round   ? CAIRO_LINE_JOIN_ROUND
                                : s.join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  cairo_lib().set_line_cap(cr, s.cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                               : s.cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_lib().set_dash(cr, s.dash_list().data(), static_cast<int>(s.period > 0.0 ? s.dash_list().size() : 0),
                       dash_offset);
}

// Fills `path` by the op's rule, or strokes it in `stroke`'s style, with the source and matrix set.
void draw_shape(cairo_t* cr, const Op& op, std::span<const PathEl> path, const StoredStroke* stroke) {
  append_path(cr, path);
  if (stroke != nullptr) {
    set_stroke_style(cr, *stroke, op.dash_offset);
    cairo_lib().stroke(cr);
  } else {
    cairo_lib().set_fill_rule(
        cr, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_lib().fill(cr);
  }
}

// Scratch buffers of one replay, kept between the calls that paint through a mask.
struct PaintScratch {
  std::vector<std::uint8_t> mask, paint;
};

// Fills or strokes `path` (`to_local`: user space to the target's pixels) with a gradient or image
// paint: the shape's coverage is rasterised into an A8 mask over its box on the target, piece by
// piece, the paint worked out for the same pixels (detail::PaintPixels, from their device positions
// alone), and the paint composited through the mask, both placed at whole pixels.
void paint_through_mask(const Target& t, const Op& op, std::span<const PathEl> path, const Affine& to_local,
                        const StoredStroke* stroke, const detail::PaintPixels& paint, PaintScratch& scratch) {
  // op.bounds holds every control point (and a stroke's reach), so no coverage falls outside the box
  // rounded out.
  const Rect box = local_box(t, intersected(op.bounds, t.area));
  const double x0 = std::max(std::floor(box.x0), 0.0), y0 = std::max(std::floor(box.y0), 0.0);
  const double x1 = std::min(std::ceil(box.x1), static_cast<double>(t.width));
  const double y1 = std::min(std::ceil(box.y1), static_cast<double>(t.height));
  if (!(x1 > x0) || !(y1 > y0)) return;
  const int w = static_cast<int>(x1 - x0);
  const int mask_stride = cairo_lib().format_stride_for_width(CAIRO_FORMAT_A8, w);
  const int rows_per_piece = std::max(1, kPaintPiece / w);
  const Affine& from = t.from_local;
  cairo_lib().identity_matrix(t.cr);
  for (int top = static_cast<int>(y0); top < static_cast<int>(y1); top += rows_per_piece) {
    const int h = std::min(rows_per_piece, static_cast<int>(y1) - top);
    scratch.mask.assign(static_cast<std::size_t>(mask_stride) * static_cast<std::size_t>(h), 0);
    scratch.paint.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    cairo_surface_t* mask =
        cairo_lib().image_surface_create_for_data(scratch.mask.data(), CAIRO_FORMAT_A8, w, h, mask_stride);
    cairo_t* mc = cairo_lib().create(mask);
    const cairo_matrix_t m = cairo_of(Affine::translate(-x0, -top) * to_local);
    cairo_lib().set_matrix(mc, &m);
    draw_shape(mc, op, path, stroke);
    cairo_lib().destroy(mc);
    cairo_lib().surface_flush(mask);
    // The paint is worked out only from the first to the last pixel of each row the shape covers.
    for (int r = 0; r < h; ++r) {
      const std::uint8_t* cover = scratch.mask.data() + static_cast<std::size_t>(r) * mask_stride;
      int first = 0, last = w;
      while (first < w && cover[first] == 0) ++first;
      while (last > first && cover[last - 1] == 0) --last;
      if (first == last) continue;
      const double y = from.d * (top + r + 0.5) + from.f;
      paint.span(from.a * (x0 + first + 0.5) + from.e, from.a, y, last - first,
                 scratch.paint.data() + (static_cast<std::size_t>(r) * w + first) * 4);
    }
    cairo_surface_t* source =
        cairo_lib().image_surface_create_for_data(scratch.paint.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_lib().set_source_surface(t.cr, source, x0, top);
    cairo_lib().pattern_set_filter(cairo_lib().get_source(t.cr), CAIRO_FILTER_NEAREST);
    cairo_lib().mask_surface(t.cr, mask, x0, top);
    cairo_lib().set_source_rgba(t.cr, 0, 0, 0, 0);  // lets go of the paint's surface
    cairo_lib().surface_finish(source);
    cairo_lib().surface_destroy(source);
    cairo_lib().surface_finish(mask);
    cairo_lib().surface_destroy(mask);
  }
}

// A surface pattern under this matrix lands on whole pixels at its own size, so sampling it without
// filtering copies it exactly.
bool whole_pixel_shift(const Affine& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::round(m.e) && m.f == std::round(m.f);
}

// Applies a filter to a filter layer's surface (B, G, R, A, premultiplied).
void apply_filter(const StoredFilter& f, std::uint8_t* data, int w, int h, int stride,
                  const detail::ParallelFor& parallel) {
  const double sx = f.sigma_x / f.step_x, sy = f.sigma_y / f.step_y;
  if (!f.shadow) {
    detail::blur(data, w, h, static_cast<std::size_t>(stride), 4, sx, sy, parallel);
    return;
  }
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> cover(n);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = 0; x < w; ++x) cover[static_cast<std::size_t>(y) * w + x] = row[x * 4 + 3];
  }
  detail::blur(cover.data(), w, h, static_cast<std::size_t>(w), 1, sx, sy, parallel);
  // The colour at each coverage, premultiplied: its alpha rounded first, its channels from that.
  const float a = clamp_unit(f.color.a);
  const float r = clamp_unit(f.color.r), g = clamp_unit(f.color.g), b = clamp_unit(f.color.b);
  std::array<std::array<std::uint8_t, 4>, 256> lut{};
  for (int v = 0; v < 256; ++v) {
    const float alpha = std::floor(static_cast<float>(v) * a + 0.5f);
    lut[static_cast<std::size_t>(v)] = {static_cast<std::uint8_t>(b * alpha + 0.5f), static_cast<std::uint8_t>(g * alpha + 0.5f),
                                        static_cast<std::uint8_t>(r * alpha + 0.5f), static_cast<std::uint8_t>(alpha)};
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (int x = 0; x < w; ++x) {
      const auto& c = lut[cover[static_cast<std::size_t>(y) * w + x]];
      std::copy(c.begin(), c.end(), row + x * 4);
    }
  }
}

// The most pixels the surfaces of the filter layers open at one time may hold (4 bytes each).
constexpr std::size_t kFilterPixels = std::size_t{1} << 26;

// Bands a threaded replay cuts the image into per thread taking part, so that threads that finish
// early take another; and the fewest rows a band is given (a band costs a walk of the recording).
constexpr std::uint32_t kBandsPerThread = 4;
constexpr std::uint32_t kMinBandRows = 16;

// The coverage of a held path at one place within a pixel (see Context::fill_shared_path), as cairo
// works it out, and the fills that stamp it.
//
// cairo fills the path its calls leave in its device space in fixed point, and its scan conversion
// gives the same coverage for a shape moved by whole pixels (see the top of the file). So fills whose
// fixed-point paths are the same up to whole pixels cover alike: the mask is drawn once from those
// very fixed-point coordinates (given as the exact doubles they stand for) and moved. A fill of an
// opaque solid colour on an ARGB32 surface outside every group is composited by cairo's in-place
// span renderer: each pixel is set to the colour where the coverage is full and mixed with it by the
// coverage elsewhere (lerp8x4 below, the same arithmetic), so stamping gives its bytes.
struct StampMask {
  const Op* op = nullptr;  // the first fill stamping it: its path and rule
  // The path's points in cairo's fixed point, from the whole pixel at the first point's top left
  // corner, x and y in turn.
  std::span<const std::int32_t> fixed;
  std::int64_t x = 0, y = 0;  // the mask's top left corner, in pixels from that whole pixel
  int width = 0, height = 0, stride = 0;
  // A8, `stride` bytes a row: drawn by this replay, or taken from the masks kept (KeptMasks).
  std::shared_ptr<const std::vector<std::uint8_t>> cover;
};

struct StampUse {
  std::int32_t mask = 0;
  std::int64_t x = 0, y = 0;  // the device pixel of the mask's top left corner
  std::uint32_t pixel = 0;    // the colour as cairo writes it, native-endian 0xAARRGGBB
};

// cairo's 8-bit mixing of two pixels two channels at a time (cairo-image-compositor.c).
std::uint32_t mul8x2_8(std::uint32_t a, std::uint8_t b) {
  const std::uint32_t t = (a & 0xff00ff) * b + 0x7f007f;
  return ((t + ((t >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
}
std::uint32_t add8x2_8x2(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a + b;
  t |= 0x1000100 - ((t >> 8) & 0xff00ff);
  return t & 0xff00ff;
}
std::uint32_t lerp8x4(std::uint32_t src, std::uint8_t a, std::uint32_t dst) {
  const auto na = static_cast<std::uint8_t>(~a);
  return add8x2_8x2(mul8x2_8(src, a), mul8x2_8(dst, na)) |
         add8x2_8x2(mul8x2_8(src >> 8, a), mul8x2_8(dst >> 8, na)) << 8;
}

struct Stamps {
  std::vector<std::int32_t> fixed;  // the points of the fills that may be stamped (StampMask::fixed)
  std::vector<StampMask> masks;
  std::vector<StampUse> uses;
  std::vector<std::int32_t> of_op;  // per op: its use, -1 for an op drawn through cairo; empty for none

  // Whether use `u` stamps the bytes cairo would draw on the target (a tile or band, moved by whole
  // pixels from the device): cairo cuts a shape reaching past the left or right side of its surface
  // and rounds the cut edges' coverage its own way (a level apart here and there), so only shapes
  // whose control points lie within the surface's columns are stamped. Cuts at its top and bottom
  // change nothing (they are how bands give the bytes of the whole image).
  bool fits(const Target& t, std::size_t u) const {
    const StampUse& use = uses[u];
    const StampMask& m = masks[static_cast<std::size_t>(use.mask)];
    // The control points lie in [x + 1, x + width - 1] (the mask's spare pixel on each side).
    const std::int64_t lx = use.x + static_cast<std::int64_t>(t.to_local.e);
    return lx + 1 >= 0 && lx + m.width - 1 <= t.width;
  }

  // Composites use `u` into the target's surface, which must be an ARGB32 image surface moved by whole
  // pixels from the device (a tile or band) and flushed.
  void stamp(const Target& t, std::size_t u) const {
    const StampUse& use = uses[u];
    const StampMask& m = masks[static_cast<std::size_t>(use.mask)];
    cairo_surface_t* surface = cairo_lib().get_target(t.cr);
    std::uint8_t* data = cairo_lib().image_surface_get_data(surface);
    const int stride = cairo_lib().image_surface_get_stride(surface);
    const std::int64_t lx = use.x + static_cast<std::int64_t>(t.to_local.e);
    const std::int64_t ly = use.y + static_cast<std::int64_t>(t.to_local.f);
    const std::int64_t x0 = std::max<std::int64_t>(lx, 0), x1 = std::min<std::int64_t>(lx + m.width, t.width);
    const std::int64_t y0 = std::max<std::int64_t>(ly, 0),
                       y1 = std::min<std::int64_t>(ly + m.height, t.height);
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::uint8_t* cover =
          m.cover->data() + static_cast<std::size_t>(y - ly) * static_cast<std::size_t>(m.stride);
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) *
                                                              static_cast<std::size_t>(stride));
      for (std::int64_t x = x0; x < x1; ++x) {
        const std::uint8_t a = cover[x - lx];
        if (a == 0xff) {
          row[x] = use.pixel;
        } else if (a != 0) {
          row[x] = lerp8x4(use.pixel, a, row[x]);
        }
      }
    }
  }
};

// The largest mask stamped, and the most mask pixels one replay keeps; past them fills go to cairo.
constexpr std::int64_t kMaxStampSide = 512;
constexpr std::int64_t kMaxStampPixels = 1 << 16;
constexpr std::size_t kMaxStampBytes = std::size_t{1} << 26;

// cairo's conversion of a device coordinate to its 24.8 fixed point (_cairo_fixed_from_double): the
// low 32 bits of the double after adding 1.5 × 2^44, which rounds to the nearest 1/256, ties to even.
std::int32_t cairo_fixed(double v) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v + 26388279066624.0)));
}

std::int64_t floor_div256(std::int64_t v) {
  return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

}  // namespace

// The masks kept across replays: each with the path it was drawn from (held weakly: the entry goes
// stale when the path goes, so that another path later made at its address is never taken for it),
// its fill rule and its fixed-point points from their whole pixel, which give its coverage whole.
// Paths are never changed while they live (fills hold them as const), so a live path and the same
// points give the same mask.
struct KeptMasks::Impl {
  struct Mask {
    std::weak_ptr<const BezPath> path;
    const BezPath* address = nullptr;
    FillRule rule = FillRule::NonZero;
    std::vector<std::int32_t> fixed;
    std::shared_ptr<const std::vector<std::uint8_t>> cover;
    std::uint64_t used = 0;  // the replay that last took or made it
  };
  mutable std::mutex mutex;
  std::unordered_multimap<std::uint64_t, Mask> masks;  // by the hash of the path and its points
  // The bytes the masks hold, their points with their coverage: small text has many times more bytes
  // of points than of coverage (a line of tiny glyphs some fifty pixels wide), so a bound on the
  // coverage alone let paths kept alive pile up points without end.
  std::size_t bytes = 0;
  static std::size_t held_bytes(const Mask& m) {
    return m.cover->size() + m.fixed.size() * sizeof(std::int32_t);
  }
  std::uint64_t replays = 0;  // the clock `used` counts by
  std::uint64_t taken = 0;

  // Under the lock: the coverage kept for the path at `address`, held by the caller, with these points.
  std::shared_ptr<const std::vector<std::uint8_t>> find(std::uint64_t hash, const BezPath* address, FillRule rule,
                                                        std::span<const std::int32_t> fixed) {
    for (auto [at, end] = masks.equal_range(hash); at != end; ++at) {
      Mask& m = at->second;
      if (m.address != address || m.rule != rule || m.path.expired() || !std::ranges::equal(m.fixed, fixed)) continue;
      m.used = replays;
      ++taken;
      return m.cover;
    }
    return nullptr;
  }

  // Under the lock: keeps a mask drawn, then drops the stale ones and, past kKeptMaskBytes, those
  // used least lately, down to three quarters of it (so that a replay making many does not sort them
  // all each time).
  void keep(std::uint64_t hash, Mask mask) {
    bytes += held_bytes(mask);
    mask.used = replays;
    masks.emplace(hash, std::move(mask));
    if (bytes <= kKeptMaskBytes) return;
    for (auto it = masks.begin(); it != masks.end();) {
      if (it->second.path.expired()) {
        bytes -= held_bytes(it->second);
        it = masks.erase(it);
      } else {
        ++it;
      }
    }
    if (bytes <= kKeptMaskBytes) return;
    std::vector<std::pair<std::uint64_t, decltype(masks)::iterator>> by_use;
    by_use.reserve(masks.size());
    for (auto it = masks.begin(); it != masks.end(); ++it) by_use.emplace_back(it->second.used, it);
    std::ranges::sort(by_use, {}, &std::pair<std::uint64_t, decltype(masks)::iterator>::first);
    for (const auto& [used, it] : by_use) {
      if (bytes <= kKeptMaskBytes / 4 * 3) break;
      bytes -= held_bytes(it->second);
      masks.erase(it);
    }
  }
};

KeptMasks::KeptMasks() : impl_(std::make_unique<Impl>()) {}
KeptMasks::~KeptMasks() = default;

std::size_t KeptMasks::size() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->masks.size();
}

std::size_t KeptMasks::bytes() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->bytes;
}

std::uint64_t KeptMasks::taken() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->taken;
}

namespace {

// An arena for `concurrency` threads, the caller's included. TBB starts its worker threads for the
// first arena and tells them to end once the last arena is gone, and they end on their own some
// milliseconds later: a process that ends in those milliseconds (a test binary, whose leak check at
// exit stops every thread to read its stack) has threads halfway through their exit, and the leak
// check crashed or hung on them. An arena made on the first use and never destroyed keeps the
// workers for the process's life, asleep while nothing is drawn, as the parallel pool keeps its
// helpers.
std::unique_ptr<tbb::task_arena> new_arena(int concurrency) {
  static tbb::task_arena* const kept = [] {
    auto* arena = new tbb::task_arena(1);  // deliberately never deleted: see above
    arena->initialize();
    return arena;
  }();
  (void)kept;
  return std::make_unique<tbb::task_arena>(concurrency);
}

// Runs pieces of a range on the arena's threads.
detail::ParallelFor parallel_on(tbb::task_arena& arena) {
  return [&arena](int count, const std::function<void(int, int)>& body) {
    base::Handoff order;
    order.give();
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, count),
                        order.piece([&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end()); }));
    });
    order.joined();
  };
}

}  // namespace

void Context::Impl::draw_target(const Target& root, const Images& images, const Stamps& stamps,
                                const detail::ParallelFor& parallel) const {
  PaintScratch scratch;
  // The open filter layers, innermost last, each drawing into a surface of its own.
  struct Frame {
    Target target;
    cairo_surface_t* surface = nullptr;
    std::uint32_t push = 0;
    StoredFilter filter;  // its steps as drawn
  };
  std::vector<Frame> frames;
  std::size_t filter_pixels = 0;  // of the surfaces in `frames`
  std::vector<std::uint32_t> open;  // pushes replayed and not yet popped, innermost last
  // Per entry of `open`: whether its surface was drawn on here (and so marked dirty).
  std::vector<char> drawn;
  auto current = [&]() -> Target { return frames.empty() ? root : frames.back().target; };
  // Called before anything is drawn on the innermost layer's surface: it is marked dirty then, so
  // cairo draws on it as on a surface that is not clear wherever the target lies (see the top of
  // the file), while a layer that draws nothing here stays clear and is passed over when popped.
  auto touch = [&] {
    if (drawn.empty() || drawn.back() != 0) return;
    cairo_lib().surface_mark_dirty(cairo_lib().get_group_target(current().cr));
    drawn.back() = 1;
  };

  auto set_matrix = [&](const Target& t, std::uint32_t xf) {
    const cairo_matrix_t m = cairo_of(t.to_local * transforms[xf]);
    cairo_lib().set_matrix(t.cr, &m);
  };
  // Solid paints go to cairo as they are; the others through paint_through_mask.
  auto solid = [&](const Op& op) { return std::get_if<Rgba>(&paints[op.paint]); };
  // Under a shadow filter only the alpha of what is drawn reaches the picture (compositing works out
  // alpha from alpha alone, whatever the colours and blend modes), so an image that is opaque all
  // over draws as opaque black: its coverage, without working out its colours.
  int shadows_open = 0;
  static constexpr Rgba kOpaque{0, 0, 0, 1};
  auto opaque = [&](const Op& op) {
    const int k = images.of_paint[op.paint];
    return k >= 0 && std::holds_alternative<ImagePaint>(paints[op.paint]) && images.images[static_cast<std::size_t>(k)]->opaque;
  };
  auto paint_of = [&](const Op& op) {
    const int k = images.of_paint[op.paint];
    return detail::PaintPixels(paints[op.paint], k < 0 ? nullptr : images.images[static_cast<std::size_t>(k)].get(),
                               *(transforms[op.xf] * transforms[op.paint_xf]).inverse());
  };
  auto clip_to = [&](const Target& t, const Op& push) {
    // A clip under a transform that flattens it (no inverse) shows nothing. Handed to cairo, that
    // matrix would put the target's context in an error state for good: nothing after it drawn,
    // and the groups open on it never let go.
    if (push.count > 0 && (t.to_local * transforms[push.xf]).inverse()) {
      set_matrix(t, push.xf);
      append_path(t.cr, std::span<const PathEl>(arena.data() + push.first, push.count));
    } else {
      cairo_lib().identity_matrix(t.cr);
      cairo_lib().new_path(t.cr);
      cairo_lib().rectangle(t.cr, 0, 0, 0, 0);
    }
    cairo_lib().set_fill_rule(
        t.cr, push.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_lib().clip(t.cr);
  };
  // A DestinationIn layer with nothing in it still clears what lies below it, within its clip.
  auto clear_under = [&](const Target& t, const Op& push) {
    touch();
    cairo_lib().save(t.cr);
    if (push.clip) clip_to(t, push);
    cairo_lib().set_source_rgba(t.cr, 0, 0, 0, 0);
    cairo_lib().set_operator(t.cr, CAIRO_OPERATOR_DEST_IN);
    cairo_lib().paint(t.cr);
    cairo_lib().restore(t.cr);
  };

  // Opens a filter layer's surface over the area its output needs; false when the layer can change
  // nothing on this target.
  auto begin_filter = [&](std::uint32_t at) {
    const Op& op = ops[at];
    const StoredFilter& f = filters[static_cast<std::size_t>(op.filter)];
    const Target parent = current();
    Rect shown = parent.area;
    if (op.clip) shown = intersected(shown, op.bounds);
    if (is_empty(shown)) return false;
    // The surface holds what the layer shows (before the offset) and what reaches it, cut to what
    // the layer draws grown by the same reach; past the budget of filter pixels open at once it is
    // drawn coarser (only nested blurs of wide deviations come there).
    StoredFilter g = f;
    Rect needs;
    double x0 = 0, y0 = 0, w = 0, h = 0;
    for (;;) {
      needs = intersected(grown_xy(moved(shown, -g.offset), g.reach_x(), g.reach_y()),
                          grown_xy(op.content, g.reach_x() + 1, g.reach_y() + 1));
      if (is_empty(needs)) {
        if (op.blend == Blend::DestinationIn) clear_under(parent, op);
        return false;
      }
      // Aligned to the reduced grid of the whole image, so every tile reduces alike.
      x0 = std::floor(needs.x0 / g.step_x) * g.step_x;
      y0 = std::floor(needs.y0 / g.step_y) * g.step_y;
      w = std::min(std::ceil((needs.x1 - x0) / g.step_x), 32'767.0);
      h = std::min(std::ceil((needs.y1 - y0) / g.step_y), 32'767.0);
      if (w * h <= static_cast<double>(kFilterPixels - std::min(filter_pixels, kFilterPixels)) || (w <= 1 && h <= 1)) break;
      g.step_x *= 2;
      g.step_y *= 2;
    }
    cairo_surface_t* surface =
        cairo_lib().image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_lib().surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      // Out of memory: the layer draws nothing, as an empty one would.
      cairo_lib().surface_destroy(surface);
      if (op.blend == Blend::DestinationIn) clear_under(parent, op);
      return false;
    }
    filter_pixels += static_cast<std::size_t>(w * h);
    cairo_lib().surface_mark_dirty(surface);  // it is blurred and painted back in any case
    Target t;
    t.cr = cairo_lib().create(surface);
    t.area = {x0, y0, x0 + w * g.step_x, y0 + h * g.step_y};
    t.to_local = Affine::scale(1.0 / g.step_x, 1.0 / g.step_y) * Affine::translate(-x0, -y0);
    t.from_local = Affine{g.step_x, 0, 0, g.step_y, x0, y0};
    t.width = static_cast<int>(w);
    t.height = static_cast<int>(h);
    frames.push_back({t, surface, at, g});
    if (g.shadow) ++shadows_open;
    return true;
  };

  auto end_filter = [&] {
    const Frame frame = frames.back();
    frames.pop_back();
    if (frame.filter.shadow) --shadows_open;
    const Op& pushed = ops[frame.push];
    const StoredFilter& f = frame.filter;
    filter_pixels -= static_cast<std::size_t>(frame.target.width) * static_cast<std::size_t>(frame.target.height);
    cairo_lib().destroy(frame.target.cr);
    cairo_lib().surface_flush(frame.surface);
    apply_filter(f, cairo_lib().image_surface_get_data(frame.surface), frame.target.width,
                 frame.target.height, cairo_lib().image_surface_get_stride(frame.surface), parallel);
    cairo_lib().surface_mark_dirty(frame.surface);
    touch();
    const Target parent = current();
    cairo_lib().save(parent.cr);
    if (pushed.clip) clip_to(parent, pushed);
    cairo_lib().identity_matrix(parent.cr);
    cairo_pattern_t* p = cairo_lib().pattern_create_for_surface(frame.surface);
    const Affine to_surface =
        frame.target.to_local * Affine::translate(-f.offset.x, -f.offset.y) * *parent.to_local.inverse();
    const cairo_matrix_t m = cairo_of(to_surface);
    cairo_lib().pattern_set_matrix(p, &m);
    cairo_lib().pattern_set_filter(
        p, whole_pixel_shift(to_surface) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_lib().set_source(parent.cr, p);
    cairo_lib().set_operator(parent.cr, operator_of(pushed.blend));
    cairo_lib().paint_with_alpha(parent.cr, pushed.opacity);
    cairo_lib().restore(parent.cr);
    cairo_lib().pattern_destroy(p);
    cairo_lib().surface_destroy(frame.surface);
  };

  auto close = [&](std::uint32_t at) {
    const Op& pushed = ops[at];
    const bool was_drawn = drawn.back() != 0;
    drawn.pop_back();
    if (pushed.filter >= 0) {
      end_filter();
      return;
    }
    const Target t = current();
    cairo_lib().pop_group_to_source(t.cr);
    if (was_drawn) touch();
    cairo_lib().set_operator(t.cr, operator_of(pushed.blend));
    cairo_lib().paint_with_alpha(t.cr, pushed.opacity);
    cairo_lib().restore(t.cr);
  };

  // Stamps write into the root target's pixels behind cairo's back: it is flushed before the first
  // of a run of them and told of the change before it draws again.
  bool stamped = false;
  auto hand_back = [&] {
    if (stamped) cairo_lib().surface_mark_dirty(cairo_lib().get_target(root.cr));
    stamped = false;
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    const Target t = current();
    // Only fills outside every layer are stamped, so their target is the root.
    const std::int32_t stamp = stamps.of_op.empty() || !frames.empty() ? -1 : stamps.of_op[i];
    const bool stamping = stamp >= 0 && stamps.fits(root, static_cast<std::size_t>(stamp));
    if (!stamping) hand_back();
    switch (op.kind) {
      case OpKind::Fill:
      case OpKind::Stroke: {
        if (!overlaps(op.bounds, t.area)) break;
        touch();
        if (stamping) {
          if (!stamped) cairo_lib().surface_flush(cairo_lib().get_target(root.cr));
          stamped = true;
          stamps.stamp(root, static_cast<std::size_t>(stamp));
          break;
        }
        const std::span<const PathEl> path = path_of(op);
        const StoredStroke* stroke = op.kind == OpKind::Stroke ? &strokes[op.stroke] : nullptr;
        const Rgba* c = solid(op);
        if (c == nullptr && shadows_open > 0 && opaque(op)) c = &kOpaque;
        if (c == nullptr) {
          paint_through_mask(t, op, path, t.to_local * transforms[op.xf], stroke, paint_of(op), scratch);
          break;
        }
        if (stroke == nullptr && open.empty()) {
          // A fill on the tile or band itself, whose surface has no device transform (a group's has):
          // its points mapped here.
          append_mapped_path(t.cr, path, cairo_of(t.to_local * transforms[op.xf]));
          cairo_lib().set_source_rgba(t.cr, clamp_unit(c->r), clamp_unit(c->g), clamp_unit(c->b),
                                      clamp_unit(c->a));
          cairo_lib().set_fill_rule(
              t.cr, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
          cairo_lib().fill(t.cr);
          break;
        }
        set_matrix(t, op.xf);
        cairo_lib().set_source_rgba(t.cr, clamp_unit(c->r), clamp_unit(c->g), clamp_unit(c->b),
                                    clamp_unit(c->a));
        draw_shape(t.cr, op, path, stroke);
        break;
      }
      case OpKind::Push: {
        // Past the layer's pop, or to the end when it was never popped.
        const auto skip = [&] { i = op.pop != 0 ? op.pop : ops.size() - 1; };
        if (op.filter >= 0) {
          if (begin_filter(static_cast<std::uint32_t>(i))) {
            open.push_back(static_cast<std::uint32_t>(i));
            drawn.push_back(1);
          } else {
            skip();
          }
          break;
        }
        if (op.clip && !overlaps(op.bounds, t.area)) {
          skip();  // nothing of this layer can reach the target
          break;
        }
        cairo_lib().save(t.cr);
        if (op.clip) clip_to(t, op);
        cairo_lib().push_group(t.cr);
        // Drawing into the group unclipped keeps the clip's anti-aliased edge from being applied
        // twice (once into the group, once when it is painted), which darkens and thins edges.
        // The group's surface is still only as large as the clip.
        cairo_lib().reset_clip(t.cr);
        open.push_back(static_cast<std::uint32_t>(i));
        drawn.push_back(0);
        break;
      }
      case OpKind::Pop:
        close(op.pop);
        open.pop_back();
        break;
    }
  }
  hand_back();
  while (!open.empty()) {
    close(open.back());
    open.pop_back();
  }
}

// The masks of the held-path fills that can be stamped (opaque solid paint, outside every layer, of a
// modest size), each taken from the masks kept (kept_masks) or drawn once by cairo, side by side on
// `parallel` when it is given, and kept for the replays after.
Stamps Context::Impl::make_stamps(const detail::ParallelFor& parallel) const {
  Stamps out;
  if (shared_paths.empty()) return out;
  out.of_op.assign(ops.size(), -1);
  // The fills that may be stamped, and where their points go in `out.fixed`.
  struct Candidate {
    std::uint32_t op = 0;
    std::size_t first = 0, count = 0;
    std::int64_t wx = 0, wy = 0;  // the whole pixel holding the first point
    std::uint64_t hash = 0;
  };
  std::vector<Candidate> candidates;
  std::unordered_map<const PathEl*, std::size_t> counts;  // points per held path
  std::size_t total = 0;
  int depth = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.kind == OpKind::Push) ++depth;
    if (op.kind == OpKind::Pop) --depth;
    if (op.kind != OpKind::Fill || !op.stamps || depth > 0) continue;
    const Rgba* c = std::get_if<Rgba>(&paints[op.paint]);
    if (c == nullptr || clamp_unit(c->a) != 1.0f) continue;
    const std::span<const PathEl> path = path_of(op);
    auto [known, added] = counts.try_emplace(path.data(), 0);
    if (added) {
      std::size_t n = 0;
      const auto one = [&](Point) { n += 2; };
      walk_path(
          path, one, one, [&](Point, Point, Point) { n += 6; }, [] {});
      known->second = n;
    }
    if (known->second == 0) continue;
    candidates.push_back({static_cast<std::uint32_t>(i), total, known->second});
    total += known->second;
  }
  // The points as cairo_move_to and its kin turn them into fixed point under each fill's matrix, from
  // the whole pixel holding the first point (fill_shared_path keeps paths inside the far box, so none
  // of this overflows); side by side, as there are as many as the paths have points.
  out.fixed.resize(total);
  auto convert = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      Candidate& can = candidates[static_cast<std::size_t>(k)];
      const Op& op = ops[can.op];
      const cairo_matrix_t m = cairo_of(transforms[op.xf]);
      std::int32_t* fixed = out.fixed.data() + can.first;
      std::size_t at = 0;
      // Mapped here rather than by a call into cairo for every point of every glyph (cairo_mapped).
      const auto add = [&](Point p) {
        const Point d = cairo_mapped(m, p);
        fixed[at++] = cairo_fixed(d.x);
        fixed[at++] = cairo_fixed(d.y);
      };
      const std::span<const PathEl> path = path_of(op);
      walk_path(
          path, add, add, [&](Point a, Point b, Point p) { add(a), add(b), add(p); }, [] {});
      can.wx = floor_div256(fixed[0]);
      can.wy = floor_div256(fixed[1]);
      std::uint64_t hash = std::bit_cast<std::uintptr_t>(path.data()) * 0x9e3779b97f4a7c15ull ^
                           static_cast<std::uint64_t>(op.rule);
      for (std::size_t j = 0; j < can.count; j += 2) {
        fixed[j] = static_cast<std::int32_t>(fixed[j] - can.wx * 256);
        fixed[j + 1] = static_cast<std::int32_t>(fixed[j + 1] - can.wy * 256);
        hash = (hash ^ static_cast<std::uint32_t>(fixed[j])) * 0x100000001b3ull;
        hash = (hash ^ static_cast<std::uint32_t>(fixed[j + 1])) * 0x100000001b3ull;
      }
      can.hash = hash;
    }
  };
  const int n = static_cast<int>(candidates.size());
  if (parallel && n > 1) {
    parallel(n, convert);
  } else {
    convert(0, n);
  }

  std::unordered_multimap<std::uint64_t, std::int32_t> by_hash;  // masks by the hash of their points
  std::map<std::array<float, 3>, std::uint32_t> pixels;          // per colour
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last;   // the last paint and its pixel
  std::size_t bytes = 0;
  // The masks this replay draws, each with its hash and the fill's path, for the masks kept.
  struct Drawn {
    std::int32_t mask = 0;
    std::uint64_t hash = 0;
    const std::shared_ptr<const BezPath>* path = nullptr;
  };
  std::vector<Drawn> drawn;
  KeptMasks::Impl* const kept = kept_masks ? &kept_masks->impl() : nullptr;
  std::unique_lock<std::mutex> kept_lock;
  if (kept) {
    kept_lock = std::unique_lock(kept->mutex);
    ++kept->replays;
  }
  for (const Candidate& can : candidates) {
    const Op& op = ops[can.op];
    const Rgba* c = std::get_if<Rgba>(&paints[op.paint]);
    const std::span<const std::int32_t> fixed(out.fixed.data() + can.first, can.count);
    const PathEl* path = path_of(op).data();
    std::int32_t found = -1;
    for (auto [at, end] = by_hash.equal_range(can.hash); at != end && found < 0; ++at) {
      const StampMask& mask = out.masks[static_cast<std::size_t>(at->second)];
      if (path_of(*mask.op).data() == path && mask.op->rule == op.rule &&
          std::ranges::equal(mask.fixed, fixed)) {
        found = at->second;
      }
    }
    if (found < 0) {
      std::int32_t x0 = fixed[0], x1 = fixed[0], y0 = fixed[1], y1 = fixed[1];
      for (std::size_t k = 0; k < fixed.size(); k += 2) {
        x0 = std::min(x0, fixed[k]), x1 = std::max(x1, fixed[k]);
        y0 = std::min(y0, fixed[k + 1]), y1 = std::max(y1, fixed[k + 1]);
      }
      // The control points hold the shape; a pixel to spare on each side.
      StampMask mask;
      mask.x = floor_div256(x0) - 1;
      mask.y = floor_div256(y0) - 1;
      const std::int64_t w = floor_div256(x1) + 2 - mask.x, h = floor_div256(y1) + 2 - mask.y;
      if (w > kMaxStampSide || h > kMaxStampSide || w * h > kMaxStampPixels) continue;
      mask.width = static_cast<int>(w);
      mask.height = static_cast<int>(h);
      mask.stride = cairo_lib().format_stride_for_width(CAIRO_FORMAT_A8, mask.width);
      const std::size_t size = static_cast<std::size_t>(mask.stride) * static_cast<std::size_t>(mask.height);
      if (bytes + size > kMaxStampBytes) continue;
      bytes += size;
      mask.op = &op;
      mask.fixed = fixed;
      found = static_cast<std::int32_t>(out.masks.size());
      const std::shared_ptr<const BezPath>& held = shared_paths[static_cast<std::size_t>(op.shared)];
      if (kept) mask.cover = kept->find(can.hash, held.get(), op.rule, fixed);
      if (!mask.cover) drawn.push_back({found, can.hash, &held});
      out.masks.push_back(std::move(mask));
      by_hash.emplace(can.hash, found);
    }
    const StampMask& mask = out.masks[static_cast<std::size_t>(found)];
    if (last && last->first == op.paint) {
      out.of_op[can.op] = static_cast<std::int32_t>(out.uses.size());
      out.uses.push_back({found, can.wx + mask.x, can.wy + mask.y, last->second});
      continue;
    }
    auto [px, fresh] = pixels.try_emplace({clamp_unit(c->r), clamp_unit(c->g), clamp_unit(c->b)}, 0);
    if (fresh) {
      // The colour as cairo writes it where a fill covers a pixel whole.
      std::uint32_t pixel = 0;
      cairo_surface_t* one = cairo_lib().image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4);
      cairo_t* cr = cairo_lib().create(one);
      cairo_lib().set_source_rgba(cr, clamp_unit(c->r), clamp_unit(c->g), clamp_unit(c->b), clamp_unit(c->a));
      cairo_lib().rectangle(cr, 0, 0, 1, 1);
      cairo_lib().fill(cr);
      cairo_lib().destroy(cr);
      cairo_lib().surface_finish(one);
      cairo_lib().surface_destroy(one);
      px->second = pixel;
    }
    last = {op.paint, px->second};
    out.of_op[can.op] = static_cast<std::int32_t>(out.uses.size());
    out.uses.push_back({found, can.wx + mask.x, can.wy + mask.y, px->second});
  }
  if (kept_lock) kept_lock.unlock();
  auto draw = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      StampMask& mask = out.masks[static_cast<std::size_t>(drawn[static_cast<std::size_t>(k)].mask)];
      auto cover = std::make_shared<std::vector<std::uint8_t>>(
          static_cast<std::size_t>(mask.stride) * static_cast<std::size_t>(mask.height), 0);
      cairo_surface_t* surface = cairo_lib().image_surface_create_for_data(
          cover->data(), CAIRO_FORMAT_A8, mask.width, mask.height, mask.stride);
      cairo_t* cr = cairo_lib().create(surface);
      cairo_lib().set_source_rgba(cr, 1, 1, 1, 1);
      // The fixed-point points as doubles in the mask's pixels, exact, under cairo's identity matrix.
      std::size_t next = 0;
      const auto at = [&] {
        const double x = static_cast<double>(mask.fixed[next] - mask.x * 256) / 256.0;
        const double y = static_cast<double>(mask.fixed[next + 1] - mask.y * 256) / 256.0;
        next += 2;
        return Point{x, y};
      };
      cairo_lib().new_path(cr);
      walk_path(
          path_of(*mask.op),
          [&](Point) {
            const Point p = at();
            cairo_lib().move_to(cr, p.x, p.y);
          },
          [&](Point) {
            const Point p = at();
            cairo_lib().line_to(cr, p.x, p.y);
          },
          [&](Point, Point, Point) {
            const Point a = at(), b = at(), p = at();
            cairo_lib().curve_to(cr, a.x, a.y, b.x, b.y, p.x, p.y);
          },
          [&] { cairo_lib().close_path(cr); });
      cairo_lib().set_fill_rule(
          cr, mask.op->rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_lib().fill(cr);
      cairo_lib().destroy(cr);
      cairo_lib().surface_finish(surface);
      cairo_lib().surface_destroy(surface);
      mask.cover = std::move(cover);
    }
  };
  const int count = static_cast<int>(drawn.size());
  if (parallel && count > 1) {
    parallel(count, draw);
  } else {
    draw(0, count);
  }
  if (kept && !drawn.empty()) {
    kept_lock.lock();
    for (const Drawn& d : drawn) {
      const StampMask& mask = out.masks[static_cast<std::size_t>(d.mask)];
      kept->keep(d.hash, KeptMasks::Impl::Mask{*d.path, d.path->get(), mask.op->rule,
                                               {mask.fixed.begin(), mask.fixed.end()}, mask.cover, 0});
    }
  }
  return out;
}

// Images converted and pictures drawn, all side by side on `parallel` when it is given (a picture
// under a drop shadow takes about as long as converting the full-page image it shades).
Images Context::Impl::convert_images(const detail::ParallelFor& parallel, int depth) const {
  Images out;
  out.of_paint.assign(paints.size(), -1);
  std::map<const void*, int> seen;  // an image or picture set as the paint again and again is done once
  std::vector<std::pair<const std::shared_ptr<const Rendered>*, std::size_t>> conversions;  // and where its pixels go
  std::vector<std::tuple<const Context*, std::size_t, detail::BgraImage*>> pictures;
  for (std::size_t i = 0; i < paints.size(); ++i) {
    const void* key = nullptr;
    if (const auto* ip = std::get_if<ImagePaint>(&paints[i])) key = ip->image.get();
    if (const auto* pp = std::get_if<PicturePaint>(&paints[i])) key = pp->picture.get();
    if (key == nullptr) continue;
    const auto [it, added] = seen.try_emplace(key, static_cast<int>(out.images.size()));
    out.of_paint[i] = it->second;
    if (!added) continue;
    static const auto kNone = std::make_shared<const detail::BgraImage>();  // a picture nested too deep
    out.images.push_back(kNone);
    if (const auto* ip = std::get_if<ImagePaint>(&paints[i])) {
      conversions.emplace_back(&ip->image, out.images.size() - 1);
      continue;
    }
    // Pictures are sampled from their buffer and never made a cairo surface, so they keep their size.
    if (depth + 1 > PicturePaint::kMaxPictureDepth) continue;
    const Context& picture = *std::get<PicturePaint>(paints[i]).picture;
    auto image = std::make_shared<detail::BgraImage>();
    image->width = static_cast<int>(picture.width());
    image->height = static_cast<int>(picture.height());
    image->bgra.resize(static_cast<std::size_t>(picture.width()) * picture.height() * 4);
    pictures.emplace_back(&picture, out.images.size() - 1, image.get());
    out.images.back() = std::move(image);
  }
  // Pictures first: they are the longer jobs. Each job writes only its own element of out.images.
  const int drawn = static_cast<int>(pictures.size());
  auto run = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      if (k < drawn) {
        const auto& [picture, index, image] = pictures[static_cast<std::size_t>(k)];
        picture->impl_->replay(image->bgra.data(), 0, parallel ? &parallel : nullptr, depth + 1, false, true);
      } else {
        const auto& [image, index] = conversions[static_cast<std::size_t>(k - drawn)];
        out.images[index] = detail::cached_bgra_image(*image, kTile);
      }
    }
  };
  const int count = drawn + static_cast<int>(conversions.size());
  if (parallel && count > 1) {
    parallel(count, run);
  } else {
    run(0, count);
  }
  return out;
}

void Context::Impl::replay(std::uint8_t* pixels, std::uint16_t with_threads, const detail::ParallelFor* shared,
                           int depth, bool rgba, bool cleared) const {
  if (!cairo_lib().ok) {
    // Without cairo nothing is drawn: the image is clear, as its first step would leave it.
    if (!cleared) std::memset(pixels, 0, static_cast<std::size_t>(width) * height * 4);
    return;
  }
  std::unique_ptr<tbb::task_arena> own;
  auto arena = [&]() -> tbb::task_arena& {
    if (with_threads == threads) {
      if (!workers) workers = new_arena(static_cast<int>(threads) + 1);
      return *workers;
    }
    if (!own) own = new_arena(static_cast<int>(with_threads) + 1);
    return *own;
  };
  const detail::ParallelFor parallel = shared != nullptr ? *shared : with_threads > 0 ? parallel_on(arena()) : nullptr;
  const Images images = convert_images(parallel, depth);
  const Stamps stamps = make_stamps(parallel);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // Rows y0..y1 of the buffer, in tiles of at most kTile pixels across.
  auto draw_rows = [&](std::uint32_t y0, std::uint32_t y1, const detail::ParallelFor& blurs) {
    std::uint8_t* rows = pixels + static_cast<std::size_t>(y0) * stride;
    if (!cleared) std::memset(rows, 0, static_cast<std::size_t>(y1 - y0) * stride);
    for (std::uint32_t tx = 0; tx < width; tx += kTile) {
      const std::uint32_t tw = std::min(kTile, width - tx);
      cairo_surface_t* surface = cairo_lib().image_surface_create_for_data(
          rows + static_cast<std::size_t>(tx) * 4, CAIRO_FORMAT_ARGB32, static_cast<int>(tw),
          static_cast<int>(y1 - y0), static_cast<int>(stride));
      Target t;
      t.cr = cairo_lib().create(surface);
      t.area = {static_cast<double>(tx), static_cast<double>(y0), static_cast<double>(tx + tw), static_cast<double>(y1)};
      t.to_local = Affine::translate(-static_cast<double>(tx), -static_cast<double>(y0));
      t.from_local = Affine::translate(static_cast<double>(tx), static_cast<double>(y0));
      t.width = static_cast<int>(tw);
      t.height = static_cast<int>(y1 - y0);
      draw_target(t, images, stamps, blurs);
      cairo_lib().destroy(t.cr);
      cairo_lib().surface_finish(surface);
      cairo_lib().surface_destroy(surface);
    }
    if (!rgba) return;
    // B, G, R, A to R, G, B, A.
    // A block of pixels at a time as words, which the compiler turns into vector code.
    const std::size_t n = static_cast<std::size_t>(y1 - y0) * width;
    constexpr std::size_t kBlock = 64;
    std::array<std::uint32_t, kBlock> block;
    for (std::size_t i = 0; i < n; i += kBlock) {
      const std::size_t k = std::min(kBlock, n - i);
      std::memcpy(block.data(), rows + i * 4, k * 4);
      for (std::uint32_t& p : block) p = (p & 0xff00ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16;
      std::memcpy(rows + i * 4, block.data(), k * 4);
    }
  };

  if (with_threads == 0 || one_thread) {
    // The whole image in tiles, with only the blurs shared out.
    for (std::uint32_t ty = 0; ty < height; ty += kTile) draw_rows(ty, std::min(height, ty + kTile), parallel);
    return;
  }
  const std::uint32_t taking_part = static_cast<std::uint32_t>(with_threads) + 1;
  std::uint32_t bands = std::min((height + kMinBandRows - 1) / kMinBandRows, taking_part * kBandsPerThread);
  bands = std::max({bands, (height + kTile - 1) / kTile, 1u});
  const std::uint32_t rows = (height + bands - 1) / bands;
  bands = (height + rows - 1) / rows;
  base::Handoff order;
  order.give();
  arena().execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::uint32_t>(0, bands, 1),
        order.piece([&](const tbb::blocked_range<std::uint32_t>& r) {
          for (std::uint32_t b = r.begin(); b < r.end(); ++b) draw_rows(b * rows, std::min(height, (b + 1) * rows), nullptr);
        }),
        tbb::simple_partitioner());
  });
  order.joined();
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
  m.shared_paths.clear();
  m.shared_info.clear();
  m.transforms.clear();
  m.paints.clear();
  m.strokes.clear();
  m.filters.clear();
  m.one_thread = false;
  m.open_layers.clear();
  m.scopes.clear();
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

void Context::keep_masks_in(std::shared_ptr<KeptMasks> kept) { impl_->kept_masks = std::move(kept); }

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
  impl_->stroke = checked(std::move(style));
  impl_->stroke_index.reset();
}

void Context::fill_path(const BezPath& path, FillRule rule) { impl_->fill(path, rule); }
void Context::fill_shared_path(std::shared_ptr<const BezPath> path, FillRule rule) {
  impl_->fill_shared(std::move(path), rule);
}
HeldFacts held_facts(const BezPath& path) { return {finite(path), device_box(path, Affine::identity())}; }
void Context::fill_held_path(std::shared_ptr<const BezPath> path, const HeldFacts& facts, FillRule rule) {
  impl_->fill_held(std::move(path), facts, rule);
}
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
  while (!impl_->open_layers.empty()) impl_->pop();
  impl_->replay(pixels.data(), impl_->threads);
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
      const std::span<const PathEl> path = m.path_of(op);
      call.path.elements.assign(path.begin(), path.end());
    }
    if (op.kind == OpKind::Fill || op.kind == OpKind::Stroke) {
      call.paint = m.paints[op.paint];
      call.paint_transform = m.transforms[op.paint_xf];
    }
    if (op.kind == OpKind::Stroke) {
      const StoredStroke& s = m.strokes[op.stroke];
      const std::span<const double> dashes = s.dash_list();
      call.stroke = StrokeStyle{s.width, s.miter_limit, s.join, s.cap, {dashes.begin(), dashes.end()}, op.dash_offset};
    }
    if (op.kind == OpKind::Push && op.filter >= 0) call.filter = m.filters[static_cast<std::size_t>(op.filter)].given;
    call.rule = op.rule;
    call.clip = op.clip;
    call.blend = op.blend;
    call.opacity = op.opacity;
    call.bounds = op.bounds;
    out.push_back(std::move(call));
  }
  return out;
}

Rendered Context::render() { return render(std::vector<std::uint8_t>()); }

Rendered Context::render(std::vector<std::uint8_t> reuse) {
  Rendered out;
  out.width = impl_->width;
  out.height = impl_->height;
  // The replay draws every byte, so the bytes `reuse` holds stay as they are until then (clearing a
  // whole texture's first is a pass over megabytes): only those it lacks are made.
  out.pixels = std::move(reuse);
  const bool fresh = out.pixels.empty();  // then resize zeroes every byte
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  while (!impl_->open_layers.empty()) impl_->pop();
  impl_->replay(out.pixels.data(), impl_->threads, fresh);
  return out;
}

Rendered Context::render_with_threads(std::uint16_t threads) {
  Rendered out;
  out.width = impl_->width;
  out.height = impl_->height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  while (!impl_->open_layers.empty()) impl_->pop();
  impl_->replay(out.pixels.data(), threads, true);
  return out;
}

}  // namespace qv::raster
