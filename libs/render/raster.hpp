#pragma once
// The CPU vector rasteriser every render draws through: a context of a fixed pixel size with a current
// transform, paint, paint transform and stroke style, that fills and strokes Bezier paths, pushes and
// pops layers (clip, blend or composition, opacity, filter) and finally writes its picture into a
// premultiplied sRGB RGBA8 buffer.
//
// Drawing calls are only recorded; `render_to_buffer` replays the recording, in horizontal bands on
// the context's worker threads when it has any (a recording holding a filter layer replays on the
// calling thread alone, with its blurs shared out), after the pictures it paints (PicturePaint). The
// bytes are the same whatever the thread count. Calls that could not
// draw anything sensible are dropped as they are recorded, so that one bad value never spoils the rest
// of a picture: an operation under a transform that is singular or not finite, a path with a
// coordinate that is not finite, a paint whose geometry or paint transform is unusable. Such a
// transform or path skips that one operation; the calls after it draw as usual.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "geom/affine.hpp"
#include "geom/bezpath.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "render/rendered.hpp"

namespace qv::raster {

// A side longer than this, or more pixels than kMaxPixels in all, is cropped (from the right and the
// bottom) when a context is made.
inline constexpr std::uint32_t kMaxSide = 65'024;
inline constexpr std::uint64_t kMaxPixels = 536'870'912;

// A colour with straight (not premultiplied) alpha, components 0..1; values outside are clamped and
// NaN counts as 0 when drawn.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct ColorStop {
  float offset = 0;  // 0..1, clamped; stops are drawn in the order of their offsets
  Rgba color;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// Gradients interpolate in sRGB and hold the end colours beyond their ends (pad). Their geometry is in
// paint space (see set_paint_transform).
struct LinearGradient {
  Point p0, p1;
  std::vector<ColorStop> stops;
};

// From the circle (c0, r0) to the circle (c1, r1); radii below 0 draw nothing.
struct RadialGradient {
  Point c0;
  double r0 = 0;
  Point c1;
  double r1 = 0;
  std::vector<ColorStop> stops;
};

// An image laid over [0, width] × [0, height] of paint space, one unit per pixel, sampled bilinearly,
// its edge pixels extended beyond it. An image whose pixel buffer is shorter than width × height × 4
// bytes draws nothing.
struct ImagePaint {
  std::shared_ptr<const Rendered> image;
};

class Context;

// The picture another context records, laid over [0, width] × [0, height] of paint space as an image
// of that context's size would be. It is drawn when the context painting it replays, not before:
// the pictures of one replay are drawn side by side on its worker threads (each on one thread, with
// its blurs shared out), and their pixels live only while the replay runs. A picture must not hold,
// itself or through the pictures it paints, the context it is painted into; pictures nested more
// than kMaxPictureDepth deep draw nothing.
struct PicturePaint {
  std::shared_ptr<const Context> picture;
  static constexpr int kMaxPictureDepth = 8;
};

using Paint = std::variant<Rgba, LinearGradient, RadialGradient, ImagePaint, PicturePaint>;

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class Join : std::uint8_t { Miter, Round, Bevel };
enum class Cap : std::uint8_t { Butt, Round, Square };

// Lengths in user units (the space of the transform current when the stroke is drawn).
struct StrokeStyle {
  double width = 1.0;  // a width that is not above 0, or not finite, draws nothing
  double miter_limit = 4.0;
  Join join = Join::Miter;
  Cap cap = Cap::Butt;
  // Dash lengths, dash first, repeated; an odd list runs twice per period with dashes and gaps
  // swapped. A list with a negative or non-finite length, or with no length above 0, draws solid, as
  // does a pattern that would cut the stroke into more than kMaxDashes pieces.
  std::vector<double> dashes;
  double dash_offset = 0.0;  // a non-finite offset counts as 0

