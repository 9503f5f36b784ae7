#pragma once
// One pane of the document window, drawn once per frame: the canvas rectangle (recorded for the view
// commands), the view fitted on first sight, the frame's input, then in a fixed order the background,
// the spreads' shadows, the page image, the spreads' outlines, the page decorations, the frame edges
// and the view aids, the selection, the power zoom's return area, the tool's overlays, the rulers with
// their unit menus, and last the mouse cursor with its badge. The canvas never changes the document:
// its input goes to the engine.
//
// For now the task bar is not drawn.
#include "kit/context.hpp"
#include "kit/output.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "tools/tool.hpp"

namespace qv::ui {
class DesignApp;
struct Widgets;
}  // namespace qv::ui

namespace qv::ui::canvas {

// The ruler bands along the left and top edges, in points.
inline constexpr float kRulerBand = 15.0f;

// The active document in the pane being drawn, in `region` (the rulers' bands included), drawn
// through the context's painter; the response of the whole region.
Response show(DesignApp& app, Context& ctx, Rect region);
// The same through another painter (tests record what is drawn).
Response show_with(DesignApp& app, Context& ctx, Rect region, Painter& painter);

// While the start screen shows, one step of making ahead what the canvas of the document made from it
// takes to show its first image (prepare_first_image), in the rectangle that canvas will have; true
// while a step is left.
bool prepare_ahead(DesignApp& app, Context& ctx);

// The system cursor shown for a tool's cursor.
CursorIcon system_cursor(tools::Cursor cursor);
// The badge beside the pointer `p` of the loaded-text, thread and unthread cursors (nothing for
// the others).
void paint_badge(Painter& painter, tools::Cursor cursor, Pos2 p, const Tokens& tokens);

// Makes the canvas the app's canvas area, view centre and view-request handler.
void install(Widgets& widgets);

}  // namespace qv::ui::canvas
