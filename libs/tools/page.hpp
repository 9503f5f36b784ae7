#pragma once
// The Page tool: a click selects a page (with the object under the point on an object-based page),
// the selected page's eight handles resize it as a live preview that stays only when Alt was held at
// some moment of the drag, a double click opens the page-size form, and on object-based pages six
// small targets around the one selected object switch its liquid-layout settings.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "tools/tool.hpp"

namespace qv {
struct Document;
}

namespace qv::tools {

namespace page_tool {

// A page's liquid rule as the tip over it names it ("Off", "Object-Based").
std::string_view rule_label(LiquidRule rule);

// Whether a document-wide page follows the object-based rule: its own, or one level up from a
// controlledByParent page to the parent page governing it.
bool object_based(const Document& doc, std::size_t page);

// The liquid controls around an object, in the order they are tested.
enum class Control : std::uint8_t { pin_top, pin_right, pin_bottom, pin_left, resize_width, resize_height };
// What hovering a control says: what it does now and what a click does (`on`: pinned, or resizing).
std::string_view hint_text(Control c, bool on);

// The one object whose liquid settings the tool edits: the single selected item on the selected
// object-based page.
struct LiquidTarget {
  ItemId item;
  Rect object;  // its canvas box
  Rect page;    // the page's canvas box
  ObjectLiquid flags;  // an object without settings resizes both ways and is pinned nowhere
};
std::optional<LiquidTarget> liquid_target(const ToolContext& ctx);

// The control under a canvas point: within 6 screen pixels of its centre.
std::optional<Control> control_at(const LiquidTarget& target, Point at, double zoom);

// The handle (0 to 8 in reading order, never the centre 4) of the selected page under a canvas point:
// within 5 screen pixels on both axes, the first in the order 0, 1, 2, 3, 5, 6, 7, 8.
std::optional<int> handle_at(const ToolContext& ctx, Point at);

}  // namespace page_tool

class PageTool final : public Tool {
 public:
  std::string_view id() const override { return "page"; }
  std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
  std::vector<Action> key(const ToolContext&, ToolKey, Mods) override { return {}; }
  std::vector<Overlay> overlays(const ToolContext& ctx) override;
  Cursor cursor(const ToolContext& ctx, Point at, Mods mods) override;
  bool busy() const override { return resize_.has_value(); }
  bool wants_text(const ToolContext&) override { return false; }

 private:
  struct Resize {
    std::size_t page = 0;
    int handle = 0;         // as seen on the canvas (its cursor)
    int spread_handle = 0;  // the same edge or corner of the page in its spread's own orientation
    Point press, current;
    double width = 0, height = 0;  // the page's size at the press
    bool alt_seen = false;
    double shown_width = 0, shown_height = 0;  // the size last previewed
  };
  // The liquid control under the pointer at the last Move; its hint reads the object's flags as
  // they are when drawn.
  struct Hover {
    ItemId item;
    page_tool::Control control{};
    Point at;
  };

  std::vector<Action> press(const ToolContext& ctx, const PointerEvent& event);
  std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);

  std::optional<Hover> hover_;
  std::optional<Resize> resize_;
};

}  // namespace qv::tools