  static constexpr double kMaxDashes = 1 << 20;
};

// How a layer goes onto what lies below it when it is popped: one of the sixteen blend modes of the
// W3C Compositing and Blending specification over source-over composition, or one of the Porter-Duff
// compositions destination-in, destination-out and xor with normal mixing.
enum class Blend : std::uint8_t {
  Normal,
  Darken,
  Multiply,
  ColorBurn,
  Lighten,
  Screen,
  ColorDodge,
  Overlay,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  DestinationIn,
  DestinationOut,
  Xor,
};

// A Gaussian blur of the layer's content; outside the content counts as transparent.
struct Blur {
  // The standard deviation, in the units of the transform current at the push (a non-uniform
  // transform blurs across and down by its own stretch in each direction).
  double sigma = 0;
  friend bool operator==(const Blur&, const Blur&) = default;
};

// The layer's coverage blurred, moved and filled with one colour: its own colours are dropped.
struct Shadow {
  Vec2 offset;  // in the units of the transform current at the push
  double sigma = 0;
  Rgba color;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// What a layer's content goes through before it is composited. A deviation that is negative or not a
// number blurs by nothing, as does a filter pushed under a transform that cannot be used (which moves
// a shadow by nothing as well). A deviation beyond 64 device pixels is blurred at a reduced resolution
// and scaled back, which nothing that wide can show, so the cost of a filter follows the pixels it can
// reach rather than the deviation.
using Filter = std::variant<std::monostate, Blur, Shadow>;

struct Layer {
  // Only the part of the layer inside the clip (under the transform current at the push) is
  // composited; outside it what lies below stays as it is. A clip that cannot be used (a non-finite
  // coordinate, a singular transform) is empty.
  std::optional<BezPath> clip;
  FillRule clip_rule = FillRule::NonZero;
  Blend blend = Blend::Normal;
  float opacity = 1.0f;  // clamped to 0..1, NaN as 0
  Filter filter;         // applied before the clip, blend and opacity
};

// One recorded call as `Context::recorded` shows it: what a drawing operation left in the recording,
// after the checks that drop unusable calls and the cut of far-reaching paths.
struct RecordedCall {
  enum class Kind : std::uint8_t { Fill, Stroke, Push, Pop };
  Kind kind = Kind::Fill;
  Affine transform;  // user space to device pixels
  Paint paint;       // fill and stroke
  Affine paint_transform;
  StrokeStyle stroke;  // stroke: width, miter limit, join, cap, dashes and the offset within one period
  BezPath path;        // fill and stroke: the path; push: the clip (empty without one)
  FillRule rule = FillRule::NonZero;
  bool clip = false;  // push
  Blend blend = Blend::Normal;
  float opacity = 1.0f;
  Filter filter;  // push, its deviation as drawn (0 for a negative or non-finite one)
  Rect bounds;    // the device area the call can touch
};

// The size a context of width × height gets: each side clamped to 1..kMaxSide, then the height
// lowered until width × height is at most kMaxPixels.
std::pair<std::uint32_t, std::uint32_t> clamp_size(std::uint32_t width, std::uint32_t height);

// What the recording finds of a path it keeps a fill of: whether all its coordinates are finite, and
// the box of its points (none when it has none). A path filled in render after render (a kept line of
// text's outlines) has them found once, by held_facts, for Context::fill_held_path.
struct HeldFacts {
  bool finite = false;
  std::optional<Rect> box;
};
HeldFacts held_facts(const BezPath& path);

// The coverage masks of held-path fills (fill_shared_path, fill_held_path) that replays made, kept for
// the replays after them, by the path (the very object, while it lives) and its fixed-point points
// within their whole pixel: a path filled again at the same place within a pixel (the lines of text
// around a typed key's, which every patch after the key draws again) is stamped from its mask without
// cairo filling it again, giving the bytes cairo gives. At most kKeptMaskBytes of masks are kept, the points
// they are keyed by counted with their coverage; past that the ones used least lately go. Contexts on several threads may share one (a lock guards it).
inline constexpr std::size_t kKeptMaskBytes = std::size_t{8} << 20;
class KeptMasks {
 public:
  KeptMasks();
  ~KeptMasks();
  KeptMasks(const KeptMasks&) = delete;
  KeptMasks& operator=(const KeptMasks&) = delete;

