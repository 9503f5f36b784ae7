#pragma once
// What the canvas draws to show the selection: the text selection and caret, the selected items'
// outlines, the content box of a placed graphic selected directly, the ports of selected text frames,
// the anchors and handles of selected paths while a path tool is active (else the selection box, its
// eight handles, the live-corner widget and the content grabber), and the thread lines between the
// frames of selected stories. It gives the selection's screen rectangle, where the task bar goes.
#include <optional>
#include <string_view>

#include "doc/selection.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/text_selection.hpp"

namespace qv::ui::canvas {

// The colour an item is selected in: its layer's, or this when its layer is gone.
inline constexpr Color32 kNoLayerSelection = Color32::from_rgb(79, 153, 255);
inline constexpr Color32 kContentBox = Color32::from_rgb(196, 111, 43);
inline constexpr Color32 kOversetPlus = Color32::from_rgb(230, 20, 20);
inline constexpr Color32 kLiveCorner = Color32::from_rgb(255, 229, 0);
inline constexpr Color32 kContentGrabber = Color32::from_rgba_premultiplied(170, 170, 170, 170);

Color32 selection_colour(const Document& doc, const Item& item);

// Draws the selection layer and gives the selection's screen rectangle: the frame of a text caret or
// range, else the box of the selected items; none when neither exists. `pixel` is one physical pixel
// in points, `tool` the current tool's id.
std::optional<Rect> paint_selection_layer(DesignApp& app, const TextPaint& paint, const tools::CanvasLayout& layout,
                                          const qv::Selection& selection, std::string_view tool, float pixel);

}  // namespace qv::ui::canvas
