#pragma once
// The prefixes of IDML's per-edge stroke attributes, in the edge order of the table model (top,
// left, bottom, right): a cell's edges and a table's outer borders.
#include <string_view>

namespace qv::idml::detail {

inline constexpr std::string_view kCellEdges[] = {"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
inline constexpr std::string_view kTableBorders[] = {"TopBorder", "LeftBorder", "BottomBorder", "RightBorder"};

}  // namespace qv::idml::detail
