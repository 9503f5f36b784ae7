#include "geom/trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geom/detail/rdp.hpp"

namespace qv::trace {

std::vector<Point> rdp(std::span<const Point> points, double epsilon) {
  return detail::rdp_keep(points, epsilon, 1e-12);
}

namespace {

// Boundary edges run along the grid, so an edge is fully told by its start vertex and a direction.
enum Dir : std::uint8_t { kRight = 0, kDown = 1, kLeft = 2, kUp = 3 };

// The edge table. Every grid vertex starts at most two boundary edges (two, where two inside pixels
// touch only at that corner), so a vertex's list fits in one byte: the count in bits 4-5 and the
// directions in bits 0-1 (first) and 2-3 (second). The table is dense over the (width + 1) ×
// (height + 1) vertices, which costs about as much memory as the mask itself and needs no hashing.
class EdgeTable {
 public:
  EdgeTable(std::size_t columns, std::size_t rows) : columns_(columns), cells_(columns * rows, 0) {}

  std::size_t index(std::size_t x, std::size_t y) const { return y * columns_ + x; }
  std::size_t columns() const { return columns_; }

  // Returns true when this is the vertex's first edge.
  bool push(std::size_t v, Dir d) {
    const unsigned n = count(v);
    cells_[v] = std::uint8_t((cells_[v] & 0x0f) | (unsigned(d) << (2 * n)) | ((n + 1) << 4));
    return n == 0;
  }
  unsigned count(std::size_t v) const { return cells_[v] >> 4; }
  // Takes off the last edge appended; requires count(v) > 0.
  Dir pop(std::size_t v) {
    const unsigned n = count(v) - 1;
    const Dir d = Dir((cells_[v] >> (2 * n)) & 3u);
    cells_[v] = std::uint8_t((cells_[v] & ((1u << (2 * n)) - 1)) | (n << 4));
    return d;
  }
  std::size_t step(std::size_t v, Dir d) const {
    switch (d) {
      case kRight: return v + 1;
      case kDown: return v + columns_;
      case kLeft: return v - 1;
      case kUp: return v - columns_;
    }
    return v;
  }

 private:
  std::size_t columns_;
  std::vector<std::uint8_t> cells_;
};

double polygon_area(const std::vector<Point>& pts) {
  double twice = 0.0;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) twice += cross(pts[i], pts[(i + 1) % n]);
  return std::abs(twice) / 2.0;
}

// Splits the loop at the point farthest from its start (the later one on a tie), so that neither half
// has coinciding end points, and simplifies both halves.
std::vector<Point> simplify_loop(const std::vector<Point>& loop, double epsilon) {
  if (loop.size() <= 3) return loop;
  const Point p0 = loop.front();
  std::size_t far = 0;
  double far_d = -1.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const double d = distance(loop[i], p0);
    if (d >= far_d) {
      far_d = d;
      far = i;
    }
  }
  const std::vector<Point> first(loop.begin(), loop.begin() + std::ptrdiff_t(far) + 1);
  std::vector<Point> second(loop.begin() + std::ptrdiff_t(far), loop.end());
  second.push_back(p0);
  std::vector<Point> out = rdp(first, epsilon);
  const std::vector<Point> tail = rdp(second, epsilon);
  out.insert(out.end(), tail.begin() + 1, tail.end());
  out.pop_back();  // p0 again
  return out;
}

}  // namespace

std::vector<Outline> trace(std::span<const std::uint8_t> mask, std::int64_t width, std::int64_t height, double epsilon,
                           double min_area) {
  if (width <= 0 || height <= 0) return {};
  const auto w = std::uint64_t(width), h = std::uint64_t(height);
  // The mask must hold exactly width × height bytes; anything else is not a mask of this size, and
  // reading it as one would read past its end or trace garbage.
  std::uint64_t cells = 0, vertices = 0;
  if (__builtin_mul_overflow(w, h, &cells) || cells != mask.size()) return {};
  if (__builtin_mul_overflow(w + 1, h + 1, &vertices) || vertices > std::vector<std::uint8_t>().max_size()) return {};

  const auto inside = [&](std::uint64_t x, std::uint64_t y) { return mask[y * w + x] != 0; };
  EdgeTable table(w + 1, h + 1);
  std::vector<std::uint64_t> starts;  // vertices with edges, keyed column-major for sorting
  const auto add = [&](std::uint64_t x, std::uint64_t y, Dir d) {
    if (table.push(table.index(x, y), d)) starts.push_back(x * (h + 1) + y);
  };
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      if (y == 0 || !inside(x, y - 1)) add(x, y, kRight);
      if (x + 1 == w || !inside(x + 1, y)) add(x + 1, y, kDown);
      if (y + 1 == h || !inside(x, y + 1)) add(x + 1, y + 1, kLeft);
      if (x == 0 || !inside(x - 1, y)) add(x, y + 1, kUp);
    }
  }
  std::sort(starts.begin(), starts.end());  // by x, then y

  std::vector<Outline> outlines;
  std::vector<Point> loop;
  const std::size_t columns = table.columns();
  for (const std::uint64_t key : starts) {
    const std::size_t s = table.index(key / (h + 1), key % (h + 1));
    while (table.count(s) > 0) {
      loop.clear();
      loop.push_back({double(s % columns), double(s / columns)});
      std::size_t v = table.step(s, table.pop(s));
      while (v != s) {
        loop.push_back({double(v % columns), double(v / columns)});
        if (table.count(v) == 0) break;
        v = table.step(v, table.pop(v));
      }
      if (polygon_area(loop) < min_area) continue;
      outlines.push_back(simplify_loop(loop, epsilon));
    }
  }
  return outlines;
}

}  // namespace qv::trace
