#pragma once
// The contextual Properties panel: one column of sections that follows the active document's
// selection. While text is edited it shows the text sections, with nothing selected the document
// sections, otherwise the object sections (Transform, Appearance, Align, Pathfinder, Text Frame or
// Frame Fitting and Text Wrap, Quick Actions). It reads the document's snapshot, the selection summary
// and two engine queries each frame, keeps no state of its own, and changes the document only through
// DesignApp::run, one command per change, without "ids" so that the command acts on the selection; a
// refused command's text reaches the status line through DesignApp::run.
//
// The panel is drawn before the canvas in the frame, so a value typed into one of its fields and
// committed by a click on the canvas goes to the selection it was typed for, before the click changes
// the selection.
//
// Also here: the pieces other bars and panels share (the reference-point chooser, the swatch menu of a
// colour chip, the stroke type drop-down, the arrowhead previews) and the two panel memory flags.
// Interface thread only.
//
// The Properties panel follows the selection: its header names what is selected ("Rectangle", "Multiple
// Objects", "Characters", "No Selection", ...); for objects it shows the Transform section (X, Y, W and H
// at the shared reference point, chosen on a 3 × 3 chooser, with width and height constrained on request;
// rotation, scale and shear; rotate and flip buttons), the Appearance section (fill and stroke swatch
// menus, stroke weight, a stroke type menu with samples, corner size and shape, opacity, the Frame Fitting
// and drop shadow toggles), the Align row (six edge icons aligning to the reference chosen in its Align To
// menu: the selection, the key object, the margins, the page or the spread, kept across runs), the Text
// Frame columns, gutter and Options for one text frame and the fitting buttons for a placed graphic, and
// the Quick Actions (the Arrange and Convert Shape menus, Group or Lock, Ungroup for a group, placeholder
// text and the story editor for a text frame; Change Case, the story editor and placeholder text while
// text is edited).
//
// While text is edited, and for one selected text frame, it shows the text sections, read from the
// attributes at the start of the selection: Text Style (a paragraph or character styles tab, kept across
// runs; the current style with "+" for a paragraph with overrides, its list applying another; buttons that
// open the styles panels, create a style and clear the paragraph's overrides), the text's Appearance (fill
// and stroke swatch chips, the stroke weight, a Stroke link to the Stroke panel), Character (family from
// the font menu, style, size, leading with automatic leading in parentheses, kerning, tracking, language),
// Paragraph (the nine alignments) and Bullets and Numbering (the bulleted and numbered list toggles), each
// with a button that opens the full Character or Paragraph panel; with nothing selected it shows the
// document's page size preset, orientation, width, height, page count and facing pages, the margins of the
// page in view (linked or one by one), the page list with insert and delete, Document Setup, the rulers,
// grids and guides switches, Import File and Insert Page; each change one command on the selection, a
// refused one's text in the status line; the swatch menus and the compact swatch picker list the
// document's swatches but its unnamed colours, drawing only the rows in view.
//
// The Stroke panel shows the first selected object's stroke weight, cap, join, miter limit, alignment,
// type (the built-in kinds and the document's stroke styles), start and end arrowheads (each entry with
// its picture), gap colour and colour, each change one "object.stroke" key for the whole selection.
//
// The Text Wrap panel sets the selection's wrap mode and its offset, shown as the first selected object
// has it (in the document's unit; empty when its four sides differ), and the Properties panel's Text Wrap
// section the mode and Invert (greyed without wrap).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doc/items/stroke.hpp"
#include "kit/context.hpp"
#include "ui/panels/panels.hpp"
#include "ui/command_context.hpp"

namespace qv {
struct Document;
}

namespace qv::ui {
}

