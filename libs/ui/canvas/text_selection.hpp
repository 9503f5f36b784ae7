#pragma once
// The text part of the selection on the canvas: selected table cells; a range or caret inside a table
// cell or a footnote; or, in a story's own text, its frames' outlines, the highlight (inverse video,
// drawn by inverse_highlight.hpp, or translucent slices bent along a text path) and the blinking
// caret. Everything is read from the shared composition of the story; nothing is changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "compose/composed.hpp"
#include "compose/highlight.hpp"
#include "doc/document.hpp"
#include "doc/selection.hpp"
#include "doc/shared.hpp"
#include "geom/affine.hpp"
#include "kit/painter.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/canvas/xf.hpp"

namespace qv {
struct Document;
struct Item;
struct Story;
struct DocState;
}  // namespace qv

namespace qv::ui {
namespace render_worker {
class Worker;
}  // namespace render_worker
class Context;
class DesignApp;
}  // namespace qv::ui

namespace qv::ui::canvas {

// Colours, premultiplied.
inline constexpr Color32 kSoftHighlight = Color32::from_rgba_premultiplied(35, 60, 110, 110);  // paths, cells, notes
inline constexpr Color32 kCellFill = Color32::from_rgba_premultiplied(28, 49, 90, 90);
inline constexpr Color32 kCaret = Color32::black();
// The outline of a story's frames for items on a layer the document does not have.
inline constexpr Color32 kDefaultTextOutline = Color32::from_rgba_premultiplied(47, 92, 153, 153);

// The caret blinks: shown while ⌊t × 1.6⌋ is even, and the canvas asks for a frame this much later.
inline constexpr double kBlinkRate = 1.6;
inline constexpr double kBlinkRepaint = 0.33;
// A quad on a text path is cut into slices of about this many points, at most kMaxSlices of them.
inline constexpr double kSliceLength = 2;
inline constexpr int kMaxSlices = 2000;

// One frame's share of a highlight in ordinary text: its index in the composition, its transform from
// the composed text's coordinates to the canvas, the quads (text coordinates) and the selected glyphs
// as (line index in the frame, glyph index in the line).
struct HighlightFrame {
  std::size_t frame = 0;
  Affine xf;
  std::vector<compose::Quad> quads;
  std::vector<std::pair<std::size_t, std::size_t>> glyphs;
};

// What the text selection is drawn with: the frame's GUI context (clock, repaints, memory, textures,
// pixel density), its painter, the view, the document and its spreads on the canvas, and the state of
// the active document (the inverse highlight keys its picture on it; none: no inverse highlight).
struct TextPaint {
  Context& ctx;
  Painter& painter;
  const Xf& xf;
  const Document& doc;
  std::span<const tools::SpreadSlot> slots;
  const DocState* state = nullptr;
  // The canvas box the pane draws text for (shown_box); none: the whole canvas.
  std::optional<qv::Rect> shown;
  // The layout whose slots `slots` are, when the caller holds it (frames_shown).
  std::shared_ptr<const tools::CanvasLayout> layout;
  // The canvas's render worker, when it has one: a large inverse highlight is rasterised there while
  // the frames show the picture from before (draw_inverse_highlight).
  render_worker::Worker* worker = nullptr;
};

// The outline colour of a story's frames while its text is edited: the item's layer colour at 60 %.
Color32 text_outline_colour(const Document& doc, const Item& item);

// A composed frame's transform from its text coordinates to the canvas; none when its item is gone or
// no spread holds it.
std::optional<Affine> frame_canvas_xf(const Document& doc, std::span<const tools::SpreadSlot> slots, ItemId frame);

// The canvas box whose text a pane draws: its canvas rectangle with as much again on every side, which
// holds the page texture with its margin.
qv::Rect shown_box(const Xf& xf, Rect canvas_rect);

// The frames of a story's thread that a pane showing `box` of the canvas draws: of those lying on a
// spread the slots show (the document's spreads or the parent spreads, as the layout lists them), the
// ones on a spread whose slot meets the box and any other whose own box meets it (a frame standing off
// its spread); by ascending place in the thread, with where each lies.
struct ShownFrames {
  std::vector<std::pair<std::size_t, ItemLocation>> frames;

