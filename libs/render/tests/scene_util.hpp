#pragma once
// Small shape builders and pixel readers shared by the render tests.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "geom/bezpath.hpp"
#include "render/raster.hpp"
#include "render/rendered.hpp"

namespace qv::test {

inline BezPath rect_path(double x0, double y0, double x1, double y1) {
  BezPath p;
  p.move_to({x0, y0});
  p.line_to({x1, y0});
  p.line_to({x1, y1});
  p.line_to({x0, y1});
  p.close_path();
  return p;
}

// A circle of four cubics, clockwise on the page.
inline BezPath circle_path(double cx, double cy, double r) {
  constexpr double k = 0.5522847498307936;
  BezPath p;
  p.move_to({cx + r, cy});
  p.cubic_to({cx + r, cy + k * r}, {cx + k * r, cy + r}, {cx, cy + r});
  p.cubic_to({cx - k * r, cy + r}, {cx - r, cy + k * r}, {cx - r, cy});
  p.cubic_to({cx - r, cy - k * r}, {cx - k * r, cy - r}, {cx, cy - r});
  p.cubic_to({cx + k * r, cy - r}, {cx + r, cy - k * r}, {cx + r, cy});
  p.close_path();
  return p;
}

struct Px {
  int r, g, b, a;
  friend bool operator==(const Px&, const Px&) = default;
};

inline constexpr Px kWhite{255, 255, 255, 255};
inline constexpr Px kRed{255, 0, 0, 255};
inline constexpr Px kGreen{0, 255, 0, 255};
inline constexpr Px kBlue{0, 0, 255, 255};

inline Px pixel(const Rendered& img, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

inline std::string str(Px p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
         std::to_string(p.a) + ")";
}

inline void PrintTo(const Px& p, std::ostream* os) { *os << str(p); }

// Threads change only how fast a recording is replayed: at 1, 3 and 8 worker threads the context must
// give `expected`'s bytes (drawn at its own count). `scene` names it when it does not.
inline void expect_same_at_every_thread_count(raster::Context& cx, const Rendered& expected, const std::string& scene) {
  for (const std::uint16_t threads : {0, 1, 3, 8}) {
    if (threads == cx.threads()) continue;
    const Rendered banded = cx.render_with_threads(threads);
    EXPECT_TRUE(banded.pixels == expected.pixels) << scene << " at " << threads << " threads";
  }
}

}  // namespace qv::test
