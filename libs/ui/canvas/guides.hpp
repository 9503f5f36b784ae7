#pragma once
// What a person does with the rulers and the ruler guides on the canvas: a guide dragged out of the
// top or the left ruler, an existing guide grabbed with a selection tool and moved, or dropped outside
// the page area to delete it, and the unit of each ruler chosen from a context menu on it. The canvas
// changes nothing itself: a drop runs "guide.add", "guide.move" or "guide.delete", a unit
// "document.preferences", through DesignApp::run (whose error becomes the status message).
//
// The drag in progress lives in the context's memory under "canvas_guide_drag", one entry shared by
// both panes (only one pointer drags at a time).
#include <cstddef>
#include <optional>
#include <string_view>

#include "doc/pages/page.hpp"
#include "geom/units.hpp"
#include "kit/context.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
struct Document;
struct Layer;
}

namespace qv::ui {
class DesignApp;
}

namespace qv::ui::canvas {

// The document's layer of that id, or null.
const qv::Layer* find_layer(const Document& doc, LayerId id);

// A guide drag: the guide moved (its spread, page and index; no spread for a new guide drawn out of
// a ruler), the last known pointer position and whether the guide is vertical.
struct GuideDrag {
  std::optional<SpreadRef> spread;
  std::size_t page = 0;
  std::size_t index = 0;
  std::optional<Pos2> position;
  bool vertical = false;
};

// The memory id of the drag in progress.
Id guide_drag_id();

// A guide found under a screen point.
struct GuideHit {
  SpreadRef spread;
  std::size_t page = 0;
  std::size_t index = 0;
  bool vertical = false;
  friend bool operator==(const GuideHit&, const GuideHit&) = default;
};

// Grab distance in screen points.
inline constexpr double kGuideGrab = 3.0;

// The first guide within 3 screen points of `screen`, slots and pages in layout order and each page's
// guides in list order, passing over locked guides and guides on a layer the document has that is
// locked, hidden or hides its guides (a guide whose layer is gone can be grabbed). A vertical guide
// reaches 3 points past its page's top and bottom; a horizontal one stops at its page's sides. A
// spread guide reaches over the whole layout.
std::optional<GuideHit> guide_at(const Document& doc, const tools::CanvasLayout& layout, const Xf& xf, Pos2 screen);
// The same over the active document; none without one.
std::optional<GuideHit> guide_at(const DesignApp& app, const Xf& xf, Pos2 screen);

// The guide step of the canvas input: whether it took the frame (a guide drag started, went on or
// ended), so that the tool hears nothing of it. `widget` is the whole canvas response, rulers
// included; `page_area` the canvas rectangle without them. Starts only while guides are shown and
// not locked, outside a Space pan and with the view not turned.
bool guide_drag(DesignApp& app, Context& ctx, const Response& widget, Rect page_area, const Xf& xf, bool space);

// The eleven entries of one ruler's unit menu into the popup being drawn, the current unit checked;
// a click runs "document.preferences" with {key: unit name} and closes the menu. `key` is
// "horizontalUnits" or "verticalUnits".
void ruler_units_menu(DesignApp& app, Context& ctx, std::string_view key, Unit current);
// The two unit menus of the canvas widget: a secondary click on the top ruler opens the horizontal
// one, on the left ruler the vertical one (a secondary click elsewhere closes it); a primary click on
// the canvas closes both.
void ruler_units_menus(DesignApp& app, Context& ctx, const Response& widget, Rect page_area);

}  // namespace qv::ui::canvas
