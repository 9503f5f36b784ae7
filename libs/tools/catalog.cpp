/*
 * Keeps the tool rows in one compile-time table, with a parallel array giving the group of the row
 * at the same index. Lookups scan the table from the front and return pointers and views into it,
 * which stay valid for the whole run. Slicing out a group relies on group numbers that never fall
 * from row to row, a rule checked at compile time. The JSON output is built from those same slices
 * and so keeps the table's order.
 */
#include "tools/catalog.hpp"

namespace qv::tools::catalog {
namespace {

constexpr std::optional<std::string_view> kNone = std::nullopt;

// Rows of one group stand together, in group order, so that each group is a slice of the table.
constexpr std::array<ToolInfo, kToolCount> kTools{{
    {"selection", "Selection Tool", "V", "tool-selection"},
    {"directSelection", "Direct Selection Tool", "A", "tool-direct"},
    {"page", "Page Tool", "Shift+P", "tool-page"},
    {"gap", "Gap Tool", "U", "tool-gap"},
    {"contentCollector", "Content Collector Tool", "B", "tool-collector"},
    {"contentPlacer", "Content Placer Tool", "B", "tool-placer"},
    {"type", "Type Tool", "T", "tool-type"},
    {"typeOnPath", "Type on a Path Tool", "Shift+T", "tool-type-path"},
    {"verticalType", "Vertical Type Tool", kNone, "tool-type-vertical"},
    {"verticalTypeOnPath", "Vertical Type on a Path Tool", kNone, "tool-type-path"},
    {"line", "Line Tool", "\\", "tool-line"},
    {"pen", "Pen Tool", "P", "tool-pen"},
    {"addAnchor", "Add Anchor Point Tool", "=", "tool-pen-add"},
    {"deleteAnchor", "Delete Anchor Point Tool", "-", "tool-pen-delete"},
    {"convertDirection", "Convert Direction Point Tool", "Shift+C", "tool-anchor"},
    {"pencil", "Pencil Tool", "N", "tool-pencil"},
    {"smooth", "Smooth Tool", kNone, "tool-smooth"},
    {"erase", "Erase Tool", kNone, "tool-erase"},
    {"rectangleFrame", "Rectangle Frame Tool", "F", "tool-rect-frame"},
    {"ellipseFrame", "Ellipse Frame Tool", kNone, "tool-ellipse-frame"},
    {"polygonFrame", "Polygon Frame Tool", kNone, "tool-polygon-frame"},
    {"rectangle", "Rectangle Tool", "M", "tool-rect"},
    {"ellipse", "Ellipse Tool", "L", "tool-ellipse"},
    {"polygon", "Polygon Tool", kNone, "tool-polygon"},
    {"scissors", "Scissors Tool", "C", "tool-scissors"},
    {"freeTransform", "Free Transform Tool", "E", "tool-free-transform"},
    {"rotate", "Rotate Tool", "R", "tool-rotate"},
    {"scale", "Scale Tool", "S", "tool-scale"},
    {"shear", "Shear Tool", "O", "tool-shear"},
    {"gradientSwatch", "Gradient Swatch Tool", "G", "tool-gradient"},
    {"gradientFeather", "Gradient Feather Tool", "Shift+G", "tool-gradient-feather"},
    {"note", "Note Tool", kNone, "tool-note"},
    {"colorTheme", "Color Theme Tool", "Shift+I", "tool-color-theme"},
    {"eyedropper", "Eyedropper Tool", "I", "tool-eyedropper"},
    {"measure", "Measure Tool", "K", "tool-measure"},
    {"hand", "Hand Tool", "H", "tool-hand"},
    {"zoom", "Zoom Tool", "Z", "tool-zoom"},
}};

// Entry i is the group of row i in kTools, so a row added, removed or moved there needs the same
// change here. The numbers 5, 12 and 16 do not occur: those are the empty groups.
constexpr std::array<std::uint8_t, kToolCount> kGroups{0,  1,  2,  3,  4,  4,  6,  6,  6,  6,  7,  8,  8,
                                                        8,  8,  9,  9,  9,  10, 10, 10, 11, 11, 11, 13, 14,
                                                        14, 14, 14, 15, 15, 17, 18, 18, 18, 19, 20};

constexpr bool groups_in_order() {
  for (std::size_t i = 1; i < kGroups.size(); ++i) {
    // Too few entries in kGroups would be filled up with zeros and fail here too, since 0 after 20
    // is a fall.
    if (kGroups[i] < kGroups[i - 1]) return false;
  }
  // In a rising list the last entry is the highest, so this ties the table to kGroupCount and
  // groups_json reaches every row.
  return kGroups.back() == kGroupCount - 1;
}
static_assert(groups_in_order());

}  // namespace

std::span<const ToolInfo> tools() { return kTools; }

// For index 4 the loops stop at rows 4 and 6, giving two rows. For index 5 both stop at row 6,
// giving none. From 21 on both stop at 37, which subspan still accepts as the start of an empty
// slice.
std::span<const ToolInfo> group(std::size_t index) {
  std::size_t first = 0;
  while (first < kTools.size() && kGroups[first] < index) ++first;
  std::size_t end = first;
  while (end < kTools.size() && kGroups[end] == index) ++end;
  return std::span<const ToolInfo>(kTools).subspan(first, end - first);
}

const ToolInfo* tool_info(std::string_view id) {
  for (const ToolInfo& t : kTools) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

std::optional<std::string_view> tool_for_shortcut(std::string_view text) {
  for (const ToolInfo& t : kTools) {
    // Rows without a shortcut are passed over before the comparison, so an empty text matches
    // nothing.
    if (t.shortcut && *t.shortcut == text) return t.id;
  }
  return std::nullopt;
}

json::Value info_json(const ToolInfo& info) {
  json::Object o;
  o.insert_or_assign("id", info.id);
  o.insert_or_assign("label", info.label);
  o.insert_or_assign("shortcut", info.shortcut ? json::Value(*info.shortcut) : json::Value());
  o.insert_or_assign("icon", info.icon);
  return json::Value(std::move(o));
}

json::Value groups_json() {
  json::Array out;
  for (std::size_t g = 0; g < kGroupCount; ++g) {
    json::Array rows;
    for (const ToolInfo& t : group(g)) rows.push_back(info_json(t));
    // Pushed even when empty, so that a group's position in the array stays its number.
    out.push_back(json::Value(std::move(rows)));
  }
  return json::Value(std::move(out));
}

}  // namespace qv::tools::catalog
