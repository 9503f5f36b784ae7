#pragma once
// The Properties panel's sections drawn inside properties::show, one file each.
#include "kit/context.hpp"
#include "ui/panels/panels.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
}

namespace qv::ui::properties {

// What the panel shows with nothing selected: the page size, orientation, page count and facing
// pages, the margins of the page in view (linked or not, the "margins_linked" flag), the page list
// with insert and delete, the view switches and the Import File and Insert Page actions. The page
// count, names and places are read once per document version. Nothing without an active document.
void document_sections(DesignApp& app, Context& ui);

// Position and size at the reference point, rotation, scale and shear, the rotate and flip buttons.
void transform_section(CommandContext app, Context& ui, const panels::SelInfo& info);

// The body of the Text Wrap section: the five wrap modes and Invert (greyed while the mode is none),
// on one row that wraps when the panel is narrow.
void wrap_section(CommandContext app, Context& ui, const panels::SelInfo& info);

// The text sections, for a text selection or one selected text frame. Each reads the attributes at
// the start of the selection ("type.selectionAttrs") and draws nothing below its header without
// them; each change is one command on the selection.
//
// Text Style, with its own header: the paragraph or character styles tab (UiState::text_style_tab),
// the box of the current style ("+" for a paragraph with overrides) whose list applies another, and
// the buttons that open the styles panels, create a style and clear the paragraph's overrides.
void text_style_section(CommandContext app, Context& ui);
// The text's fill and stroke swatches (their chips open the swatch menu) and its stroke weight; the
// Stroke label opens the Stroke panel. Nothing without an active document.
void text_appearance_section(CommandContext app, Context& ui);
// Family, style, size, leading (automatic leading in parentheses), kerning, tracking and language,
// and the more-options button that opens the Character panel.
void character_section(CommandContext app, Context& ui);
// The nine alignments across the column, and the more-options button that opens the Paragraph panel.
void paragraph_section(CommandContext app, Context& ui);
// The bulleted and numbered list toggles (a second click on one turns the list off) and Options,
// which opens the Paragraph panel.
void bullets_section(CommandContext app, Context& ui);

// The Quick Actions of the text layout: the text row at half width (Change Case, Story Editor), then
// Fill with Placeholder Text across the column.
void quick_actions_for_text(CommandContext app, Context& ui);
// The text row: Change Case, whose menu sets the capitalization of the selected text, and Story
// Editor, each `width` wide, 10 apart on a row that wraps.
void quick_actions_text(CommandContext app, Context& ui, float width);
// The Quick Actions of the object layout. With a text frame first: Convert Shape and Arrange, then
// Fill with Placeholder Text and Edit in Story Editor. Otherwise: Arrange and Group (two or more
// items) or Lock, then Ungroup for a group or Convert Shape. Each button runs one command on the
// selection with {}; the engine refuses what does not apply, so no button is ever disabled.
void quick_actions_object(CommandContext app, Context& ui, const panels::SelInfo& info);

// The Arrange menu under `opener` (the stacking order commands) and the Convert Shape menu (the nine
// basic shapes of "object.convertShape", whose refusal the status line shows after "Convert Shape: ").
// A choice runs its command and closes the menu.
void arrange_menu(CommandContext app, Context& ui, const Response& opener);
void convert_shape_menu(CommandContext app, Context& ui, const Response& opener);

}  // namespace qv::ui::properties