  // The masks kept, their bytes (coverage and points), and how many times a replay took one rather
  // than drawing it.
  std::size_t size() const;
  std::size_t bytes() const;
  std::uint64_t taken() const;

  // What the contexts keep their masks in (raster.cpp).
  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class Context {
 public:
  // The size is clamped by clamp_size. `threads` is the number of worker threads the context may use while it
  // rasterises (0: none, the calling thread alone).
  Context(std::uint32_t width, std::uint32_t height, std::uint16_t threads);
  ~Context();
  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint16_t threads() const;

  // Drops the recording and puts the state back to its initial values: identity transforms, opaque
  // black paint, the default stroke style, no layers. Keeps what was allocated for reuse, and the
  // masks it keeps in.
  void reset();

  // The masks the replays stamp held paths from and keep theirs in (none: each replay makes its own).
  void keep_masks_in(std::shared_ptr<KeptMasks> kept);

  // Maps user space to device pixels; (0, 0) is the top left corner of the top left pixel.
  void set_transform(const Affine& transform);
  const Affine& transform() const;
  void set_paint(Paint paint);
  // Maps paint space into user space (a gradient's points, an image's pixel grid).
  void set_paint_transform(const Affine& transform);
  void reset_paint_transform();
  void set_stroke(StrokeStyle style);

  void fill_path(const BezPath& path, FillRule rule = FillRule::NonZero);
  // Fills `path` as fill_path does, for a path filled again and again under transforms that share
  // their linear part (the outline of a glyph through a run of text). The path is held, not copied.
  // Where such fills use an opaque solid paint outside every layer, the replay works out the path's
  // coverage once for each fraction of a pixel it sits at and stamps it at each place it is filled,
  // giving the pixels fill_path gives. A null path draws nothing.
  void fill_shared_path(std::shared_ptr<const BezPath> path, FillRule rule = FillRule::NonZero);
  // Fills `path` as fill_path does, with the same pixels and the same recorded call, the path held
  // rather than copied and `facts` (held_facts of it) taken for the look fill_path takes over its
  // points; under a turn or skew its box is still found from its points. Stamped as fill_shared_path's
  // are, so that a path filled in render after render at the same place within a pixel is stamped from
  // the mask kept (keep_masks_in). A null path draws nothing.
  void fill_held_path(std::shared_ptr<const BezPath> path, const HeldFacts& facts, FillRule rule = FillRule::NonZero);
  void stroke_path(const BezPath& path);
  void fill_rect(const Rect& rect);

  void push_layer(const Layer& layer);
  // Composites the last pushed layer; a pop without a layer to pop does nothing.
  void pop_layer();

  // Replays the recording into `pixels` (width × height × 4 bytes, overwritten whole) as premultiplied
  // RGBA; layers still open are popped first. A buffer of another size is left alone and false is
  // returned. The recording stays, so it can be replayed again.
  bool render_to_buffer(std::span<std::uint8_t> pixels);
  // What has been recorded since the last reset, in order: for tests and diagnostics that check which
  // calls a drawing made without reading pixels.
  std::vector<RecordedCall> recorded() const;
  // The same into a new image.
  Rendered render();
  // The same into the memory of `reuse` (whatever bytes it holds, its capacity kept), so that a
  // caller drawing many pictures of one size takes no fresh memory for each.
  Rendered render(std::vector<std::uint8_t> reuse);
  // The same as a context with `threads` worker threads would replay it, for tests that check that
  // banding changes no byte.
  Rendered render_with_threads(std::uint16_t threads);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::raster
