#include "dock/targets.hpp"

#include <utility>

namespace qv::docking {

std::optional<model::Zone> drop_zone(const Rect& rect, float header, Pos2 point) {
  if (!usable(rect) || !point.is_finite() || !rect.contains(point)) return std::nullopt;
  if (!std::isfinite(header) || header < 0.0f) return std::nullopt;
  if (point.y < rect.min.y + std::fmin(header, rect.height())) return model::Zone::Center;
  const float fx = (point.x - rect.min.x) / rect.width();
  const float fy = (point.y - rect.min.y) / rect.height();
  model::Zone zone = model::Zone::Left;
  float nearest = fx;
  if (1.0f - fx < nearest) {
    zone = model::Zone::Right;
    nearest = 1.0f - fx;
  }
  if (fy < nearest) {
    zone = model::Zone::Top;
    nearest = fy;
  }
  if (1.0f - fy < nearest) {
    zone = model::Zone::Bottom;
    nearest = 1.0f - fy;
  }
  return nearest > 0.25f ? model::Zone::Center : zone;
}

std::optional<Rect> zone_rect(const Rect& rect, model::Zone zone) {
  if (!usable(rect)) return std::nullopt;
  const Pos2 mid = rect.center();
  switch (zone) {
    case model::Zone::Center:
      return rect;
    case model::Zone::Left:
      return Rect{rect.min, {mid.x, rect.max.y}};
    case model::Zone::Right:
      return Rect{{mid.x, rect.min.y}, rect.max};
    case model::Zone::Top:
      return Rect{rect.min, {rect.max.x, mid.y}};
    case model::Zone::Bottom:
      return Rect{{rect.min.x, mid.y}, rect.max};
  }
  return std::nullopt;
}

Rect clamp_float(const Rect& rect, const Rect& viewport) {
  if (!usable(viewport)) return rect;
  // fmax and fmin pass over a coordinate that is not a number, so every result is finite.
  const Vec2 size{std::fmin(std::fmax(rect.width(), 1.0f), viewport.width()),
                  std::fmin(std::fmax(rect.height(), 1.0f), viewport.height())};
  // The viewport's maximum less the size can round below its minimum, and the corner plus the size
  // above its maximum, by a unit in the last place: the result is held inside either way.
  const auto place = [](float from, float lo, float hi, float extent) {
    const float start = std::fmax(std::fmin(std::fmax(from, lo), hi - extent), lo);
    return std::pair<float, float>(start, std::fmin(start + extent, hi));
  };
  const auto [x0, x1] = place(rect.min.x, viewport.min.x, viewport.max.x, size.x);
  const auto [y0, y1] = place(rect.min.y, viewport.min.y, viewport.max.y, size.y);
  return {{x0, y0}, {x1, y1}};
}

}  // namespace qv::docking
