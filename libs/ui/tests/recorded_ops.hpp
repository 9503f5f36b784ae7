/*
 * Records an icon's drawing on its own, then searches a larger recording for it as an unbroken
 * sequence. A test passes the result of icon_ops as the part given to contains_run, which compares
 * operation by operation through same_drawing. Positions and colours take part in the comparison,
 * so the icon must be recorded with the rectangle and colour the interface uses.
 */
#pragma once
// What the interface's tests look for in a recording painter's operations.
#include <algorithm>
#include <string_view>
#include <vector>

#include "kit/icons.hpp"
#include "kit/painter.hpp"

namespace qv::ui::testing {

// Two operations that draw the same (texts: any two).
inline bool same_drawing(const RecordingPainter::Op& x, const RecordingPainter::Op& y) {
  // Both operations must hold the same alternative from here on, or the std::get calls below would
  // throw std::bad_variant_access.
  if (x.index() != y.index()) return false;
  if (const auto* a = std::get_if<RecordingPainter::Polyline>(&x)) {
    const auto& b = std::get<RecordingPainter::Polyline>(y);
    return a->points == b.points && a->closed == b.closed && a->stroke == b.stroke;
  }
  if (const auto* a = std::get_if<RecordingPainter::Line>(&x)) {
    const auto& b = std::get<RecordingPainter::Line>(y);
    return a->a == b.a && a->b == b.b && a->stroke == b.stroke;
  }
  if (const auto* a = std::get_if<RecordingPainter::RectOp>(&x)) {
    const auto& b = std::get<RecordingPainter::RectOp>(y);
    return a->rect == b.rect && a->fill == b.fill && a->stroke == b.stroke;
  }
  if (const auto* a = std::get_if<RecordingPainter::Circle>(&x)) {
    const auto& b = std::get<RecordingPainter::Circle>(y);
    return a->center == b.center && a->radius == b.radius && a->fill == b.fill && a->stroke == b.stroke;
  }
  if (const auto* a = std::get_if<RecordingPainter::Polygon>(&x)) {
    const auto& b = std::get<RecordingPainter::Polygon>(y);
    return a->points == b.points && a->fill == b.fill && a->stroke == b.stroke;
  }
  // Reached when both hold the same alternative but none of the five above; their contents are not
  // compared.
  return true;
}

// Whether `part` appears in `whole` as one run of operations.
inline bool contains_run(const std::vector<RecordingPainter::Op>& whole, const std::vector<RecordingPainter::Op>& part) {
  // An empty part is found even in an empty whole, so an icon that recorded nothing counts as
  // present.
  if (part.empty()) return true;
  if (part.size() > whole.size()) return false;
  // With 5 operations in whole and 3 in part, the starts tried are 0, 1 and 2. This bound also
  // keeps std::equal, which is given no end for whole, from reading past it.
  for (std::size_t i = 0; i + part.size() <= whole.size(); ++i) {
    if (std::equal(part.begin(), part.end(), whole.begin() + static_cast<std::ptrdiff_t>(i), same_drawing)) return true;
  }
  return false;
}

// What icons::paint draws of an icon.
inline std::vector<RecordingPainter::Op> icon_ops(std::string_view name, Rect r, Color32 c) {
  // A fresh painter for each call keeps operations from other drawing out of the result.
  RecordingPainter p;
  icons::paint(p, r, name, c);
  return p.ops();
}

}  // namespace qv::ui::testing
