#pragma once
// The interface's small value types: screen points and rectangles in interface points (floats, y
// down, the zoom and the display's pixel density applied by the toolkit layer), colours as the
// painter takes them (8-bit RGBA with the colour already multiplied by alpha), strokes, corner radii
// and shadows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace qv::ui {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(Vec2, Vec2) = default;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }

  float length() const { return std::hypot(x, y); }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};
// A position; the same representation as a displacement.
using Pos2 = Vec2;

inline float distance(Pos2 a, Pos2 b) { return (a - b).length(); }

struct Rect {
  Pos2 min;
  Pos2 max;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  static constexpr Rect from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect from_center_size(Pos2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
  // The smallest rectangle holding both points, whatever their order.
  static Rect from_two_pos(Pos2 a, Pos2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }
  // The rectangle that holds nothing: any union with it gives the other rectangle.
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return max - min; }
  constexpr Pos2 center() const { return (min + max) * 0.5f; }
  constexpr Pos2 left_top() const { return min; }
  constexpr Pos2 right_bottom() const { return max; }
  // Edges included.
  constexpr bool contains(Pos2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  // Width and height both above zero.
  constexpr bool is_positive() const { return max.x > min.x && max.y > min.y; }
  bool is_finite() const { return min.is_finite() && max.is_finite(); }
  // Overlapping or touching.
  constexpr bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }

  Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  Rect united(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr Rect expand(float by) const { return {min - Vec2{by, by}, max + Vec2{by, by}}; }
  constexpr Rect expand2(Vec2 by) const { return {min - by, max + by}; }
  constexpr Rect shrink(float by) const { return expand(-by); }
};

// An 8-bit colour with premultiplied alpha, red first. Transparent black is all zeros.
//
// A trivial type, without member initialisers: the standard library copies, moves and fills vectors
// and arrays of trivial types as bytes (memcpy, memset), where a Color32 with initialisers had every
// image copy and resize walk its pixels one by one. So a Color32 declared without an initialiser
// holds no value: write `Color32 c{};` (and `Color32 fill{};` for a member) for transparent black.
// Value-initialised ones (`Color32{}`, std::vector<Color32>(n), resize) are zero as before.
struct Color32 {
  std::uint8_t r, g, b, a;

  friend constexpr bool operator==(Color32, Color32) = default;

  static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color32 from_gray(std::uint8_t l) { return {l, l, l, 255}; }
  static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  // From a colour whose components are not multiplied by alpha (as colour pickers and the theme
  // table give them).
  static constexpr Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const auto mul = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return {mul(r), mul(g), mul(b), a};
  }
  static constexpr Color32 black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }
  static constexpr Color32 transparent() { return {0, 0, 0, 0}; }

  constexpr bool is_opaque() const { return a == 255; }
  // The colour with every component (alpha included) multiplied by `factor` in [0, 1].
  Color32 linear_multiply(float factor) const {
    const float f = std::clamp(std::isfinite(factor) ? factor : 0.0f, 0.0f, 1.0f);
    const auto m = [f](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * f)); };
    return {m(r), m(g), m(b), m(a)};
  }
  // The components divided by alpha again (what straight-alpha consumers take); transparent stays
  // transparent black.
  constexpr Color32 to_unmultiplied() const {
    if (a == 0) return {0, 0, 0, 0};
    if (a == 255) return *this;
    const auto div = [this](std::uint8_t c) {
      const int v = (c * 255 + a / 2) / a;
      return static_cast<std::uint8_t>(v > 255 ? 255 : v);
    };
    return {div(r), div(g), div(b), a};
  }
};
static_assert(std::is_trivial_v<Color32>, "images of Color32 are copied and filled as bytes");

struct Stroke {
  float width = 0.0f;
  Color32 color{};

  friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
  constexpr bool is_empty() const { return !(width > 0.0f) || color.a == 0; }
};

// Corner radii: north-west, north-east, south-west, south-east.
struct Rounding {
  float nw = 0.0f, ne = 0.0f, sw = 0.0f, se = 0.0f;

  friend constexpr bool operator==(const Rounding&, const Rounding&) = default;
  static constexpr Rounding same(float r) { return {r, r, r, r}; }
  constexpr bool is_same() const { return nw == ne && nw == sw && nw == se; }
};

// A drop shadow: offset from the shape, blur width, growth of the shape before blurring, colour.
struct Shadow {
  Vec2 offset;
  float blur = 0.0f;
  float spread = 0.0f;
  Color32 color{};

  friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

enum class Align : std::uint8_t { Min, Center, Max };

}  // namespace qv::ui
