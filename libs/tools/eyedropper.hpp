#pragma once
// The eyedropper: a click picks up appearance and gives it to the selection. On a placed raster
// image showing at the point the engine samples its colour; on any other item the selection takes
// that item's attributes; with nothing selected the click selects the item. It keeps no state.
#include <cstdint>
#include <string_view>
#include <vector>

#include "geom/affine.hpp"
#include "tools/tool.hpp"

namespace qv {
struct Document;
struct Item;
}  // namespace qv

namespace qv::tools {

class EyedropperTool final : public Tool {
 public:
  std::string_view id() const override { return "eyedropper"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext&) override { return {}; }
  Cursor cursor(const ToolContext&, Point, Mods) override { return Cursor::Eyedropper; }
  bool busy() const override { return false; }
  bool wants_text(const ToolContext&) override { return false; }
};

namespace image_under {

// Groups are searched this deep; members below answer nothing.
inline constexpr int kMaxDepth = 64;

enum class Shows : std::uint8_t {
  nothing,  // the item does not claim the point: missed, hidden, or an unfilled frame
  image,    // a placed raster image shows at the point
  other,    // another kind of item is hit
};

// What `item` (and, through a group, its members from the front) shows at `point` (spread
// coordinates); `xf` maps the item's parent coordinates to the spread's. Hits are exact (tolerance
// 0); a graphic frame counts as an image when its asset is a PNG, JPEG, GIF, WebP, TIFF, BMP or
// Photoshop file.
Shows shows(const Document& doc, const Item& item, const Affine& xf, int depth, Point point);

}  // namespace image_under
}  // namespace qv::tools
