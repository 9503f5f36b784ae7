#pragma once
// The canvas's input of one frame: wheel and pinch zooming, panning (Space or the middle button),
// ruler-guide drags (guides.hpp), the pointer events the current tool gets through the engine session (Down, Drag, Up, Move, with
// click counts and the Hand tool's press-and-hold), the editing keys the tool gets, and the
// clipboard and typed-text commands. Tools never see the toolkit's input, only canvas points.
//
// Between frames each pane keeps three values in the context's memory, keyed by name and pane
// number: "canvas_pointer_down" (a press that began on the canvas goes on), "canvas_clicks" (the
// multi-click counter) and "canvas_hold" (a Hand-tool hold in progress).
//
// The canvas takes the wheel (Cmd with it zooms), Space and middle-button pans, guides dragged out of the
// rulers or grabbed with the selection tools (moved, or deleted on a ruler), the tool's pointer events
// with click counts and the Hand tool's press-and-hold, the editing keys, typed text and the clipboard;
// with Dynamic Spelling on it underlines the words the spelling check finds (a story of more than 64 KB
// checked on a worker thread after an edit, its earlier squiggles showing meanwhile), and proof colours
// show the page through the proof setup chosen under View › Proof Setup ("view.proofSetup").
//
// Snapping finds the document grid, ruler guides, margins, columns, the baseline grid, pages and items,
// equal spacing and equal dimensions, and snaps rotations to other items' angles.
//
// The frame, shape and line tools draw with a drag (a click asks for the frame's size, which the Frame
// Size dialog makes), and the type tools place the caret, select, edit and draw new text frames.
//
// The selection and direct selection tools select with clicks, Shift-clicks and marquees (locked and
// hidden items and those on hidden or locked layers left out), move and Alt-duplicate by dragging (onto
// other spreads too), resize by the eight handles (Shift in proportion, Alt about the centre, Cmd with the
// content, Space distributing two or more items), rotate from the zones outside the corners, drag path
// anchors and direction handles (direct selection, group members too), switch to the type tool on a double
// click into text, and thread text frames by a click on a selected frame's port and then on a frame or the
// page (Alt keeping the cursor loaded; a double click on a port breaks the thread there), each drag
// snapped and made one undo step; Escape deselects, Backspace and Delete clear the selection and the
// arrows nudge it by the keyboard increment (ten times with Shift, a copy with Alt; not while a drag is
// open), and the brackets of type on a path, a drag's snap guides, the marquee and the frame a thread drag
// would make are drawn, and dragging a bracket of type on a path moves it along the path; Shift-Cmd on a
// parent item asks for an override no command makes yet.
//
// The Page tool selects a page with a click (the object under the point with it on an object-based page),
// resizes the selected page by its eight handles as a live preview kept only when Alt was held during the
// drag (Shift in proportion), opens the page-size form on a double click, names the page's liquid rule
// above it and, on object-based pages, switches the selected object's pins and resize flags with the six
// targets around it.
//
// The place gun drops a loaded graphic into an empty or graphic frame, at a point or into a dragged
// rectangle; the Type on a Path tool puts a new story on the empty path, line or shape clicked and types
// into it with the type tool; the Gap tool moves the gap between objects (or an object and the page edge)
// it was pressed on ("gap.move"), the Content Collector puts the clicked object on the session's content
// conveyor ("conveyor.collect") and the Content Placer puts the conveyor's next entry down at the clicked
// point ("conveyor.place"; with Alt the entry stays on the conveyor).
//
// The pen draws paths click by click (a drag pulls out smooth handles, a click on the first anchor closes
// the path, one on an open path's end continues it, Enter or Escape ends it; each anchor one undo step);
// the add anchor point tool splits the path where it is clicked, the delete anchor point tool removes the
// anchor clicked (and the object with its last subpath), the convert direction point tool turns a corner
// smooth or a smooth point into a corner with a click and drags out symmetric handles, and the scissors
// cut a path where it is clicked (an open path into two objects, a closed one opened there).
//
// The hand tool pans (Alt at the press runs power zoom) and the zoom tool zooms in by a click (out with
// Alt) or continuously by a sideways drag.
//
// The rotate, scale and shear tools turn, scale and shear the selection about its centre by a drag (Shift
// in 45-degree steps, in proportion, rotation snapped to other items' angles and the scaled box to guides,
// grids and equal dimensions, one undo step a drag, on turned spreads along the page's own axes); the
// pencil draws a smooth path through a drag (Alt at the release closes it); the gradient swatch tool drags
// the vector of the items' gradient fill; the eyedropper samples a placed raster picture's colour onto the
// selection, gives it another item's attributes, or selects the item clicked when nothing is selected.
//
// The erase tool removes the stretch of a path a drag runs along and the smooth tool fits that stretch
// again with fewer anchors.
//
// The gradient feather tool fades the selected items' opacity along its drag.
#include <cstdint>
#include <limits>
#include <optional>

#include "kit/context.hpp"

namespace qv::ui {
class DesignApp;
}

namespace qv::ui::canvas {

// The multi-click counter: when the last press was released (minus infinity while it is held),
// where, and how many clicks it counted.
struct Clicks {
  double time = -std::numeric_limits<double>::infinity();
  Pos2 pos;
  std::uint8_t count = 0;
};

// A Hand-tool press held still: since when, and whether its pair of events went out.
struct Hold {
  double start = 0;
  bool fired = false;
};

// A Hand-tool press held this long within kHoldSlop screen points of where it began fires once.
inline constexpr double kHoldSeconds = 0.5;
inline constexpr float kHoldSlop = 3.0f;

// Where this frame's primary press happened: the press event's position when there is one (a press
// released within the frame has no press origin left), else where the held press began.
std::optional<Pos2> press_position(const InputState& in);

// One frame of the pane's input; `response` is the whole canvas widget's (rulers included) and
// `canvas_rect` the page area. Nothing without an active document with a view in this pane.
void handle_input(DesignApp& app, Context& ctx, const Response& response, Rect canvas_rect);

}  // namespace qv::ui::canvas
