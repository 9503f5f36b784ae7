#pragma once
// The colours of the rasteriser's gradient and image paints at device pixels. The rasteriser works
// these out itself rather than handing the paints to cairo: pixman keeps a paint's transform in fixed
// point and cairo corrects its rounding at the centre of each drawing's area on the surface, so a paint
// cut into bands or tiles would come out a level apart at band edges. Here every pixel's colour follows
// from its device position alone.
#include <cstdint>
#include <memory>
#include <vector>

#include "geom/affine.hpp"
#include "render/raster.hpp"

namespace qv::raster::detail {

// An image's pixels as premultiplied B, G, R, A (cairo's order on this machine), halved by 2 × 2
// means `shift` times until both sides fit one cairo surface of `max_side` pixels.
struct BgraImage {
  std::vector<std::uint8_t> bgra;
  int width = 0, height = 0, shift = 0;
  bool opaque = false;  // every pixel has alpha 255, so the paint does everywhere
};
BgraImage bgra_image(const Rendered& image, std::uint32_t max_side);
// The same, kept for the next replays that paint the same image: a canvas redrawing a placed picture
// otherwise converts its whole level again every frame. Held while the image lives, within a fixed
// budget of bytes, the least recently painted first to go.
std::shared_ptr<const BgraImage> cached_bgra_image(const std::shared_ptr<const Rendered>& image, std::uint32_t max_side);

class PaintPixels {
 public:
  // `paint` is a gradient or an image (then `image` holds its converted pixels); `to_paint` maps
  // device pixels to paint space.
  PaintPixels(const Paint& paint, const BgraImage* image, const Affine& to_paint);

  // The paint at the device points (x + i × step, y), i < count, as premultiplied B, G, R, A.
  void span(double x, double step, double y, int count, std::uint8_t* out) const;
  // The same without the shortcuts for images whose transform keeps rows level: what they must equal.
  void general_span(double x, double step, double y, int count, std::uint8_t* out) const;

 private:
  enum class Kind : std::uint8_t { Clear, Solid, Linear, Radial, Image };
  struct Stop {
    float offset;
    float r, g, b, a;  // straight
  };
  // The colours between two neighbouring stops as lines in t: alpha (0..255) and the straight
  // channels (0..1), interpolated apart and then multiplied, as pixman's gradients are.
  struct Segment {
    float from, to;  // the offsets it spans
    float a0, a1, r0, r1, g0, g1, b0, b1;  // value = v0 + v1 · t
  };
  void image_row(double x, double step, double y, int count, std::uint8_t* out) const;
  // The gradient's colours at `count` values of t.
  void colors(const float* ts, int count, std::uint8_t* out) const;

  Kind kind_ = Kind::Clear;
  Affine to_paint_;
  std::vector<Stop> stops_;
  // By offset over 0..1: the first stop's colour up to its offset, a line to each next stop at a
  // greater offset, the last stop's colour from its offset on. Empty for other paints.
  std::vector<Segment> segments_;
  std::uint8_t solid_[4] = {0, 0, 0, 0};
  // Linear: t = dot(p − p0, d) with d = (p1 − p0) / |p1 − p0|².
  Point p0_;
  Vec2 d_;
  // Radial, as pixman solves it: the circles (c1, r1) and (c1 + cd, r1 + dr).
  Point c1_;
  Vec2 cd_;
  double r1_ = 0, dr_ = 0, a_ = 0, inv_a_ = 0;
  const BgraImage* image_ = nullptr;
};

}  // namespace qv::raster::detail