  // The place in the thread up to which the pane draws the story (0 when it shows none of it).
  std::size_t last() const { return frames.empty() ? 0 : frames.back().first; }
};
ShownFrames frames_shown(const Document& doc, std::span<const tools::SpreadSlot> slots, const Story& story,
                         const qv::Rect& box);
// The same, kept in the context's memory while the document's spreads, the thread, the slots and the
// box are those it was worked out for: a text edit changes none of them, so the frames after it cost no
// walk over the document. `layout`, when given, is the layout `slots` are the slots of: while the
// document keeps its spread list and the layout is the one kept, a frame knows both unchanged without
// a look at a spread or a slot. A box of its own over the same spreads and thread (a scroll, a zoom)
// finds the frames where they were, without a walk over the document's items.
// `memo` names the entries in the context's memory: a reader of many stories keeps its own, so that it
// never pushes out the selection's. A memo keeps the frames of kShownFramesKept stories: a reader of
// more each frame would push its own entries out and pay the walk and the copy every time.
inline constexpr std::size_t kShownFramesKept = 4;
std::shared_ptr<const ShownFrames> frames_shown(
    Context& ctx, const Document& doc, std::span<const tools::SpreadSlot> slots, const Story& story,
    const qv::Rect& box, const std::shared_ptr<const tools::CanvasLayout>& layout = nullptr,
    std::string_view memo = "canvas_shown_frames");
// The stories a pane showing `box` of the canvas draws text of, by ascending id, each with its frames
// there, found without a look at any story's thread beyond its own: among the text frames of the
// slots that can reach the box (those of every slot when `reach` is none), a slot's items reaching at
// most `reach` above and below its box (edges_reach). A frame is listed as frames_shown would list it,
// and every frame whose box (the item's bounds, as the aids place it) meets `box` is listed. What is
// found is kept in the context's memory while the document's spreads, the layout's slots, the reach
// and the box are those it was found for; a text edit changes none of them, so the frames after it
// cost a comparison of each shown story's thread and nothing for the stories out of view.
struct StoryShown {
  StoryId story;
  std::shared_ptr<const ShownFrames> frames;
};
struct MarksReach;
std::vector<StoryShown> stories_shown(Context& ctx, const Document& doc, const tools::CanvasLayout& layout,
                                      const qv::Rect& box, const MarksReach* reach,
                                      const std::shared_ptr<const tools::CanvasLayout>& owner = nullptr,
                                      std::string_view memo = "canvas_stories_shown");
std::size_t last_frame_shown(Context& ctx, const Document& doc, std::span<const tools::SpreadSlot> slots,
                             const Story& story, const qv::Rect& box,
                             const std::shared_ptr<const tools::CanvasLayout>& layout = nullptr);

// The story's composition as far as a pane showing `box` draws it (Cache::get_through), from the
// session's cache. When that is the whole composition, the cache is asked to have the one in part
// ready, so that the next edit of the story sets no more than the frames up to the box. `document` is
// the shared record of `doc` when the caller has it; a whole composition is then kept for that
// snapshot, so that the selection, the caret's frame and the frames after them ask the cache once.
compose::cache::Through composed_shown(DesignApp& app, Context& ctx, const Document& doc,
                                       const Shared<Document>& document, std::span<const tools::SpreadSlot> slots,
                                       StoryId id, const qv::Rect& box,
                                       const std::shared_ptr<const tools::CanvasLayout>& layout = nullptr);

// The caret at `offset` in `composed` (compose::caret), kept while that composition is the one asked
// about: it is looked for line by line from the story's start.
std::optional<compose::CaretPos> caret_shown(Context& ctx, const compose::ComposedRef& composed, std::uint64_t offset);

// What a caller already knows of the composition it draws the selection on.
struct ShownText {
  // The frames the pane shows; none: every frame of the story is drawn.
  const ShownFrames* frames = nullptr;
  // The caret at the selection's anchor, when `caret_known`.
  bool caret_known = false;
  std::optional<compose::CaretPos> caret;
  // The composition drawn on, when the caller holds it: the highlight's share of each frame is then
  // kept in the context's memory while that composition and the range are the ones drawn, so that a
  // frame with a long range selected collects no glyph again.
  compose::ComposedRef composed;
};

// The selection's text part on the story's composition from the session's cache, as far as the
// canvas shows it.
void draw_text_selection(DesignApp& app, const TextPaint& paint, const TextSel& text, const std::optional<TableSel>& cells);
// The same on a given composition of the story, of which the first `exact` frames are read (the rest
// lie past what the canvas shows).
void draw_text_selection_on(const TextPaint& paint, const compose::ComposedStory& story, const TextSel& text,
                            const std::optional<TableSel>& cells, std::size_t exact = SIZE_MAX,
                            const ShownText& known = {});
// A range or caret inside a table cell or a footnote (`text.cell` set).
void draw_cell_selection(const TextPaint& paint, const compose::ComposedStory& story, const TextSel& text);

// Appends the quads and selected glyphs of [lo, hi) in a frame not on a path: per line its share
// (an empty one only where the selection runs on past the line, for the end mark), a selected drop
// cap over its full height, and every visible glyph standing for selected text.
void collect_highlight(const compose::FrameText& frame, std::uint64_t lo, std::uint64_t hi, HighlightFrame& out);

// The n slices a highlight quad on a text path is cut into: about one per kSliceLength points of its
// width, 1 to kMaxSlices.
int path_slices(const compose::Quad& quad);

}  // namespace qv::ui::canvas
