#pragma once
// The marks that belong to spreads and pages and never print: bleed boxes, the parent page overlay,
// baseline grids, margin boxes, column edges and ruler guides, then the line of a guide being dragged
// from a ruler. Worked out in spread coordinates and taken to the screen through each spread's slot
// and the view; only the marks that may show on the canvas rectangle are handed to the painter.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/painter.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
struct Document;
struct Spread;
}

namespace qv::ui::canvas {

inline constexpr Color32 kParentOverlayFill = Color32::from_rgba_premultiplied(12, 12, 25, 28);
inline constexpr Color32 kParentOverlayEdge = Color32::from_rgb(110, 110, 230);
// The most baseline-grid lines a page shows.
inline constexpr std::size_t kMaxBaselines = 15552;

// A document colour at 80 %: each channel times 0.8, rounded, with alpha 204 (premultiplied).
Color32 at_80(const std::array<std::uint8_t, 3>& rgb);
Color32 opaque(const std::array<std::uint8_t, 3>& rgb);

// The parent spread of that id, or null.
const Spread* find_parent_spread(const Document& doc, SpreadId id);
// The parent page a document page on `side` shows: none without pages, the only one, else the first
// for a left page and the last for the others.
std::optional<std::size_t> parent_page(const Spread& parent, PageSide side);

// How far, in canvas points, the marks of a layout's spreads reach above and below their slots'
// boxes: bleed boxes, spread guides, guides, margin boxes and parent overlays, whether shown or not.
struct MarksReach {
  double above = 0;
  double below = 0;
  // The slots, ascending, left out of the measure and visited whatever the view shows.
  std::vector<std::size_t> turned;
};
// None when a measure is not finite: then every slot is visited. A slot turned a quarter, where a
// spread guide runs the view's whole height, is left out of the measure and named in `turned`.
std::optional<MarksReach> marks_reach(const Document& doc, const tools::CanvasLayout& layout);

struct DecorationInput {
  const Document* doc = nullptr;
  const tools::CanvasLayout* layout = nullptr;
  Xf xf;
  Rect canvas_rect;
  float pixel = 1;          // one physical pixel, in points
  bool guides = true;       // the "guides" view setting: without it only parent overlays show
  bool baseline_grid = false;
  bool parents_shown = false;   // the layout shows the parent spreads
  std::optional<GuideDrag> drag;  // a guide drag in progress
  bool page_tool = false;         // the current tool is the Page tool
  // marks_reach of the document and layout: with it only the slots whose marks can reach the canvas
  // rectangle are visited, without it every slot.
  std::optional<MarksReach> reach;
};

void paint_decorations(Painter& painter, const DecorationInput& in);

}  // namespace qv::ui::canvas
