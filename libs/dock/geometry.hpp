#pragma once
// The dock surface's small value types (points and rectangles in interface points, 32-bit floats, y
// down; colours with premultiplied alpha; strokes) and the split geometry it draws with: how a split
// node's rectangle divides into its two parts and the splitter, and the new size a splitter drag
// gives. Pure computations: nothing here keeps state or touches the toolkit.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "dock/model.hpp"

namespace qv::docking {

// The largest width or height a rectangle may have and still be drawn or hit.
inline constexpr float kMaxExtent = 1e6f;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(Vec2, Vec2) = default;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};
using Pos2 = Vec2;

inline float distance(Pos2 a, Pos2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// By its minimum (top-left) and maximum (bottom-right) corners.
struct Rect {
  Pos2 min;
  Pos2 max;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  static constexpr Rect from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
  // The rectangle that holds nothing (minimum +infinity, maximum -infinity): the place of a tab in
  // the overflow menu.
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return max - min; }
  constexpr Pos2 center() const { return (min + max) * 0.5f; }
  // Edges included.
  constexpr bool contains(Pos2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool is_finite() const { return min.is_finite() && max.is_finite(); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr Rect shrink(float by) const { return {min + Vec2{by, by}, max - Vec2{by, by}}; }
  Rect intersect(const Rect& o) const {
    return {{std::fmax(min.x, o.min.x), std::fmax(min.y, o.min.y)}, {std::fmin(max.x, o.max.x), std::fmin(max.y, o.max.y)}};
  }
};

// The test every drawn or hit rectangle passes: finite corners, and a width and height each above 0
// and at most kMaxExtent. A rectangle failing it draws nothing and takes no input.
bool usable(const Rect& r);

// The layout's x, y, width, height form and back.
inline model::Rect to_xywh(const Rect& r) { return {r.min.x, r.min.y, r.width(), r.height()}; }
inline Rect from_xywh(const model::Rect& r) { return Rect::from_min_size({r[0], r[1]}, {r[2], r[3]}); }

// An 8-bit colour with premultiplied alpha, red first, as the surface computes with it. The one
// conversion to the toolkit's straight alpha happens where it is drawn.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  friend constexpr bool operator==(Color, Color) = default;

  static constexpr Color from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // Every channel (alpha included) times `factor`, plus 0.5, clamped to 0..255 and truncated: a
  // premultiplied colour made that much fainter. A factor that is not a number gives transparent.
  Color times(float factor) const;
};

struct Stroke {
  float width = 0.0f;
  Color color;
  friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// How a split node's rectangle divides, along its axis: the first part, the splitter, the second part.
struct SplitLayout {
  Rect first;
  Rect splitter;
  Rect second;
  float first_extent = 0.0f;  // the first part's length along the axis
  float available = 0.0f;     // the length along the axis less the splitter

  // The size of the same kind that moves the splitter by `delta` along the axis, each side keeping at
  // least `min_side` (at most half the available length). None for a size number or a delta that is
  // not finite, a negative or non-finite smallest side, or no length available.
  std::optional<model::SplitSize> resized(model::SplitSize::Kind kind, float current, float delta,
                                          float min_side) const;
};

// The lengths the first of two parts sharing `length` may take, each part kept within its least and
// greatest length: when the two least lengths do not fit, both are scaled down to share the length;
// where the two parts' limits cannot both hold, the first part's least length and the second's
// greatest win over the rest. Always lo <= hi, both in [0, length]. The limits are finite, not
// negative, each greatest at least its least; the length finite and not negative.
struct ExtentRange {
  float lo = 0.0f;
  float hi = 0.0f;
  friend constexpr bool operator==(ExtentRange, ExtentRange) = default;
};
ExtentRange extent_range(float min_first, float max_first, float min_second, float max_second, float length);

// Divides `rect` by `size` along `axis`, with a splitter `thickness` thick (at most the length) and
// each part at least `min_side` long (at most half the available length). None for a rectangle with a
// corner or a side that is not finite or is inverted, a thickness or smallest side that is negative or
// not finite (-0 passes), or a size number that is not finite.
std::optional<SplitLayout> split_rect(const Rect& rect, model::SplitAxis axis, model::SplitSize size, float thickness,
                                      float min_side);

}  // namespace qv::docking
