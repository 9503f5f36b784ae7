#include "dock/geometry.hpp"

#include <algorithm>

namespace qv::docking {

bool usable(const Rect& r) {
  if (!r.is_finite()) return false;
  const float w = r.width(), h = r.height();
  return w > 0.0f && w <= kMaxExtent && h > 0.0f && h <= kMaxExtent;
}

Color Color::times(float factor) const {
  if (std::isnan(factor)) return {};
  const auto m = [factor](std::uint8_t c) -> std::uint8_t {
    // 0 times an infinite factor is not a number: it counts as 0, like every value below 0.
    const float v = static_cast<float>(c) * factor + 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
  };
  return {m(r), m(g), m(b), m(a)};
}

std::optional<model::SplitSize> SplitLayout::resized(model::SplitSize::Kind kind, float current, float delta,
                                                     float min_side) const {
  if (!std::isfinite(current) || !std::isfinite(delta)) return std::nullopt;
  if (!std::isfinite(min_side) || min_side < 0.0f) return std::nullopt;
  // A layout made by split_rect always has a finite extent; one built by hand might not.
  if (!(available > 0.0f) || !std::isfinite(available) || !std::isfinite(first_extent)) return std::nullopt;
  const double avail = available;
  const double m = std::min<double>(min_side, avail / 2);
  const double extent = std::clamp(static_cast<double>(first_extent) + delta, m, avail - m);
  switch (kind) {
    case model::SplitSize::Kind::Ratio:
      return model::SplitSize::ratio(static_cast<float>(extent / avail));
    case model::SplitSize::Kind::FixedFirst:
      return model::SplitSize::fixed_first(static_cast<float>(extent));
    case model::SplitSize::Kind::FixedSecond:
      return model::SplitSize::fixed_second(static_cast<float>(avail - extent));
  }
  return std::nullopt;
}

ExtentRange extent_range(float min_first, float max_first, float min_second, float max_second, float length) {
  const double a1 = min_first, b1 = max_first, a2 = min_second, b2 = max_second, l = length;
  const double s = a1 + a2 > l ? l / std::max(a1 + a2, 1.0) : 1.0;
  const double lo1 = std::min(a1 * s, l);
  const double hi1 = std::min(std::max(l - a2 * s, lo1), l);
  double lo = std::max(lo1, l - b2);
  double hi = std::min(hi1, b1);
  if (lo > hi) hi = hi1;
  if (hi < lo) lo = lo1;
  return {static_cast<float>(lo), static_cast<float>(hi)};
}

std::optional<SplitLayout> split_rect(const Rect& rect, model::SplitAxis axis, model::SplitSize size, float thickness,
                                      float min_side) {
  if (!rect.is_finite()) return std::nullopt;
  const float width = rect.width(), height = rect.height();
  // Corners of opposite signs near the float limit give an infinite side.
  if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  if (rect.max.x < rect.min.x || rect.max.y < rect.min.y) return std::nullopt;
  if (!std::isfinite(thickness) || thickness < 0.0f || !std::isfinite(min_side) || min_side < 0.0f) return std::nullopt;
  if (!std::isfinite(size.value)) return std::nullopt;

  const bool horizontal = axis == model::SplitAxis::Horizontal;
  const float length = horizontal ? width : height;
  const float t = std::min(thickness, length);
  const float available = length - t;

  double wanted = 0.0;
  switch (size.kind) {
    case model::SplitSize::Kind::Ratio:
      wanted = static_cast<double>(size.value) * available;
      break;
    case model::SplitSize::Kind::FixedFirst:
      wanted = size.value;
      break;
    case model::SplitSize::Kind::FixedSecond:
      wanted = static_cast<double>(available) - size.value;
      break;
  }
  const double m = std::min<double>(min_side, static_cast<double>(available) / 2);
  const float extent = static_cast<float>(std::clamp(wanted, m, static_cast<double>(available) - m));

  SplitLayout out{rect, rect, rect, extent, available};
  if (horizontal) {
    const float e = std::min(rect.min.x + extent, rect.max.x);
    out.first.max.x = e;
    out.splitter.min.x = e;
    out.splitter.max.x = std::min(e + t, rect.max.x);
    out.second.min.x = out.splitter.max.x;
  } else {
    const float e = std::min(rect.min.y + extent, rect.max.y);
    out.first.max.y = e;
    out.splitter.min.y = e;
    out.splitter.max.y = std::min(e + t, rect.max.y);
    out.second.min.y = out.splitter.max.y;
  }
  return out;
}

}  // namespace qv::docking