namespace qv::ui::properties {

// The panel, as the body of the "properties" dock panel.
void show(DesignApp& app, Context& ui);

// The Align panel, as the body of the "align" dock panel: six edge buttons that align the selection
// to the engine's default reference (the page for one item, the selection for more) and the two
// distribute buttons.
void align_panel(CommandContext app, Context& ui);
// The body of the Properties panel's Align section, one row that wraps: the Align To button with its
// menu of references (kept in UiState::align_to across runs), a divider in `divider` brightened, and
// six edge icons that align the selection to the chosen reference.
void align_row(CommandContext app, Context& ui, Color32 divider);
// The divider colour of the align row: each channel of `divider` times 1.6, rounded and limited to 255.
Color32 align_divider(Color32 divider);
// The five pathfinder operations on the selection: a row of icon buttons under the Properties panel's
// Pathfinder header, and the Pathfinder dock panel's text buttons with the two compound-path commands.
// Each click runs one command ("object.pathfinder" with its `op`, "object.makeCompoundPath",
// "object.releaseCompoundPath"); a refused one leaves the panel as it was.
void pathfinder_row(CommandContext app, Context& ui);
void pathfinder_panel(CommandContext app, Context& ui);

// The Stroke panel, as the body of the "stroke" dock panel: the first selected item's weight, cap,
// join, miter limit, alignment, type (the built-in kinds and the document's stroke styles), start
// and end arrowheads, gap colour and colour. Each change runs "object.stroke" with the one key it
// sets; without a selection the panel says "Select an object.".
void stroke_panel(CommandContext app, Context& ui);
// The Text Wrap panel, as the body of the "textWrap" dock panel: the five wrap modes and an offset
// field that shows 0 and sends what is typed over it with the selection's mode. Each change runs
// "object.textWrap".
void wrap_panel(CommandContext app, Context& ui);

// The name of the first page size of the bars' list (size_names()) whose shorter and longer sides
// both lie less than 0.6 points from those of `width` × `height`, else "Custom". A side that is not a
// number gives way to the other in each comparison; two such sides match nothing.
std::string_view preset_name(double width, double height);

// The Appearance section of the object layout: fill, stroke (colour, weight, type), corners, opacity
// and the two quick toggles. Draws nothing without an active document.
void appearance_section(CommandContext app, Context& ui, const panels::SelInfo& info);

// The swatch menu of a colour chip already drawn (`chip` is its response): the document's listed
// swatches by the names they are shown by in `language`, `current` highlighted; `on_pick` gets the
// name of a row clicked in this frame, at most once, before the call returns.
void swatch_menu(Context& ui, std::string_view language, const Response& chip, const Document& doc,
                 std::string_view current, const std::function<void(const std::string&)>& on_pick);

// The 3 × 3 reference-point chooser in `rect`, point `current` (0 to 8, row by row) marked. Whether a
// point was clicked in this frame, and which.
std::pair<bool, std::uint8_t> ref_point_proxy(Context& ui, Rect rect, std::uint8_t current);
// A stored reference point as the chooser and the commands use it: 0 to 8 (ui.json may hold up to 255).
std::uint8_t ref_point(std::uint8_t stored);

// The 54 × 21 stroke type button showing a sample of `kind`, with the menu of the seven basic kinds;
// a choice runs "object.stroke" with the kind ({"kind": "dashed", "pattern": [12, 4]} for dashed).
void stroke_type_dropdown(CommandContext app, Context& ui, std::string_view kind);
// A 56 × 14 picture of an arrowhead on a short line, at the left end for a start, at the right for an
// end, drawn with the page's own arrowhead geometry for a 1.5-point stroke.
void arrow_preview(Context& ui, Arrowhead arrowhead, bool at_start, Color32 colour);

// One boolean per key text in the context's memory for the run (never saved), keyed by the text alone
// so that one key is one flag for the whole window. "constrain_wh": the Transform section's width
// and height change together (absent: not). "margins_linked": the document margins are linked
// (absent: linked).
std::optional<bool> temp_bool(Context& ui, std::string_view key);
void set_temp_bool(Context& ui, std::string_view key, bool value);

}  // namespace qv::ui::properties
