#pragma once
// Turns fuzz bytes into the numbers and shapes the geometry targets take: a small reader that never
// fails (reads past the end give zeros), so every byte string is some valid call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "geom/bezpath.hpp"

namespace qv::fuzz {

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}

  bool empty() const { return pos_ >= data_.size(); }
  std::size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }

  std::uint8_t byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }
  std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }

  // A 32-bit float: mostly a value on a grid of 1/8 within ±4096 (so edges meet and ties happen), and
  // now and then any float at all, NaN and infinities included.
  float f32() {
    const std::uint8_t tag = byte();
    if (tag >= 0xF0) {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits |= std::uint32_t(byte()) << (8 * i);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    return static_cast<float>(std::int16_t(u16())) / 8.0f;
  }

  // Any double at all, NaN and infinities included, from eight bytes.
  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t(byte()) << (8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // A coordinate: mostly a page-sized value on a coarse grid (so points coincide and lines overlap,
  // where the faults hide), and now and then any double whatever.
  double coord() {
    const std::uint8_t tag = byte();
    if (tag >= 0xF8) return raw_double();
    return (double(std::int16_t(u16())) / 64.0) * (tag & 0x80 ? 1.0 : 1e-3 * (1 + (tag & 0x7F)));
  }

  // A width or distance: mostly 0 to 64 pt, sometimes any double.
  double length() {
    const std::uint8_t tag = byte();
    if (tag >= 0xF8) return raw_double();
    return double(u16()) / 1024.0;
  }

  Point point() { return {coord(), coord()}; }

  // An element list of at most `max_elements` elements, of every kind and in any order (a path may
  // start without a move-to or close twice).
  BezPath path(std::size_t max_elements) {
    BezPath p;
    const std::size_t n = byte() % (max_elements + 1);
    for (std::size_t i = 0; i < n && !empty(); ++i) {
      switch (byte() % 6) {
        case 0: p.move_to(point()); break;
        case 1:
        case 2: p.line_to(point()); break;
        case 3: {
          const Point c = point();
          p.quad_to(c, point());
          break;
        }
        case 4: {
          const Point a = point(), b = point();
          p.cubic_to(a, b, point());
          break;
        }
        case 5: p.close_path(); break;
      }
    }
    return p;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace qv::fuzz
