#pragma once
// The writer's geometry, in single precision as it goes into the file: points, rectangles, affine
// transforms and paths. Page coordinates have their origin at the top left of the page, y growing
// down, in points.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::pdf {

// A double as the float the file takes: values beyond the float range become infinities (which the
// writer then leaves out) rather than an undefined conversion.
constexpr float to_f32(double v) {
  if (v > 3.4028234663852886e38) return __builtin_inff();
  if (v < -3.4028234663852886e38) return -__builtin_inff();
  return static_cast<float>(v);
}

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// x0 <= x1 and y0 <= y1 for a valid rectangle.
struct Rect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  // Finite and not inverted (a zero width or height is valid).
  bool valid() const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The affine map (x, y) -> (a x + c y + e, b x + d y + f).
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  bool finite() const;
  bool identity() const { return *this == Transform{}; }
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The map that applies `inner` first and then this one.
  Transform concat(const Transform& inner) const;
  // The axis-aligned box of the four mapped corners.
  Rect map_rect(const Rect& r) const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

// A path that is known to be drawable: at least one drawing element and every point finite. Only
// PathBuilder makes one, so every Path the surface receives can be written as it stands.
class Path {
 public:
  const std::vector<Verb>& verbs() const { return verbs_; }
  // One point per Move and Line, three per Cubic, none per Close.
  const std::vector<Point>& points() const { return points_; }
  // The box of every point, control points included.
  const Rect& bounds() const { return bounds_; }

  // A closed rectangle; nothing when it is not finite.
  static std::optional<Path> from_rect(const Rect& r);

 private:
  friend class PathBuilder;
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
  Rect bounds_;
};

// A path placed over and over (an arrowhead at every line end). Made once, it carries a number no
// other shape made in this process has, so a surface (Surface::place_shape) knows it again without comparing its points.
// Its path never changes: a copy is the same shape.
class PlacedShape {
 public:
  explicit PlacedShape(Path path);
  const Path& path() const { return path_; }
  std::uint64_t id() const { return id_; }

 private:
  Path path_;
  std::uint64_t id_;
};

// Builds a Path from move, line, quadratic, cubic and close elements. A move straight after a move
// replaces it; a close straight after a close is dropped; a drawing element without a move before it
// starts at the current point (the start of the subpath just closed, or the origin). Quadratics are
// kept as the equal cubics.
class PathBuilder {
 public:
  void move_to(Point p);
  void line_to(Point p);
  void quad_to(Point c, Point p);
  void cubic_to(Point c1, Point c2, Point p);
  void close();
  // Room for this many more elements and points, so a path of known length grows once.
  void reserve(std::size_t verbs, std::size_t points);
  // The path, or nothing when it has no drawing element or any point is not finite. The builder is
  // left empty.
  std::optional<Path> finish();

 private:
  void start_if_needed();
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
  Point last_move_;
  bool move_required_ = true;
  bool drawn_ = false;
};

}  // namespace qv::pdf
