#pragma once

#include <algorithm>

namespace qv::ui::detail {

// A box of framebuffer pixels, from the lower left as OpenGL counts them, ends excluded.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(const PixelBox& o) const { return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
  // The pixels in both; the box of none (all zero) when there are none, never a box turned over (a
  // copy between such corners would mirror what lies between them).
  PixelBox operator&(const PixelBox& o) const {
    const PixelBox b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return b.empty() ? PixelBox{} : b;
  }
  // The least box holding both (an empty box adds nothing).
  PixelBox joined(const PixelBox& o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  bool operator==(const PixelBox&) const = default;
};

}  // namespace qv::ui::detail
