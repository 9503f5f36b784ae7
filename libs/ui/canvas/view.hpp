#pragma once
// Changing and reading the active document's view in the pane being drawn: zooming about a point,
// setting a zoom, fitting a spread, a page, the selection or everything, going to a page, the spread
// and page under the view's centre, and the view requests tools and commands leave for the
// interface. Without an active document, a view or a known canvas rectangle they do nothing or
// answer none (fit makes the view it fits).
//
// The canvas: each pane's view (zoom about a point, fitting a page, spread, the selection or everything,
// going to a page, the page under the view's centre, the tools' view requests), the view transform, the
// frame of each pane and the item outlines, frame edges and ports it draws, the selection layer (items'
// outlines, box, handles, ports, anchors, thread lines; the text selection, caret and selected cells) with
// the inverse-video highlight rasterised into a cached texture, its input (wheel and pinch zoom, pans, the
// tool's pointer events and keys, typed text and the clipboard), the page image (a texture per pane, its
// damage patches (when an edit changed most of it, the part on screen at once and the rest by the worker;
// by the worker, one at a time, except a small one while text is edited), whole renders and the render
// worker thread with its one-job mailbox)
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "doc/pages/page.hpp"
#include "geom/affine.hpp"
#include "tools/canvas_layout.hpp"
#include "tools/context.hpp"
#include "tools/tool.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
class Session;
struct Document;
}

namespace qv::ui {
class DesignApp;
struct UiState;
struct View;
struct Modifiers;
}  // namespace qv::ui

namespace qv::ui::canvas {

// The view settings handed to the tools: the interface's own, with the zoom of `view` (1 without
// one: no active document).
tools::ViewOptions tool_view(const UiState& state, const View* view);
// The modifier keys as tools read them: Command on macOS and Ctrl elsewhere is `cmd`.
tools::Mods tool_mods(const Modifiers& m, bool space = false);

// The layout of the active document as the canvas shows it: its parent spreads while parent editing
// is on. None without an active document.
std::shared_ptr<const tools::CanvasLayout> layout_of(const Session& session);
// The transform of the active view in the recorded canvas rectangle; none without either.
std::optional<Xf> view_xf(const DesignApp& app);

// Multiplies the zoom by `factor`, the canvas point under the screen point staying there.
void zoom_at(DesignApp& app, Pos2 screen, double factor);
// Sets the zoom about the canvas rectangle's centre.
void set_zoom(DesignApp& app, double zoom);
// Fits "page", "spread", "all" or "selection" (any other kind fits the spread) into `rect` with 40
// points of margin, centred, and marks the view fitted. Nothing happens without spreads, for a
// spread without pages ("page") or without selected items ("selection").
void fit(DesignApp& app, Rect rect, std::string_view kind);
// Centres a document-wide page index in the canvas rectangle, the zoom unchanged.
void go_to_page(DesignApp& app, std::size_t page);

// The index of the slot whose vertical centre is nearest to canvas height `y` (the earlier on a tie).
std::optional<std::size_t> slot_near(const tools::CanvasLayout& layout, double y);
// The spread under the canvas rectangle's centre and that point in its coordinates.
std::optional<std::pair<SpreadRef, Point>> view_centre(const DesignApp& app);
// The document-wide index of the page under the view's centre (0 on a parent spread).
std::optional<std::size_t> current_page(const DesignApp& app);
// The same, but none on a parent spread: the document page an action that removes pages may name.
std::optional<std::size_t> current_document_page(const DesignApp& app);
std::optional<std::size_t> current_slot(const DesignApp& app, const tools::CanvasLayout& layout);

// The item's canvas transform as the tools have it (tools::item_canvas_xf).
std::optional<Affine> item_canvas_xf(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId id);
// The screen box of a rectangle mapped through `m` (into canvas points) and the view, corner by
// corner, so that a turned item or view still gives the box around all of it.
Rect screen_box(const Xf& xf, const Affine& m, const qv::Rect& r);

// One view request (a JSON object; anything else is ignored): "powerZoom" ("start", "move" or any
// other text to end) with "at", then "pan" [dx, dy] in screen points, then "zoomAt" [x, y] with
// "factor" (2 by default). A change that would leave the view's origin or zoom not finite is not made.
void apply_view_request(DesignApp& app, const json::Value& request);

}  // namespace qv::ui::canvas
