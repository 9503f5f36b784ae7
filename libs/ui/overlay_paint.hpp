#pragma once
// Draws the overlays tools ask for (marquees, guides, dimensions, labels, tips, hints, handles, paths,
// liquid-layout pins) through a painter. Points are canvas points, mapped to the screen by the
// caller's view (rotation included); rectangles are mapped corner by corner and sorted.
#include <functional>
#include <span>
#include <string_view>

#include "geom/point.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "tools/tool.hpp"

namespace qv::ui {

struct OverlayColors {
  Color32 accent = Color32::from_rgb(0, 200, 83);                          // guides, dimensions
  Color32 label_bg = Color32::from_rgba_premultiplied(63, 63, 63, 230);   // text boxes
  Color32 label_text = Color32::white();

  static OverlayColors from(const Tokens& t) { return {t.positive, t.overlay, t.overlay_text}; }
};

// Paints the overlays in order. Tip and Hint texts are translated into `language`; Label and Dimension
// texts show as they are. The painter needs fonts for the texts.
void paint_overlays(Painter& painter, std::span<const tools::Overlay> overlays,
                    const std::function<Pos2(Point)>& to_screen, const OverlayColors& colors,
                    std::string_view language);

}  // namespace qv::ui
