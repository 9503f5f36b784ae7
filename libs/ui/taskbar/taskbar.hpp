#pragma once
// The Contextual Task Bar: the small floating bar the canvas shows beside the selection, with a grip at
// its left end (dragging it pins the bar where it is let go), the controls for what is selected in its
// middle (the text controls while text is edited or one text frame is selected, else the object
// controls) and a "more" button with Hide Bar, Pin Bar Position and Reset Bar Position at its right
// end.
//
// It is drawn afresh each frame for each canvas pane, after the pane's content, as a floating area of
// the toolkit above the canvas and below popups. It keeps nothing of its own: the interface state holds
// whether it shows (task_bar), its pin (task_bar_pin) and where the focused pane last placed it
// (task_bar_shown_at); the toolkit remembers the area's width from the previous frame and the open
// popups. It changes documents only through named commands run by DesignApp::run, whose outcomes it
// ignores (a failed command changes nothing). Every value it shows is read each frame from the
// selection summary or the selection-attributes query, neither of which grows with the document.
// Interface thread only.
//
// The Contextual Task Bar (Window > Contextual Task Bar, on at first) floats over the canvas 14 points
// under the selection, centred on it (above it when there is no room below, always 8 points inside the
// canvas), and hides while a button is held on the canvas and in Preview and Presentation.
//
// While text is edited, or when one text frame is selected (then with a Fit Text split button and its menu
// of fittings first), it shows the font family (the font menu), style, size, fill swatch, paragraph
// alignment (a menu) and Text Frame Options; otherwise the first item's fill and stroke swatches (menus of
// the document's swatches) and stroke weight, Bring to Front, Send to Back, Group for several items and,
// for a frame holding a graphic, the four content fittings.
//
// Dragging its grip pins it where it is let go; its "more" menu hides it, pins it where it is or unpins it
// (Reset Bar Position).
#include <optional>

#include "kit/context.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"

namespace qv::ui::taskbar {

// The height of the bar's content, fixed whatever it holds.
inline constexpr float kHeight = 36.0f;
// The width centring assumes before the bar was ever laid out.
inline constexpr float kDefaultWidth = 420.0f;
// Between the selection and the bar, and kept from the canvas area's edges.
inline constexpr float kGap = 14.0f;
inline constexpr float kMargin = 8.0f;

// Where the bar's top-left corner goes for a selection rectangle in a canvas area, both in screen
// points, for a bar `width` wide: at the pin (an offset from the canvas's top-left corner) kept 8
// points inside the canvas, else centred under the selection, or above it when there is no room
// below. The lower limit wins when the canvas is too small for both.
Pos2 place(Rect selection, Rect canvas, float width, const std::optional<std::array<float, 2>>& pin);

// The bar for the pane being drawn, over `canvas_rect`, beside `selection_rect` (screen points). Draws
// nothing when the bar is off, without an active document or selection, or while a button is held on
// the canvas (a press or drag there hides it; its own grip's drag does not).
void show(DesignApp& app, Context& ui, Rect selection_rect, Rect canvas_rect);

// The "more" button and its menu at the layout cursor of the bar; `offset` is the bar's top-left corner
// from the canvas's in this frame, where Pin Bar Position pins it.
void more(DesignApp& app, Context& ui, Vec2 offset);

// The middle of the bar for text: Fit Text (only when the frame is selected as an object, that is when
// `editing_text` is false), then the family, style, size, fill and alignment of the selected text and
// the Text Frame Options button.
void text_controls(CommandContext app, Context& ui, bool editing_text);

// The middle of the bar for objects: the fitting buttons (for a frame holding a placed graphic), the
// fill and stroke chips, the stroke weight, Bring to Front, Send to Back and, for several items,
// Group.
void object_controls(CommandContext app, Context& ui);

// Makes the bar the canvas's task bar.
void install(Widgets& widgets);

}  // namespace qv::ui::taskbar
